// The theme's computed button images, the nine-part drawing of the rounded
// buttons, the order of their states, and the popup menus' look.
#include "theme/button_style.h"
#include "theme/theme.h"

#include "support/qstring_print.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeWidget>

namespace voskel {
namespace {

// Covers the theme from the bottom up: the containment rule and colour parsing, then the 20 by 30
// button images, then real widgets styled with them. Image tests read pixels straight from the
// theme, while widget tests grab or paint a styled widget and compare it with the same colours.
// State order is tested by painting through the style with chosen flags, and once more with real
// pointer events. Tests that need hovering, popups or item layout wait for the window to be
// exposed first.
QString hex_at(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y)).name();
}

TEST(Theme, EnsureGivesOneInstance)
{
    Theme& first = Theme::ensure();
    EXPECT_EQ(&first, &Theme::ensure());
}

TEST(Theme, RoundedRectangleContainment)
{
    struct Case {
        double x, y;
        bool inside;
    };
    // The rectangle is 20 by 30 with radius 7, and its border counts as inside. Point (7, 0) is
    // exactly 7 from the corner centre (7, 7) and is in; (1, 1) is about 8.5 away and is out.
    // Points beyond a side, such as x = 20.5 or -0.1, are out whatever their y.
    const Case cases[] = {{0, 0, false},  {7, 0, true},      {20.5, 15, false}, {0, 7, true},
                          {10, 15, true}, {-0.1, 15, false}, {1, 1, false},     {20, 30 - 7, true}};
    for (const Case& c : cases)
        EXPECT_EQ(Theme::_rr_contains(c.x, c.y, 20, 30, 7), c.inside) << c.x << "," << c.y;
}

TEST(Theme, RgbIgnoresLeadingHashes)
{
    EXPECT_EQ(Theme::_rgb(QStringLiteral("#12cec0")), (std::array<int, 3> {18, 206, 192}));
    // More than one hash is skipped, and upper and lower case digits may be mixed.
    EXPECT_EQ(Theme::_rgb(QStringLiteral("##0a0B0c")), (std::array<int, 3> {10, 11, 12}));
    EXPECT_EQ(Theme::_rgb(QStringLiteral("ffffff")), (std::array<int, 3> {255, 255, 255}));
}

TEST(Theme, ToolImageWorkedPixels)
{
    const QImage& image = Theme::ensure().button_image(ButtonKind::Tool, ButtonState::Normal);
    ASSERT_EQ(image.size(), QSize(20, 30));
    const QString background = QStringLiteral("#f7f8fa"), edge = QStringLiteral("#c9cfd6"),
                  face = QStringLiteral("#ffffff");
    // Blended pixels are averages with the fraction dropped. At (3, 0) eight parts background and
    // one part edge give red (8 * 247 + 201) / 9 = 241, f1. At (10, 1) one part edge and two parts
    // face give red (201 + 2 * 255) / 3 = 237, ed.
    const struct {
        int x, y;
        QString hex;
    } pixels[] = {
        {0, 0, background},
        {1, 0, background},
        {2, 0, background},
        {1, 1, background},
        {3, 0, QStringLiteral("#f1f3f6")},
        {7, 0, edge},
        {10, 0, edge},
        {0, 7, edge},
        {0, 15, edge},
        {10, 1, QStringLiteral("#edeff1")},
        {1, 15, QStringLiteral("#edeff1")},
        {10, 15, face},
        {19, 29, background},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(hex_at(image, p.x, p.y), p.hex) << p.x << "," << p.y;
}

TEST(Theme, PrimaryImageWorkedPixels)
{
    const QImage& image = Theme::ensure().button_image(ButtonKind::Primary, ButtonState::Normal);
    // Face and edge share one colour here, so corner pixels mix just that colour with the
    // background: red at (3, 0) is (8 * 247 + 18) / 9 = 221, dd.
    EXPECT_EQ(hex_at(image, 3, 0), QStringLiteral("#ddf3f3"));
    // Further into the corner the button's share grows to a third: red (2 * 247 + 18) / 3 = 170,
    // aa.
    EXPECT_EQ(hex_at(image, 2, 1), QStringLiteral("#aaeae6"));
    EXPECT_EQ(hex_at(image, 10, 15), QStringLiteral("#12cec0"));
    // The image the theme keeps is the one the sampling rule gives.
    EXPECT_EQ(image, Theme::_rounded_image(QColor("#12cec0"), QColor("#12cec0"), QColor("#f7f8fa")));
}

TEST(Theme, StateImagesTakeTheirColours)
{
    const Theme& theme = Theme::ensure();
    const struct {
        ButtonKind kind;
        ButtonState state;
        const char* face;
        const char* edge;
    } cases[] = {
        {ButtonKind::Primary, ButtonState::Hover, "#0db9ac", "#0db9ac"},
        {ButtonKind::Primary, ButtonState::Pressed, "#0aa396", "#0aa396"},
        {ButtonKind::Primary, ButtonState::Disabled, "#ececec", "#ececec"},
        {ButtonKind::Nav, ButtonState::Hover, "#ffffff", "#12cec0"},
        {ButtonKind::Glyph, ButtonState::Pressed, "#3ac4b8", "#0db9ac"},
        {ButtonKind::Tool, ButtonState::Disabled, "#ececec", "#ececec"},
    };
    for (const auto& c : cases) {
        const QImage& image = theme.button_image(c.kind, c.state);
        // Column 10 is clear of the rounded corners, so row 15 shows the plain face and row 0 the
        // plain edge.
        EXPECT_EQ(hex_at(image, 10, 15), QLatin1String(c.face)) << int(c.kind) << int(c.state);
        EXPECT_EQ(hex_at(image, 10, 0), QLatin1String(c.edge)) << int(c.kind) << int(c.state);
    }
}

TEST(Theme, StretchedButtonKeepsItsCorners)
{
    // The button has no text, so the centre sample further down meets the face and not a letter.
    QPushButton button;
    Theme::ensure().style_button(&button, ButtonKind::Tool);
    button.resize(200, 40);
    const QImage shot = button.grab().toImage();
    // The pixel comparison below needs one image pixel for each widget pixel; a scaled grab stops
    // here.
    ASSERT_EQ(shot.size(), QSize(200, 40));
    const QImage& image = Theme::ensure().button_image(ButtonKind::Tool, ButtonState::Normal);
    // Corners of 9 by 9 must be copied unscaled. The right ones start at 200 - 9 = 191 in the
    // button and 20 - 9 = 11 in the image, the bottom ones at 40 - 9 = 31 and 30 - 9 = 21. That
    // leaves a middle of 2 by 12 image pixels to stretch.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // Asserts, so the first wrong pixel ends the test instead of being followed by a long
            // list of others.
            ASSERT_EQ(shot.pixel(x, y), image.pixel(x, y)) << x << "," << y;
            ASSERT_EQ(shot.pixel(191 + x, y), image.pixel(11 + x, y)) << x << "," << y;
            ASSERT_EQ(shot.pixel(x, 31 + y), image.pixel(x, 21 + y)) << x << "," << y;
            ASSERT_EQ(shot.pixel(191 + x, 31 + y), image.pixel(11 + x, 21 + y)) << x << "," << y;
        }
    // The middle stretches: the face fills the centre, the edge runs along the top.
    EXPECT_EQ(hex_at(shot, 100, 20), QStringLiteral("#ffffff"));
    EXPECT_EQ(hex_at(shot, 100, 0), QStringLiteral("#c9cfd6"));
}

// Draws a button in the given state flags and gives the face colour at the
// middle and whether the text colour shows in the label.
struct Drawn {
    QString face;
    bool has_text_colour;
};

// Paints through the button's style with a hand-made option, so any mix of flags can be tried
// without a pointer or a visible window.
Drawn draw_button(ButtonKind kind, QStyle::State state, const QColor& text_colour)
{
    QPushButton button;
    Theme::ensure().style_button(&button, kind);
    QStyleOptionButton option;
    // Fills the option from the widget, including its rectangle and state, so the lines that set
    // those must come after it.
    option.initFrom(&button);
    option.rect = QRect(0, 0, 160, 60);
    option.state = state;
    option.text = QStringLiteral("IIII");
    QFont big = button.font();
    // Large bold strokes are wide enough to hold pixels of the pure text colour. Thin letters
    // could be smoothed to blends throughout, and the exact match below would miss them.
    big.setPixelSize(40);
    big.setBold(true);
    option.fontMetrics = QFontMetrics(big);
    QImage image(160, 60, QImage::Format_RGB32);
    // A new image has undefined contents; black gives every pixel a known start.
    image.fill(Qt::black);
    {
        // The painter must end before the pixels are read.
        QPainter painter(&image);
        painter.setFont(big);
        button.style()->drawControl(QStyle::CE_PushButton, &option, &painter, &button);
    }
    bool found = false;
    for (int y = 0; y < 60 && !found; ++y)
        for (int x = 0; x < 160 && !found; ++x)
            found = QColor(image.pixel(x, y)) == text_colour;
    // Column 4 at half height lies inside the edge and left of the label, so it reads the face.
    return {hex_at(image, 4, 30), found};
}

TEST(Theme, DisabledGoesBeforeHoverAndPressedBeforeHover)
{
    using S = QStyle::StateFlag;
    // State_Enabled is left out, which is what makes this button disabled although the pointer is
    // over it.
    const Drawn disabled_hover = draw_button(ButtonKind::Primary, S::State_MouseOver, QColor("#9aa0a6"));
    EXPECT_EQ(disabled_hover.face, QStringLiteral("#ececec"));
    EXPECT_TRUE(disabled_hover.has_text_colour);

    const Drawn pressed_hover =
        draw_button(ButtonKind::Tool, S::State_Enabled | S::State_MouseOver | S::State_Sunken, QColor("#ffffff"));
    EXPECT_EQ(pressed_hover.face, QStringLiteral("#3ac4b8"));
    EXPECT_TRUE(pressed_hover.has_text_colour);

    const Drawn hover = draw_button(ButtonKind::Tool, S::State_Enabled | S::State_MouseOver, QColor("#0db9ac"));
    EXPECT_EQ(hover.face, QStringLiteral("#ffffff"));
    EXPECT_TRUE(hover.has_text_colour);

    const Drawn normal = draw_button(ButtonKind::Nav, S::State_Enabled, QColor("#1f2328"));
    EXPECT_TRUE(normal.has_text_colour);
    // The counter-check for the text search: the hover text colour must not be found on a button
    // that is not hovered.
    EXPECT_FALSE(draw_button(ButtonKind::Nav, S::State_Enabled, QColor("#0db9ac")).has_text_colour);
}

TEST(Theme, PointerOverAButtonShowsTheHoverEdge)
{
    QWidget window;
    window.resize(300, 100);
    auto* button = new QPushButton(QStringLiteral("Open"), &window);
    Theme::ensure().style_button(button, ButtonKind::Tool);
    button->setGeometry(20, 20, 120, 34);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The reading before the pointer arrives, so the later change of the same pixel can be put
    // down to hovering.
    EXPECT_EQ(hex_at(button->grab().toImage(), 60, 0), QStringLiteral("#c9cfd6"));
    QTest::mouseMove(button, QPoint(60, 17));
    // The move arrives through the event loop, so the test waits for it before it looks at the
    // edge.
    ASSERT_TRUE(testing::wait_until([&] { return button->underMouse(); }));
    ASSERT_TRUE(
        testing::wait_until([&] { return hex_at(button->grab().toImage(), 60, 0) == QStringLiteral("#12cec0"); }));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(60, 17));
    // The pointer is still over the button, so this also shows pressed winning over hover with
    // real events. Column 5 keeps clear of the label.
    EXPECT_EQ(hex_at(button->grab().toImage(), 5, 17), QStringLiteral("#3ac4b8"));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 17));
}

TEST(Theme, ButtonSizeIsTextPlusInnerSpacing)
{
    const Theme& theme = Theme::ensure();
    const struct {
        ButtonKind kind;
        int pad_x, pad_y;
    } cases[] = {
        {ButtonKind::Primary, 12, 6}, {ButtonKind::Tool, 12, 6}, {ButtonKind::Nav, 9, 6}, {ButtonKind::Glyph, 12, 4}};
    for (const auto& c : cases) {
        QPushButton button(QStringLiteral("Some longer label"));
        theme.style_button(&button, c.kind);
        // Read after styling, because a style can change the font: Glyph sets 12 points.
        const QFontMetrics metrics(button.font());
        // Measures the label as a button draws it, with an ampersand taken as a mnemonic mark.
        const QSize text = metrics.size(Qt::TextShowMnemonic, button.text());
        EXPECT_EQ(button.sizeHint().width(), text.width() + 2 * c.pad_x) << int(c.kind);
        // Height never drops below 30, the height of the button image. A 15 pixel text with 6
        // above and below needs 27 and gets 30; a 20 pixel text gets 32.
        EXPECT_EQ(button.sizeHint().height(), std::max(30, text.height() + 2 * c.pad_y)) << int(c.kind);
    }
    QPushButton glyph(QStringLiteral("‹"));
    theme.style_button(&glyph, ButtonKind::Glyph);
    EXPECT_EQ(glyph.font().pointSize(), 12);
}

TEST(Theme, StyledMenuColoursItsEntries)
{
    QWidget parent;
    QMenu* menu = Theme::ensure().styled_menu(&parent);
    // The parent owns the menu and deletes it, so the test does not.
    EXPECT_EQ(menu->parent(), &parent);
    EXPECT_FALSE(menu->isTearOffEnabled());
    QAction* first = menu->addAction(QStringLiteral("First"));
    menu->addAction(QStringLiteral("Second"));
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Marks the entry by code, so its colour does not depend on where the pointer happens to be.
    menu->setActiveAction(first);
    const QImage shot = menu->grab().toImage();
    const QRect active = menu->actionGeometry(first);
    const QRect idle = menu->actionGeometry(menu->actions().at(1));
    // Three pixels in from the left is before the entry's text, so the sample is pure background.
    EXPECT_EQ(hex_at(shot, active.left() + 3, active.center().y()), QStringLiteral("#12cec0"));
    EXPECT_EQ(hex_at(shot, idle.left() + 3, idle.center().y()), QStringLiteral("#ffffff"));
    EXPECT_EQ(menu->font().pointSize(), 10);
    menu->close();
}

TEST(Theme, SidebarLooks)
{
    const Theme& theme = Theme::ensure();
    QTreeWidget tree;
    theme.style_tree(&tree);
    // Built with the tree as parent, which adds the item as a top-level row and hands over
    // ownership.
    auto* item = new QTreeWidgetItem(&tree, QStringList {QStringLiteral("Notebook")});
    tree.resize(200, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    // The row's rectangle comes from the view's layout, which is why the tree is shown first.
    EXPECT_EQ(tree.visualItemRect(item).height(), 23);
    EXPECT_EQ(tree.palette().color(QPalette::Base), QColor("#f0f2f5"));
    EXPECT_EQ(tree.palette().color(QPalette::Highlight), QColor("#3ac4b8"));
    EXPECT_EQ(tree.palette().color(QPalette::HighlightedText), QColor("#ffffff"));
    EXPECT_EQ(tree.frameShape(), QFrame::NoFrame);

    // Plain differs from the other three in its background: it sits on the window colour, not on
    // the sidebar colour.
    const struct {
        LabelStyle style;
        const char* background;
        const char* foreground;
        int points;
        bool bold;
    } labels[] = {
        {LabelStyle::Section, "#f0f2f5", "#61697a", 8, true},
        {LabelStyle::Path, "#f0f2f5", "#61697a", 8, false},
        {LabelStyle::Fold, "#f0f2f5", "#1f2328", 11, true},
        {LabelStyle::Plain, "#f7f8fa", "#1f2328", 9, false},
    };
    for (const auto& l : labels) {
        QLabel label;
        theme.style_label(&label, l.style);
        EXPECT_EQ(label.palette().color(QPalette::Window), QColor(l.background)) << int(l.style);
        EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(l.foreground)) << int(l.style);
        EXPECT_EQ(label.font().pointSize(), l.points) << int(l.style);
        EXPECT_EQ(label.font().bold(), l.bold) << int(l.style);
    }
}

TEST(ThemeLabels, ShowNamesAsTheyAreNeverAsMarkup)
{
    // Folder, notebook and search texts reach these labels; "<b>W & Co"
    // must not turn bold or lose its brackets.
    const Theme& theme = Theme::ensure();
    QLabel muted(QStringLiteral("No match for '<b>bold</b>'"));
    theme.style_muted(&muted);
    // A label's default format guesses whether its text is markup. Styling must replace that
    // guess, and it has to work on text that was set beforehand, as it is here.
    EXPECT_EQ(muted.textFormat(), Qt::PlainText);
    for (const LabelStyle style : {LabelStyle::Section, LabelStyle::Path, LabelStyle::Plain, LabelStyle::Muted}) {
        QLabel label(QStringLiteral("<b>W & Co"));
        theme.style_label(&label, style);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
    }
}

}  // namespace
}  // namespace voskel
