#pragma once
// Draws the rounded push buttons from their state images. Qt gives each
// widget a QStyle, so each button look is one proxy style over the base look;
// the theme owns the four of them and hands them to the buttons it styles.

#include "theme/theme.h"

#include <QPixmap>
#include <QProxyStyle>

#include <array>

namespace voskel {

struct ButtonLook {
    std::array<QPixmap, 4> faces;  // by ButtonState
    std::array<QColor, 4> text;    // by ButtonState
    QSize padding;                 // between the edge and the text, each side
    bool round = true;             // false: the plain bordered look
};

class ButtonStyle : public QProxyStyle {
public:
    explicit ButtonStyle(ButtonLook look);

    // The face a button shows: disabled before pressed before hover.
    static ButtonState state_of(const QStyleOption* option);
    const ButtonLook& look() const { return _look; }
    // Another scheme's faces and colours; the buttons show them at their next paint.
    void set_look(ButtonLook look) { _look = std::move(look); }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

private:
    ButtonLook _look;
};

}  // namespace voskel
