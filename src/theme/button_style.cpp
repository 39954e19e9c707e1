/*
 * Paints push buttons over a Fusion base from the look it was built with. drawControl turns the
 * option's state flags into a face number, stretches that face over the button (or draws a
 * bordered box when the look is not round) and leaves the label to the base style.
 * sizeFromContents reserves the same padding that drawControl later insets the label by, so the
 * two have to change together. Controls other than push buttons pass straight to the base.
 */
#include "theme/button_style.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <qdrawutil.h>

namespace voskel {
namespace {

// Corners and edges of the images keep their pixels; only the middle stretches.
constexpr int IMAGE_BORDER = BUTTON_RADIUS + 2;

QStyle* base_look()
{
    // Each proxy owns its base, so every button style gets its own instance.
    return QStyleFactory::create(QStringLiteral("Fusion"));
}

}  // namespace

ButtonStyle::ButtonStyle(ButtonLook look) : QProxyStyle(base_look()), _look(std::move(look))
{}

ButtonState ButtonStyle::state_of(const QStyleOption* option)
{
    // A held button under the pointer carries both State_Sunken and State_MouseOver, so the order
    // of these tests decides its face.
    if (!(option->state & State_Enabled))
        return ButtonState::Disabled;
    // State_On is set on a checked button, which therefore keeps the pressed face until it is
    // unchecked.
    if (option->state & (State_Sunken | State_On))
        return ButtonState::Pressed;
    if (option->state & State_MouseOver)
        return ButtonState::Hover;
    return ButtonState::Normal;
}

void ButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The enum value indexes both faces and text, so their order has to follow ButtonState.
    const auto state = std::size_t(state_of(option));
    if (_look.round) {
        // The border is 7 + 2 = 9, so of a face 20 pixels wide only the middle two columns
        // stretch.
        const int b = IMAGE_BORDER;
        qDrawBorderPixmap(painter, option->rect, QMargins(b, b, b, b), _look.faces[state]);
    } else {
        painter->fillRect(option->rect,
                          state == std::size_t(ButtonState::Disabled) ? palette_color("disabled_bg")
                                                                      : palette_color("surface"));
        painter->setPen(palette_color("outline"));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size; without the
        // -1 the right and bottom lines would fall outside the button.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    }
    QStyleOptionButton label = *button;
    label.palette.setColor(QPalette::ButtonText, _look.text[state]);
    label.rect = option->rect.adjusted(_look.padding.width(), _look.padding.height(), -_look.padding.width(),
                                       -_look.padding.height());
    QProxyStyle::drawControl(CE_PushButtonLabel, &label, painter, widget);
}

QSize ButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                    const QWidget* widget) const
{
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    // Text of 40 x 16 with padding 12 x 6 gives 64 x 28; a 20 x 30 face then raises the height to
    // 30, so its corners are never squeezed.
    QSize size = contents + 2 * _look.padding;
    if (_look.round)
        size = size.expandedTo(_look.faces[0].size());
    return size;
}

void ButtonStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Without it Qt reports no hover state to the style.
    if (qobject_cast<QPushButton*>(widget))
        widget->setAttribute(Qt::WA_Hover, true);
}

}  // namespace voskel
