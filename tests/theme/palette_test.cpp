// The two palettes: every role in both, text readable on what it stands on,
// and the pictures and buttons that follow the scheme shown.
#include "core/constants.h"
#include "theme/desktop_scheme.h"
#include "theme/theme.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QRegularExpression>

#include <cmath>

namespace voskel {
namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QString& hex)
{
    // A text that names no colour makes an invalid QColor, whose channels read 0, so it counts as
    // black.
    const QColor c(hex);
    // Undoes the sRGB curve, since channel values are not proportional to light: 128 of 255 gives
    // about 0.216 and not 0.5. The weights below add up to 1, so white comes out as 1 and black as
    // 0.
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QString& a, const QString& b)
{
    // The lighter colour is always put on top, so the order of the arguments does not matter. The
    // ratio runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class Scheme : public ::testing::Test {
public:
    // Theme::ensure() hands out a theme that outlives the test, so a scheme chosen in one would
    // carry over into the next. TearDown also runs after a failed ASSERT.
    void TearDown() override { Theme::ensure().set_choice(ThemeChoice::Desktop); }
};

TEST_F(Scheme, EveryRoleHasAColourInBothSchemesAndTheDarkOneIsDark)
{
    // Lower case only, because other checks compare palette values with QColor::name(), which
    // writes lower-case digits.
    const QRegularExpression hex(QStringLiteral("^#[0-9a-f]{6}$"));
    const QStringList roles = palette_roles();
    // A lower bound, so roles can be added freely, while an empty list cannot let the loop below
    // pass without checking anything.
    EXPECT_GE(roles.size(), 22);
    for (const QString& role : roles) {
        // Keeps the bytes alive that constData() points into.
        const QByteArray name = role.toLatin1();
        for (ColourScheme scheme : {ColourScheme::Light, ColourScheme::Dark})
            EXPECT_TRUE(hex.match(palette_hex(name.constData(), scheme)).hasMatch()) << name.constData();
    }
    EXPECT_EQ(palette_hex("no_such_role", ColourScheme::Dark), QStringLiteral("#000000"));
    // The surfaces turn dark and the text light; the lit accents stay lit.
    for (const char* surface : {"window", "surface", "sidebar", "strip", "tab_idle", "menu_bg"})
        EXPECT_LT(luminance(palette_hex(surface, ColourScheme::Dark)), 0.05) << surface;
    // A surface below 0.05 and an ink above 0.6 differ by more than 0.65 / 0.10 = 6.5 in contrast,
    // well over the 4.5 asked of body text.
    for (const char* ink : {"text", "menu_fg", "tooltip_fg"})
        EXPECT_GT(luminance(palette_hex(ink, ColourScheme::Dark)), 0.6) << ink;
    // Each category colour has a counterpart of its own in the dark scheme.
    QStringList dark_shades;
    for (const NamedColor& c : CATEGORY_COLORS) {
        const QString light = QLatin1String(c.hex);
        EXPECT_EQ(shown_category_hex(light, ColourScheme::Light), light);
        dark_shades.append(shown_category_hex(light, ColourScheme::Dark));
        EXPECT_NE(dark_shades.constLast(), light) << c.name;
    }
    dark_shades.removeDuplicates();
    // A shorter list means that two categories share one dark shade and could not be told apart.
    EXPECT_EQ(dark_shades.size(), qsizetype(CATEGORY_COLORS.size()));
}

TEST_F(Scheme, BodyTextIsReadableOnItsBackgroundInBothSchemes)
{
    // What is read as text, on what it stands on.
    const std::pair<const char*, const char*> pairs[] = {
        {"text", "surface"},   {"text", "window"},     {"text", "sidebar"},          {"text", "tab_hover"},
        {"text", "tab_idle"},  {"menu_fg", "menu_bg"}, {"tooltip_fg", "tooltip_bg"}, {"selection_text", "selection"},
        {"text", "rename_bg"},
    };
    for (ColourScheme scheme : {ColourScheme::Light, ColourScheme::Dark})
        for (const auto& [ink, paper] : pairs) {
            const double ratio = contrast(palette_hex(ink, scheme), palette_hex(paper, scheme));
            // 4.5 is WCAG's AA mark for text of normal size. With EXPECT one run reports every
            // pair that falls short.
            EXPECT_GE(ratio, 4.5) << ink << " on " << paper << (scheme == ColourScheme::Dark ? " (dark)" : " (light)");
        }
    // The dark scheme's secondary text is held to the same mark.
    EXPECT_GE(contrast(palette_hex("muted", ColourScheme::Dark), palette_hex("window", ColourScheme::Dark)), 4.5);
    EXPECT_GE(contrast(palette_hex("muted", ColourScheme::Dark), palette_hex("sidebar", ColourScheme::Dark)), 4.5);
}

TEST_F(Scheme, PicturesAndButtonsFollowTheSchemeShownAndTheLightOnesStayAsTheyWere)
{
    Theme& theme = Theme::ensure();
    theme.set_choice(ThemeChoice::Light);
    // Copies, not references: they have to keep the light pixels while the theme goes dark and
    // back, for the comparison at the end.
    const QImage light_box = theme.check_image(QStringLiteral("amber"), false);
    const QImage light_button = theme.button_image(ButtonKind::Tool, ButtonState::Normal);
    EXPECT_EQ(theme.tint(QStringLiteral("teal")), QStringLiteral("#dff1eb"));

    theme.set_choice(ThemeChoice::Dark);
    EXPECT_EQ(theme.scheme(), ColourScheme::Dark);
    const QImage& box = theme.check_image(QStringLiteral("amber"), false);
    // Categories are known by their light colour, so the expected edge is that colour taken
    // through the dark mapping. The three pixels pick out the layers: (0, 0) the row behind the
    // box, (1, 1) its edge, (5, 5) its inside.
    const QString amber = shown_category_hex(category_color_hex(QStringLiteral("amber")), ColourScheme::Dark);
    EXPECT_EQ(QColor(box.pixel(1, 1)).name(), amber) << "the edge in the dark amber";
    EXPECT_EQ(QColor(box.pixel(5, 5)).name(), palette_hex("surface", ColourScheme::Dark)) << "a dark inside";
    EXPECT_EQ(QColor(box.pixel(0, 0)).name(), theme.tint(QStringLiteral("amber"))) << "on the row's dark tint";
    EXPECT_LT(luminance(theme.tint(QStringLiteral("amber"))), 0.05);
    EXPECT_EQ(QColor(theme.swatch(QStringLiteral("blue")).pixel(0, 0)).name(),
              palette_hex("sidebar", ColourScheme::Dark));
    // The dark tint of a mix of 1 is the dark base, as the light one's is white.
    EXPECT_EQ(theme.tint(QStringLiteral("teal"), 1), palette_hex("tint_base", ColourScheme::Dark));
    const QImage& button = theme.button_image(ButtonKind::Tool, ButtonState::Normal);
    // (10, 15) lies on the button's face, (0, 0) in the corner outside its outline, where the
    // window shows.
    EXPECT_EQ(QColor(button.pixel(10, 15)).name(), palette_hex("surface", ColourScheme::Dark));
    EXPECT_EQ(QColor(button.pixel(0, 0)).name(), palette_hex("window", ColourScheme::Dark));

    theme.set_choice(ThemeChoice::Light);
    // QImage compares by pixels, so it makes no difference whether the picture was kept or drawn
    // anew.
    EXPECT_EQ(theme.check_image(QStringLiteral("amber"), false), light_box);
    EXPECT_EQ(theme.button_image(ButtonKind::Tool, ButtonState::Normal), light_button);
    // The comparisons above only show that the light pictures come back unchanged; this fixed
    // value ties one pixel to an absolute colour.
    EXPECT_EQ(QColor(light_button.pixel(3, 0)).name(), QStringLiteral("#f1f3f6")) << "the worked light value";
}

TEST(DesktopScheme, ThePortalsValueIsReadHoweverItIsWrapped)
{
    // Puts the value into the given number of D-Bus variants: 0 leaves it bare, 2 gives a variant
    // within a variant.
    auto wrapped = [](QVariant v, int times) {
        for (int i = 0; i < times; ++i)
            v = QVariant::fromValue(QDBusVariant(v));
        return v;
    };
    for (int times : {0, 1, 2}) {
        SCOPED_TRACE(times);
        EXPECT_EQ(DesktopScheme::scheme_of(wrapped(QVariant(1u), times)), ColourScheme::Dark);
        EXPECT_EQ(DesktopScheme::scheme_of(wrapped(QVariant(2u), times)), ColourScheme::Light);
        EXPECT_EQ(DesktopScheme::scheme_of(wrapped(QVariant(0u), times)), std::nullopt);
    }
    // A number outside the known ones counts as no preference, the same as 0.
    EXPECT_EQ(DesktopScheme::scheme_of(QVariant(7u)), std::nullopt);
    // QVariant would convert this text to the number 1, which means dark, so the type has to be
    // looked at and not just the converted value.
    EXPECT_EQ(DesktopScheme::scheme_of(QVariant(QStringLiteral("1"))), std::nullopt) << "a text is no value";
    EXPECT_EQ(DesktopScheme::scheme_of(QVariant()), std::nullopt);
}

}  // namespace
}  // namespace voskel
