// The strip's pure geometry and drawing helpers.

#include "support/qstring_print.h"
#include "tabs/tab_geometry.h"
#include "theme/theme.h"

#include <gtest/gtest.h>

namespace voskel::chips {
namespace {

// Checks the strip's arithmetic and drawing helpers on plain numbers, with no widget built: chip
// width, scroll offset, hit tests on spans, a rounded outline, colour mixing and text eliding.
// Most layout cases share chips 96 wide, each running from x0 to x0 + 96 with the next one
// starting 99 further on. In the width cases a chip is the name's width plus 46, held between 96
// and 190.
TEST(ChipGeometry, WidthFollowsTheWidestNameWithinLimits)
{
    EXPECT_EQ(chip_width(100, true), 146);
    EXPECT_EQ(chip_width(20, true), 96);
    EXPECT_EQ(chip_width(300, true), 190);
    EXPECT_EQ(chip_width(144, true), 190);
    EXPECT_EQ(chip_width(0, false), 96);
}

// The limit here is 495 - 300 + 8 = 203. It does not drop below 0: two chips would give 198 - 300
// + 8 = -94.
TEST(ChipGeometry, OffsetIsClampedToTheChipsPlusARightMargin)
{
    // Five chips 96 wide take 5 * 99 = 495 px.
    EXPECT_EQ(max_offset(5, 96, 300), 203);
    EXPECT_EQ(clamp_offset(500, 5, 96, 300), 203);
    EXPECT_EQ(clamp_offset(203, 5, 96, 300), 203);
    EXPECT_EQ(clamp_offset(-7, 5, 96, 300), 0);
    EXPECT_EQ(max_offset(2, 96, 300), 0);
    EXPECT_EQ(max_offset(5, 96, 0), 495 - 1 + 8);  // a strip not laid out counts as 1 px
}

TEST(ChipGeometry, ScrollIntoViewCountsTheGapAfterTheChip)
{
    EXPECT_EQ(scroll_into_view(0, 4, 5, 96, 300), 195);
    EXPECT_EQ(scroll_into_view(195, 0, 5, 96, 300), 0);
    EXPECT_EQ(scroll_into_view(100, 2, 5, 96, 300), 100);  // already in view
    // The chip ends, gap included, at 3 * 99 = 297, and 297 - 200 = 97. A chip hidden on the left
    // sets the offset to its own start instead, as in the second case.
    EXPECT_EQ(scroll_into_view(0, 2, 5, 96, 200), 97);
}

TEST(ChipGeometry, ChipAtIncludesBothEdgesAndNotTheGap)
{
    // The first chip is partly scrolled off to the left, so its span starts below 0.
    const std::vector<Span> spans {{-50, 46}, {49, 145}, {148, 244}};
    struct Probe {
        int x;
        int chip;
    };
    for (const Probe& p :
         {Probe {-51, -1}, Probe {-50, 0}, Probe {46, 0}, Probe {47, -1}, Probe {48, -1}, Probe {49, 1}, Probe {145, 1},
          Probe {146, -1}, Probe {148, 2}, Probe {244, 2}, Probe {245, -1}, Probe {5000, -1}})
        EXPECT_EQ(chip_at(spans, p.x), p.chip) << "x = " << p.x;
    EXPECT_EQ(chip_at({}, 0), -1);
    EXPECT_EQ(chip_at({{0, 96}}, 96), 0);
}

TEST(ChipGeometry, CloseBoxOfEveryChipButALoneOne)
{
    const std::vector<Span> two {{0, 96}, {99, 195}};
    struct Probe {
        int x, y, chip;
    };
    // The box spans x1 - 24 to x1 - 6 and y 8 to 28, edges included: 72 to 90 on the first chip,
    // 171 to 189 on the second.
    for (const Probe& p :
         {Probe {72, 8, 0}, Probe {90, 28, 0}, Probe {80, 18, 0}, Probe {71, 18, -1}, Probe {91, 18, -1},
          Probe {80, 7, -1}, Probe {80, 29, -1}, Probe {171, 18, 1}, Probe {189, 18, 1}, Probe {190, 18, -1}})
        EXPECT_EQ(close_at(two, p.x, p.y), p.chip) << p.x << "," << p.y;
    EXPECT_EQ(close_at({{0, 96}}, 80, 18), -1);
}

TEST(ChipGeometry, RoundedTopRunsFromBottomLeftOverBothCorners)
{
    const std::vector<QPointF> pts = rounded_top(10, 5, 110, 38, 7);
    // Each arc has 7 points by default, and the two bottom corners make 16. With 2 steps an arc
    // has 3 points, which gives 8.
    ASSERT_EQ(pts.size(), 16u);
    auto near = [](QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9; };
    EXPECT_TRUE(near(pts[0], {10, 38}));
    EXPECT_TRUE(near(pts[1], {10, 12}));    // left arc starts at (x0, y0 + r)
    EXPECT_TRUE(near(pts[7], {17, 5}));     // and ends at (x0 + r, y0)
    EXPECT_TRUE(near(pts[8], {103, 5}));    // right arc starts at (x1 - r, y0)
    EXPECT_TRUE(near(pts[14], {110, 12}));  // and ends at (x1, y0 + r)
    EXPECT_TRUE(near(pts[15], {110, 38}));
    EXPECT_EQ(rounded_top(0, 0, 10, 10, 3, 2).size(), 8u);
}

TEST(ChipGeometry, GlowColoursMixAccentOverStrip)
{
    const QString accent = palette_hex("accent");
    const QString strip = palette_hex("strip");
    EXPECT_EQ(blend(accent, strip, 0.16), QStringLiteral("#b7dadf"));
    EXPECT_EQ(blend(accent, strip, 0.3), QStringLiteral("#9bd8d9"));
    EXPECT_EQ(blend(accent, strip, 0.52), QStringLiteral("#70d5d1"));
    // Channels are cut down, not rounded: 255 * 0.5 = 127.5 becomes 127, which is 7f.
    EXPECT_EQ(blend(QStringLiteral("#ffffff"), QStringLiteral("#000000"), 0.5), QStringLiteral("#7f7f7f"));
    EXPECT_EQ(blend(QStringLiteral("#000000"), QStringLiteral("#0a0b0c"), 0.0), QStringLiteral("#0a0b0c"));
}

TEST(ChipGeometry, FitElidesWithoutASpaceBeforeTheEllipsis)
{
    // Every code unit 10 px wide.
    const auto width = [](const QString& s) { return int(s.size()) * 10; };
    const QString ellipsis = QStringLiteral("…");
    EXPECT_EQ(fit(QStringLiteral("abcdef"), 60, width), QStringLiteral("abcdef"));
    // The ellipsis counts toward the width: five letters and the ellipsis make exactly 60 px.
    EXPECT_EQ(fit(QStringLiteral("abcdefg"), 60, width), QStringLiteral("abcde") + ellipsis);
    EXPECT_EQ(fit(QStringLiteral("abc defgh"), 50, width), QStringLiteral("abc") + ellipsis);
    EXPECT_EQ(fit(QStringLiteral("ab   cdefgh"), 60, width), QStringLiteral("ab") + ellipsis);
    // The ellipsis comes back even where its own 10 px do not fit.
    EXPECT_EQ(fit(QStringLiteral("abcdef"), 5, width), ellipsis);
    EXPECT_EQ(fit(QStringLiteral("abcdef"), 0, width), ellipsis);
    // A character outside the BMP is never cut in half.
    EXPECT_EQ(fit(QString::fromUtf16(u"a\U0001F600bcdef"), 30, width), QStringLiteral("a") + ellipsis);
}

}  // namespace
}  // namespace voskel::chips
