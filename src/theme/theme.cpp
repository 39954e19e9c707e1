#include "theme/theme.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPalette>

#include <cstring>

namespace voskel {
namespace {

struct Entry {
    const char* name;
    const char* hex;
};

constexpr Entry PALETTE[] = {
    {"window", "#f7f8fa"},      {"surface", "#ffffff"},       {"border", "#d8dce2"},
    {"text", "#1f2328"},        {"muted", "#61697a"},         {"accent", "#12cec0"},
    {"accent_hover", "#0db9ac"}, {"accent_press", "#0aa396"}, {"accent_soft", "#3ac4b8"},
    {"on_accent", "#ffffff"},   {"outline", "#c9cfd6"},       {"disabled_bg", "#ececec"},
    {"disabled_fg", "#9aa0a6"}, {"sidebar", "#f0f2f5"},       {"strip", "#d7dde5"},
    {"tab_idle", "#e7ebf0"},    {"tab_hover", "#f2f5f8"},     {"tab_border", "#95a1b0"},
    {"menu_bg", "#ffffff"},     {"menu_fg", "#1f2328"},       {"menu_hover_bg", "#12cec0"},
    {"menu_hover_fg", "#ffffff"},
};

}  // namespace

QString palette_hex(const char* name)
{
    for (const Entry& e : PALETTE)
        if (std::strcmp(e.name, name) == 0)
            return QLatin1String(e.hex);
    return QStringLiteral("#000000");
}

QColor palette_color(const char* name)
{
    return QColor(palette_hex(name));
}

QFont hinted_font(const QString& family, int point_size, QFont::StyleHint hint)
{
    QFont font(family, point_size);
    font.setStyleHint(hint);
    if (hint == QFont::TypeWriter || hint == QFont::Monospace)
        font.setFixedPitch(true);
    return font;
}

Theme& Theme::ensure()
{
    static Theme theme;
    return theme;
}

Theme::Theme()
    : tab_font(hinted_font(QStringLiteral("Segoe UI"), 9, QFont::SansSerif)),
      ui_font(hinted_font(QStringLiteral("Segoe UI"), 9, QFont::SansSerif)),
      glyph_font(hinted_font(QStringLiteral("Segoe UI"), 12, QFont::SansSerif))
{
    // Palettes rather than a style sheet: a sheet on the application slows
    // down every widget, the editors included.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, palette_color("window"));
    pal.setColor(QPalette::WindowText, palette_color("text"));
    pal.setColor(QPalette::Base, palette_color("surface"));
    pal.setColor(QPalette::Text, palette_color("text"));
    pal.setColor(QPalette::Button, palette_color("surface"));
    pal.setColor(QPalette::ButtonText, palette_color("text"));
    pal.setColor(QPalette::Highlight, palette_color("accent_soft"));
    pal.setColor(QPalette::HighlightedText, palette_color("on_accent"));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, palette_color("disabled_fg"));
    QApplication::setPalette(pal);
    QApplication::setFont(ui_font);
}

void Theme::style_muted(QLabel* label) const
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, palette_color("muted"));
    label->setPalette(pal);
}

void Theme::style_frame(QFrame* frame) const
{
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, palette_color("window"));
    frame->setPalette(pal);
    frame->setAutoFillBackground(true);
}

QFrame* Theme::make_rule(Qt::Orientation orientation, QWidget* parent) const
{
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::NoFrame);
    if (orientation == Qt::Horizontal)
        rule->setFixedHeight(1);
    else
        rule->setFixedWidth(1);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, palette_color("border"));
    rule->setPalette(pal);
    rule->setAutoFillBackground(true);
    return rule;
}

}  // namespace voskel
