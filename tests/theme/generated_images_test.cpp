// The sidebar's generated pictures against the worked pictures and tint
// values they are drawn from, and their caching.
#include "theme/theme.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QColor>

namespace voskel {
namespace {

// Checks the theme's small generated images pixel by pixel against character pictures, where a map
// gives each character its colour. The tint table comes first, and its default-mix values return
// as the surround colours of the coloured tick boxes and folders. The last test turns from looks
// to identity: it compares addresses and cache keys to show that a repeated request returns the
// kept image. The theme is one shared instance, so images requested by an earlier test may already
// be cached when a later one runs.
QString hex_at(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y)).name();
}

// Compares an image with a picture of one character a pixel.
void expect_picture(const QImage& image, const std::vector<const char*>& rows, const std::map<char, QString>& colours)
{
    // A failed size check leaves this helper alone, not the calling test. It also keeps the loops
    // below from indexing past the rows.
    ASSERT_EQ(image.height(), int(rows.size()));
    for (int y = 0; y < image.height(); ++y) {
        // Checked for each row, so a picture with one row too short or too long fails here before
        // its characters are read.
        ASSERT_EQ(image.width(), int(strlen(rows[std::size_t(y)])));
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(hex_at(image, x, y), colours.at(rows[std::size_t(y)][x])) << "pixel " << x << "," << y;
    }
}

// 14 by 14: a one pixel margin '.', a one pixel edge 'K' and a 10 by 10 white inside 'w'.
const std::vector<const char*> BOX = {
    "..............", ".KKKKKKKKKKKK.", ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.",
    ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.",
    ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.", ".KKKKKKKKKKKK.", "..............",
};
// Here 'K' fills the whole box and 'w' draws the tick, so the same letters mean other parts than
// in the empty box.
const std::vector<const char*> TICKED = {
    "..............", ".KKKKKKKKKKKK.", ".KKKKKKKKKKKK.", ".KKKKKKKKKKKK.", ".KKKKKKKKKwKK.",
    ".KKKKKKKKwwKK.", ".KKKwKKKwwKKK.", ".KKKwwKwwKKKK.", ".KKKKwwwKKKKK.", ".KKKKKwKKKKKK.",
    ".KKKKKKKKKKKK.", ".KKKKKKKKKKKK.", ".KKKKKKKKKKKK.", "..............",
};
const std::vector<const char*> FOLDER = {
    "..............", "..KKKKK.......", ".KwwwwwKKKKKK.", ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.",
    ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.",
    ".KwwwwwwwwwwK.", ".KwwwwwwwwwwK.", ".KKKKKKKKKKKK.", "..............",
};

// Each tint moves a colour towards white by the given share and drops the fraction. Teal #1d9e75
// at 0.86 has red 255 - 226 * 0.14 = 223.36, giving df, and blue 255 - 138 * 0.14 = 235.68, giving
// eb and not ec.
TEST(GeneratedImages, TintTableOfTheSidebarMixes)
{
    const struct {
        const char* colour;
        const char* mix86;
        const char* mix62;
        const char* mix90;
    } table[] = {
        {"teal", "#dff1eb", "#a9daca", "#e8f5f1"},   {"amber", "#f5ebde", "#e4caa6", "#f8f1e7"},
        {"purple", "#edebfa", "#cecbf2", "#f2f1fb"}, {"blue", "#e3eefa", "#b3d2f2", "#ebf3fb"},
        {"coral", "#f9e7e2", "#f0c0b0", "#fbeeea"},  {"green", "#e9f0e0", "#c3d8ab", "#eff4e8"},
        {"pink", "#f8e6ec", "#eebdcd", "#faedf2"},   {"grey", "#eeeeed", "#d1d1ce", "#f3f3f2"},
    };
    const Theme& theme = Theme::ensure();
    for (const auto& row : table) {
        const QString name = QLatin1String(row.colour);
        // Called without a share, tint must match the 0.86 column.
        EXPECT_EQ(theme.tint(name), QLatin1String(row.mix86)) << row.colour;
        EXPECT_EQ(theme.tint(name, 0.62), QLatin1String(row.mix62)) << row.colour;
        EXPECT_EQ(theme.tint(name, 0.9), QLatin1String(row.mix90)) << row.colour;
    }
    // The ends of the range: 0 gives the plain colour and 1 gives white.
    EXPECT_EQ(theme.tint(QStringLiteral("teal"), 0), QStringLiteral("#1d9e75"));
    EXPECT_EQ(theme.tint(QStringLiteral("teal"), 1), QStringLiteral("#ffffff"));
    // No name and an unknown name both fall back to the teal tint. The tick boxes below do tell
    // the two apart: no name puts the box on the sidebar colour instead.
    EXPECT_EQ(theme.tint(std::nullopt), QStringLiteral("#dff1eb"));
    EXPECT_EQ(theme.tint(QStringLiteral("magenta")), QStringLiteral("#dff1eb"));
}

TEST(GeneratedImages, TickBoxesAsPictured)
{
    const Theme& theme = Theme::ensure();
    const QString white = QStringLiteral("#ffffff");
    // The surround is blue's default tint from the table above, and the edge is the full colour.
    expect_picture(theme.check_image(QStringLiteral("blue"), false), BOX,
                   {{'.', QStringLiteral("#e3eefa")}, {'K', QStringLiteral("#378add")}, {'w', white}});
    expect_picture(theme.check_image(QStringLiteral("coral"), true), TICKED,
                   {{'.', QStringLiteral("#f9e7e2")}, {'K', QStringLiteral("#d85a30")}, {'w', white}});
    // No colour: a teal box with a white tick on the sidebar.
    expect_picture(theme.check_image(std::nullopt, true), TICKED,
                   {{'.', QStringLiteral("#f0f2f5")}, {'K', QStringLiteral("#1d9e75")}, {'w', white}});
    // A name that is no colour: teal on teal's tint.
    expect_picture(theme.check_image(QStringLiteral("magenta"), false), BOX,
                   {{'.', QStringLiteral("#dff1eb")}, {'K', QStringLiteral("#1d9e75")}, {'w', white}});
}

TEST(GeneratedImages, FoldersAsPictured)
{
    const Theme& theme = Theme::ensure();
    const QImage& outline = theme.folder_image(QStringLiteral("green"), false);
    expect_picture(
        outline, FOLDER,
        {{'.', QStringLiteral("#e9f0e0")}, {'K', QStringLiteral("#639922")}, {'w', QStringLiteral("#ffffff")}});
    // Row 1 holds the folder's tab, with edge at columns 2 to 6. These points pin its ends: column
    // 1 and column 7 must still be tint.
    EXPECT_EQ(hex_at(outline, 1, 1), QStringLiteral("#e9f0e0"));
    EXPECT_EQ(hex_at(outline, 2, 1), QStringLiteral("#639922"));
    EXPECT_EQ(hex_at(outline, 7, 1), QStringLiteral("#e9f0e0"));
    // Selected: every white pixel in the colour.
    expect_picture(
        theme.folder_image(QStringLiteral("green"), true), FOLDER,
        {{'.', QStringLiteral("#e9f0e0")}, {'K', QStringLiteral("#639922")}, {'w', QStringLiteral("#639922")}});
}

TEST(GeneratedImages, SwatchIsABlockWithMargins)
{
    const QImage& square = Theme::ensure().swatch(QStringLiteral("purple"));
    ASSERT_EQ(square.size(), QSize(12, 12));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // The block is 10 wide and 8 high, leaving margins of 1 at the sides and 2 above and
            // below.
            const bool inside = x >= 1 && x <= 10 && y >= 2 && y <= 9;
            EXPECT_EQ(hex_at(square, x, y), inside ? QStringLiteral("#7f77dd") : QStringLiteral("#f0f2f5"))
                << x << "," << y;
        }
}

TEST(GeneratedImages, EachKeyIsDrawnOnce)
{
    const Theme& theme = Theme::ensure();
    // Compares addresses, not pixels: a second drawing with equal contents would fail here.
    EXPECT_EQ(&theme.check_image(QStringLiteral("pink"), true), &theme.check_image(QStringLiteral("pink"), true));
    // The ticked flag is part of the key, so one colour has two entries.
    EXPECT_NE(&theme.check_image(QStringLiteral("pink"), true), &theme.check_image(QStringLiteral("pink"), false));
    EXPECT_EQ(&theme.folder_image(std::nullopt, false), &theme.folder_image(std::nullopt, false));
    EXPECT_EQ(&theme.swatch(QStringLiteral("grey")), &theme.swatch(QStringLiteral("grey")));
    // Keys are the names as given: two names that fall back to teal are two
    // entries with equal pictures.
    const QImage& odd = theme.check_image(QStringLiteral("odd"), false);
    // This request may add an entry while odd is still held and read below, so adding to the cache
    // must not move images already handed out.
    const QImage& other = theme.check_image(QStringLiteral("other"), false);
    EXPECT_NE(&odd, &other);
    EXPECT_EQ(odd, other);
    // Icons come back as objects, so their cache key stands in for the address: copies of one icon
    // share it, while icons built separately differ.
    EXPECT_EQ(theme.images().check_icon(QStringLiteral("pink"), true).cacheKey(),
              theme.images().check_icon(QStringLiteral("pink"), true).cacheKey());
}

}  // namespace
}  // namespace voskel
