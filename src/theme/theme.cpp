/*
 * Turns one table of named colours and one process-wide scheme into the application palette, the
 * button images and the widget styles. A new choice or desktop preference goes to _apply_scheme,
 * which switches the scheme first, since the palette lookups read it, then rebuilds the buttons,
 * sets the application palette and runs the followers. Widgets with colours of their own are
 * styled through `follow`, so the code that colours them once also recolours them later. The
 * QApplication has to exist before the first call of Theme::ensure().
 */
#include "theme/theme.h"

#include "theme/button_style.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voskel {
namespace {

struct Entry {
    const char* name;
    const char* light;
    const char* dark;
};

// Every role in both schemes. The light column is the program's original
// look; the dark one keeps each role's part (what is raised, what is lit)
// with the brightness turned round.
constexpr Entry PALETTE[] = {
    {"window", "#f7f8fa", "#23262c"},
    {"surface", "#ffffff", "#1b1d22"},
    {"border", "#d8dce2", "#3a3f48"},
    {"text", "#1f2328", "#e4e7eb"},
    {"muted", "#61697a", "#a3abb8"},
    {"accent", "#12cec0", "#12cec0"},
    {"accent_hover", "#0db9ac", "#3fdccf"},
    {"accent_press", "#0aa396", "#6ee6dc"},
    {"accent_soft", "#3ac4b8", "#1c6f69"},
    {"on_accent", "#ffffff", "#ffffff"},
    {"outline", "#c9cfd6", "#4a505b"},
    {"disabled_bg", "#ececec", "#2f333a"},
    {"disabled_fg", "#9aa0a6", "#6f7682"},
    {"sidebar", "#f0f2f5", "#1f2227"},
    {"strip", "#d7dde5", "#16181c"},
    {"tab_idle", "#e7ebf0", "#2a2e35"},
    {"tab_hover", "#f2f5f8", "#353a43"},
    {"tab_border", "#95a1b0", "#515a67"},
    {"menu_bg", "#ffffff", "#2a2d34"},
    {"menu_fg", "#1f2328", "#e4e7eb"},
    {"menu_hover_bg", "#12cec0", "#1c6f69"},
    {"menu_hover_fg", "#ffffff", "#ffffff"},
    // Beyond the table above: the tooltips, the editor's selection (which
    // is also how a find shows its match) and caret, the colour the row
    // tints fade towards, and the mark under a misspelled word.
    {"tooltip_bg", "#31363f", "#3b414b"},
    {"tooltip_fg", "#ffffff", "#f2f4f7"},
    {"selection", "#cddcff", "#2f4b7c"},
    {"selection_text", "#1f2328", "#e4e7eb"},
    {"caret", "#1f2328", "#e4e7eb"},
    {"tint_base", "#ffffff", "#1f2227"},
    {"misspelled", "#e0241b", "#ff6b6b"},
    {"rename_bg", "#fff8d6", "#3a3522"},
};

// The category colours as a dark background wants them: a little lighter,
// so a bar or a box edge stands out as much as the light ones do on white.
struct CategoryShade {
    // Also the key: a category hex that matches no row is shown unchanged in the dark scheme.
    const char* light;
    const char* dark;
};
constexpr CategoryShade CATEGORY_SHADES[] = {
    {"#1d9e75", "#3fc59a"}, {"#ba7517", "#e0a040"}, {"#7f77dd", "#a39cf0"}, {"#378add", "#62a8f0"},
    {"#d85a30", "#f0805a"}, {"#639922", "#8cc44a"}, {"#d4537e", "#ec7fa3"}, {"#888780", "#a8a7a0"},
};

// Kept outside Theme because the palette lookups are free functions that the Theme constructor
// itself calls, while ensure() is still building the instance. Only _apply_scheme writes it.
ColourScheme& active_scheme()
{
    static ColourScheme scheme = ColourScheme::Light;
    return scheme;
}

}  // namespace

QStringList palette_roles()
{
    QStringList out;
    for (const Entry& e : PALETTE)
        out.append(QLatin1String(e.name));
    return out;
}

QString palette_hex(const char* name, ColourScheme scheme)
{
    for (const Entry& e : PALETTE)
        if (std::strcmp(e.name, name) == 0)
            return QLatin1String(scheme == ColourScheme::Dark ? e.dark : e.light);
    return QStringLiteral("#000000");
}

QString palette_hex(const char* name)
{
    return palette_hex(name, active_scheme());
}

QColor palette_color(const char* name)
{
    return QColor(palette_hex(name));
}

QString shown_category_hex(const QString& hex, ColourScheme scheme)
{
    // Light hands the hex back untouched. In Dark, "#1D9E75" gives "#3fc59a": letter case does not
    // matter.
    if (scheme == ColourScheme::Dark)
        for (const CategoryShade& shade : CATEGORY_SHADES)
            if (hex.compare(QLatin1String(shade.light), Qt::CaseInsensitive) == 0)
                return QLatin1String(shade.dark);
    return hex;
}

QString shown_category_hex(const QString& hex)
{
    return shown_category_hex(hex, active_scheme());
}

QString theme_choice_name(ThemeChoice choice)
{
    switch (choice) {
    case ThemeChoice::Light: return QStringLiteral("light");
    case ThemeChoice::Dark: return QStringLiteral("dark");
    case ThemeChoice::Desktop: break;
    }
    return QStringLiteral("desktop");
}

ThemeChoice theme_choice_from(const QString& name)
{
    if (name == QLatin1String("light"))
        return ThemeChoice::Light;
    if (name == QLatin1String("dark"))
        return ThemeChoice::Dark;
    return ThemeChoice::Desktop;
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
    // Fusion draws every element from the palette, so the colours below reach
    // every widget; where it is missing the platform's look stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // Comes after setStyle, which can put the palette back to the style's own. The scheme is still
    // Light here, which is also what wanted_scheme() gives for Desktop with no preference yet, so
    // the theme starts consistent.
    _apply_application_palette();
    QApplication::setFont(ui_font);
    _build_buttons();
}

void Theme::_apply_application_palette() const
{
    // Palettes rather than a style sheet: a sheet on the application slows
    // down every widget, the editors included.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, palette_color("window"));
    pal.setColor(QPalette::WindowText, palette_color("text"));
    pal.setColor(QPalette::Base, palette_color("surface"));
    pal.setColor(QPalette::AlternateBase, palette_color("window"));
    pal.setColor(QPalette::Text, palette_color("text"));
    pal.setColor(QPalette::Button, palette_color("surface"));
    pal.setColor(QPalette::ButtonText, palette_color("text"));
    pal.setColor(QPalette::Highlight, palette_color("accent_soft"));
    pal.setColor(QPalette::HighlightedText, palette_color("on_accent"));
    pal.setColor(QPalette::ToolTipBase, palette_color("tooltip_bg"));
    pal.setColor(QPalette::ToolTipText, palette_color("tooltip_fg"));
    pal.setColor(QPalette::PlaceholderText, palette_color("muted"));
    // Fusion shades its frames and bevels from these; left at Qt's light
    // defaults they would draw white edges in the dark scheme.
    pal.setColor(QPalette::Light, palette_color("surface"));
    pal.setColor(QPalette::Midlight, palette_color("border"));
    pal.setColor(QPalette::Mid, palette_color("outline"));
    pal.setColor(QPalette::Dark, palette_color("tab_border"));
    pal.setColor(QPalette::Shadow, palette_color("tab_border"));
    // Has to come after the calls above: without a group they write the disabled colours too, and
    // would undo these.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, palette_color("disabled_fg"));
    QApplication::setPalette(pal);

    // Scroll bars: trough and body in the window colour, arrows muted.
    QPalette bars = pal;
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base, QPalette::Light, QPalette::Midlight})
        bars.setColor(role, palette_color("window"));
    bars.setColor(QPalette::ButtonText, palette_color("muted"));
    bars.setColor(QPalette::WindowText, palette_color("muted"));
    // Has to follow the call without a class name, since that one overrides palettes set for
    // single classes.
    QApplication::setPalette(bars, "QScrollBar");
}

ColourScheme Theme::scheme() const
{
    return active_scheme();
}

void Theme::set_choice(ThemeChoice choice)
{
    const bool changed = choice != _choice;
    _choice = choice;
    // The scheme is settled before the followers run, so they see the new one. They run even when
    // the scheme stays: from Desktop with no preference to Light, _apply_scheme returns at once
    // but the choice did change.
    _apply_scheme();
    if (changed)
        _choice_followers.run();
}

void Theme::set_desktop_scheme(std::optional<ColourScheme> scheme)
{
    // Kept even under a fixed choice, where it changes nothing now, so that a later switch to
    // Desktop can use it at once.
    _desktop = scheme;
    _apply_scheme();
}

ColourScheme Theme::wanted_scheme() const
{
    switch (_choice) {
    case ThemeChoice::Light: return ColourScheme::Light;
    case ThemeChoice::Dark: return ColourScheme::Dark;
    case ThemeChoice::Desktop: break;
    }
    // A desktop that says nothing, or no portal at all, keeps the light look.
    return _desktop.value_or(ColourScheme::Light);
}

void Theme::_apply_scheme()
{
    const ColourScheme wanted = wanted_scheme();
    if (wanted == active_scheme())
        return;
    // Set first, because palette_color and the image cache both go by this value; set later, the
    // old scheme would be built again.
    active_scheme() = wanted;
    _build_buttons();
    _apply_application_palette();
    // Runs after the application palette is set: followers such as style_label's start from their
    // widget's palette(), which takes the roles not set on it from there.
    _scheme_followers.run();
    // Widgets that paint from the palette by name (the tab strips, the
    // buttons' images) have no palette of their own that changed.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            top->update();
}

void Theme::follow(QObject* context, std::function<void()> apply) const
{
    apply();
    on_scheme(context, std::move(apply));
}

void Theme::on_scheme(QObject* context, std::function<void()> apply) const
{
    _scheme_followers.add(context, std::move(apply));
}

void Theme::on_choice(QObject* context, std::function<void()> apply) const
{
    _choice_followers.add(context, std::move(apply));
}

// ---- button images ---------------------------------------------------------

bool Theme::_rr_contains(double x, double y, double w, double h, double r)
{
    if (x < 0 || y < 0 || x > w || y > h)
        return false;
    // Finds the nearest point of the rectangle left when r is taken off each side; (x, y) is
    // inside when no further than r from it. In 20 x 30 with r = 7, (1, 1) gives (7, 7) and 36 +
    // 36 = 72 > 49, outside; (3, 3) gives 16 + 16 = 32, inside. std::clamp needs w and h to be at
    // least 2 * r.
    const double cx = std::clamp(x, r, w - r);
    const double cy = std::clamp(y, r, h - r);
    const double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

std::array<int, 3> Theme::_rgb(const QString& hex)
{
    qsizetype start = 0;
    while (start < hex.size() && hex[start] == u'#')
        ++start;
    const QStringView digits = QStringView(hex).mid(start);
    // "#12cec0" gives 18, 206, 192. A pair that is missing, or that toInt cannot read, counts as
    // 0.
    auto channel = [&digits](int i) { return digits.mid(2 * i, 2).toInt(nullptr, 16); };
    return {channel(0), channel(1), channel(2)};
}

QImage Theme::_rounded_image(const QColor& fill, const QColor& edge, const QColor& background, double radius,
                             double border, int height, int samples)
{
    const int width = int(2 * radius + 6);
    const double inner_w = width - 2 * border, inner_h = height - 2 * border;
    // The inner corner shares its centre with the outer one: 7 - 1.3 = 5.7. The floor of 0.5 keeps
    // the radius positive when the border is as thick as the corner.
    const double inner_r = std::max(radius - border, 0.5);
    // Also the divisor below, so `samples` has to be at least 1.
    const int n = samples * samples;
    QImage image(width, height, QImage::Format_RGB32);
    for (int py = 0; py < height; ++py) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = 0; px < width; ++px) {
            int r = 0, g = 0, b = 0;
            for (int j = 0; j < samples; ++j)
                for (int i = 0; i < samples; ++i) {
                    // Samples sit in the middle of their cells, at 1/6, 1/2 and 5/6 of the pixel
                    // for three. Pixel (1, 15) with border 1.3 has columns at 1.17, 1.5 and 1.83:
                    // three samples fall on the edge, six on the fill.
                    const double x = px + (i + 0.5) / samples, y = py + (j + 0.5) / samples;
                    const QColor& c = !_rr_contains(x, y, width, height, radius)          ? background
                        : _rr_contains(x - border, y - border, inner_w, inner_h, inner_r) ? fill
                                                                                          : edge;
                    r += c.red();
                    g += c.green();
                    b += c.blue();
                }
            row[px] = qRgb(r / n, g / n, b / n);
        }
    }
    return image;
}

const QImage& Theme::button_image(ButtonKind kind, ButtonState state) const
{
    // Filled for the shown scheme because the constructor and every switch go through
    // _build_buttons. A reference kept across a switch still shows the old scheme.
    return _images[std::size_t(active_scheme())][std::size_t(kind)][std::size_t(state)];
}

void Theme::_build_buttons()
{
    // Palette names, not colours: they are looked up in the shown scheme on each run.
    struct Face {
        const char* face;
        const char* edge;
        const char* text;
    };
    // By state: normal, hover, pressed, disabled.
    const std::array<Face, 4> primary = {{{"accent", "accent", "on_accent"},
                                          {"accent_hover", "accent_hover", "on_accent"},
                                          {"accent_press", "accent_press", "on_accent"},
                                          {"disabled_bg", "disabled_bg", "disabled_fg"}}};
    const std::array<Face, 4> outlined = {{{"surface", "outline", "text"},
                                           {"surface", "accent", "accent_hover"},
                                           {"accent_soft", "accent_hover", "on_accent"},
                                           {"disabled_bg", "disabled_bg", "disabled_fg"}}};
    // In the order of ButtonKind, which also indexes the styles and images; a new kind needs a
    // place in each.
    const std::array<QSize, 4> padding = {QSize(12, 6), QSize(12, 6), QSize(9, 6), QSize(12, 4)};
    const QColor background = palette_color("window");
    // Each scheme's images are made the first time it is shown and then kept,
    // so switching back and forth costs no pixel work.
    auto& images = _images[std::size_t(active_scheme())];
    // Primary has to come first: it sets has_round_buttons, which the later kinds read.
    for (std::size_t kind = 0; kind < 4; ++kind) {
        const auto& faces = kind == std::size_t(ButtonKind::Primary) ? primary : outlined;
        ButtonLook look;
        look.padding = padding[kind];
        for (std::size_t state = 0; state < 4; ++state) {
            if (images[kind][state].isNull())
                images[kind][state] =
                    _rounded_image(palette_color(faces[state].face), palette_color(faces[state].edge), background);
            look.faces[state] = QPixmap::fromImage(images[kind][state]);
            look.text[state] = palette_color(faces[state].text);
            // One state without a pixmap is enough to take the round look from the whole kind.
            look.round = look.round && !look.faces[state].isNull();
        }
        // Without a round Primary, Tool and Nav are made plain too; Glyph goes by its own images
        // alone.
        if (kind == std::size_t(ButtonKind::Primary))
            has_round_buttons = look.round;
        else if (!has_round_buttons && kind != std::size_t(ButtonKind::Glyph))
            look.round = false;
        // A plain look gets the common padding, so Nav goes from 9 to 12 across. Glyph keeps its
        // own.
        if (kind != std::size_t(ButtonKind::Glyph) && !look.round)
            look.padding = QSize(12, 6);
        // Buttons hold a pointer to the style, so a switch changes the look inside it; a new
        // object would leave them on the old one.
        if (_button_styles[kind]) {
            _button_styles[kind]->set_look(std::move(look));
            continue;
        }
        auto* style = new ButtonStyle(std::move(look));
        // The application deletes its styles before the process's statics go.
        style->setParent(qApp);
        _button_styles[kind] = style;
    }
}

void Theme::style_button(QPushButton* button, ButtonKind kind) const
{
    // One style serves all buttons of its kind, and setStyle does not take ownership of it.
    button->setStyle(_button_styles[std::size_t(kind)]);
    button->setFont(kind == ButtonKind::Glyph ? glyph_font : ui_font);
}

void Theme::style_muted(QLabel* label) const
{
    // What the program's labels show is text: a folder named "<b>W" or a
    // search for "<i>" is shown as typed, never as markup.
    label->setTextFormat(Qt::PlainText);
    // The label is also the context, so the callback ends with it. The palette is read anew on
    // each run, which keeps roles set elsewhere.
    follow(label, [label] {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, palette_color("muted"));
        label->setPalette(pal);
    });
}

void Theme::style_label(QLabel* label, LabelStyle style) const
{
    label->setTextFormat(Qt::PlainText);
    // These three sit on the sidebar's colour and get their own font; Plain and Muted keep the
    // window colour and the font they have.
    const bool on_sidebar = style == LabelStyle::Section || style == LabelStyle::Path || style == LabelStyle::Fold;
    follow(label, [label, on_sidebar, style] {
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, palette_color(on_sidebar ? "sidebar" : "window"));
        pal.setColor(QPalette::WindowText,
                     palette_color(style == LabelStyle::Plain || style == LabelStyle::Fold ? "text" : "muted"));
        label->setPalette(pal);
    });
    // A Muted label shows what lies behind it; without the fill the others would not paint their
    // Window colour.
    label->setAutoFillBackground(style != LabelStyle::Muted);
    if (on_sidebar) {
        // The family the font system chose for the interface font.
        QFont font(QFontInfo(ui_font).family(), style == LabelStyle::Fold ? 11 : 8);
        font.setBold(style != LabelStyle::Path);
        label->setFont(font);
    }
}

void Theme::style_frame(QFrame* frame) const
{
    follow_role(frame, QPalette::Window, "window");
    // The role alone shows nothing: a child widget paints its Window colour only with the fill
    // turned on.
    frame->setAutoFillBackground(true);
}

void Theme::style_sidebar(QFrame* frame) const
{
    follow_role(frame, QPalette::Window, "sidebar");
    frame->setAutoFillBackground(true);
}

void Theme::follow_role(QWidget* widget, QPalette::ColorRole role, const char* name) const
{
    // `name` is kept as a pointer, so its text has to outlive the widget; string literals do.
    follow(widget, [widget, role, name] {
        QPalette pal = widget->palette();
        pal.setColor(role, palette_color(name));
        widget->setPalette(pal);
    });
}

namespace {

// Rows of the sidebar tree are 23 pixels high whatever their content.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TREE_ROW_HEIGHT};
    }
};

}  // namespace

void Theme::style_tree(QTreeView* tree) const
{
    follow(tree, [tree] {
        QPalette pal = tree->palette();
        for (auto role : {QPalette::Base, QPalette::Window, QPalette::AlternateBase})
            pal.setColor(role, palette_color("sidebar"));
        pal.setColor(QPalette::Text, palette_color("text"));
        pal.setColor(QPalette::WindowText, palette_color("text"));
        pal.setColor(QPalette::Highlight, palette_color("accent_soft"));
        pal.setColor(QPalette::HighlightedText, palette_color("on_accent"));
        tree->setPalette(pal);
    });
    tree->setFrameShape(QFrame::NoFrame);
    tree->setFont(ui_font);
    // The view then measures one row and uses that height for all, which holds because the
    // delegate below gives every row the same.
    tree->setUniformRowHeights(true);
    // A view does not own its delegate; the tree as parent is what frees it.
    tree->setItemDelegate(new RowHeightDelegate(tree));
}

QMenu* Theme::styled_menu(QWidget* parent, bool tear_off) const
{
    auto* menu = new QMenu(parent);
    menu->setTearOffEnabled(tear_off);
    menu->setFont(hinted_font(QStringLiteral("Segoe UI"), 10, QFont::SansSerif));
    // A sheet on the menu alone: the menu is small and the editors never see it.
    follow(menu, [menu] { menu->setStyleSheet(menu_sheet()); });
    return menu;
}

QString Theme::menu_sheet()
{
    // The arguments fill %1 to %7 in order, and %3 and %7 are used twice, so moving one shifts the
    // colours. The hex values are fixed in the text, which is why styled_menu sets the sheet again
    // after each switch. An exclusive mark is a dot: radius 5 on a 10 pixel box.
    return QString(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; }"
                                  "QMenu::item { padding: 4px 20px 4px 22px; border: 0; }"
                                  "QMenu::item:selected { background: %4; color: %5; }"
                                  "QMenu::item:disabled { color: %6; }"
                                  "QMenu::separator { height: 1px; background: %3; margin: 3px 6px; }"
                                  "QMenu::indicator { width: 10px; height: 10px; left: 6px; }"
                                  "QMenu::indicator:checked { background: %7; border: 1px solid %7; }"
                                  "QMenu::indicator:exclusive:checked { border-radius: 5px; }")
                       .arg(palette_hex("menu_bg"), palette_hex("menu_fg"), palette_hex("border"),
                            palette_hex("menu_hover_bg"), palette_hex("menu_hover_fg"), palette_hex("disabled_fg"),
                            palette_hex("accent")));
}

QFrame* Theme::make_rule(Qt::Orientation orientation, QWidget* parent) const
{
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::NoFrame);
    // The line is a frame one pixel thick, filled with its Window colour; the other dimension is
    // left to the layout.
    if (orientation == Qt::Horizontal)
        rule->setFixedHeight(1);
    else
        rule->setFixedWidth(1);
    follow_role(rule, QPalette::Window, "border");
    rule->setAutoFillBackground(true);
    return rule;
}

}  // namespace voskel
