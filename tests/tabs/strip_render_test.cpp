// Renders a strip with every kind of chip to test-artifacts/strip.png for a
// reviewer's eye, and checks the pixels that tell the states apart.
#include "support/dirs.h"
#include "support/qstring_print.h"
#include "tabs/fake_host.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace voskel {
namespace {

using QuietHost = testing::FakeHost;

// Nine pages are put into a deck over a fake host, chosen chips are given a state through fields,
// selection and mouse events, and the strip is painted into an image. The image is saved under the
// binary directory and then sampled at single points. Sample positions derive from the chip width,
// so the test first asserts that width and a zero scroll offset. The deck is shown and exposed
// before any mouse event is sent.
QString artifact_dir()
{
    const QString dir = testing::binary_dir() + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    return dir;
}

TEST(StripRender, EveryChipStateToAnImage)
{
    QuietHost host;
    TabDeck deck(nullptr, Theme::ensure());
    // Dereferences the category unchecked, so it relies on being called for pages that have one.
    // Any name but "Work" gets the orange.
    deck.category_colour = [](TabPage* page) {
        return *page->category == QLatin1String("Work") ? QStringLiteral("#1d9e75") : QStringLiteral("#d85a30");
    };
    const QStringList names = {"Current", "Ticked", "Hovered", "Dirty", "A rather long name that cannot fit at all",
                               "Filed",   "Loose",  "More",    "Beyond"};
    QList<TabPage*> p;
    for (const QString& name : names) {
        auto* page = new TabPage(deck.body(), &host, name);
        deck.insert(std::nullopt, page);
        p.append(page);
    }
    p[0]->category = QStringLiteral("Work");
    p[3]->note().set_dirty(true);
    p[3]->category = QStringLiteral("Home");
    p[5]->category = QStringLiteral("Work");
    deck.resize(900, 120);
    deck.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&deck));
    deck.select(p[0]);
    ASSERT_EQ(deck.offset(), 0);
    // Left edges lie one pitch apart: with 190 wide chips that is 193, so chip 2 starts at 386 and
    // chip 3 at 579.
    const int pitch = deck.chip_width() + 3;
    ASSERT_EQ(deck.chip_width(), 190);
    QTest::mouseClick(deck.strip(), Qt::LeftButton, Qt::ControlModifier, QPoint(pitch + 40, 20));
    // Comes after the click, which left the pointer on chip 1; x = 426 falls on chip 2.
    QTest::mouseMove(deck.strip(), QPoint(2 * pitch + 40, 20));
    ASSERT_EQ(deck.hovered(), p[2]);
    // Nine pitches of 193 far exceed the 900 pixel deck. Without this overflow the band samples at
    // the right edge would mean nothing.
    ASSERT_GT(deck.total_width(), deck.strip()->width());

    QImage image(deck.strip()->size(), QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the image is saved and read.
        QPainter painter(&image);
        deck.strip()->render(&painter);
    }
    const QString file = artifact_dir() + QStringLiteral("/strip.png");
    ASSERT_TRUE(image.save(file)) << file.toStdString();

    auto at = [&image](int x, int y) { return QColor(image.pixel(x, y)).name(); };
    const int x1 = deck.chip_width();
    EXPECT_EQ(at(40, 30), QStringLiteral("#ffffff"));                   // current fill
    EXPECT_EQ(at(40, 7), QStringLiteral("#1d9e75"));                    // its Work bar
    EXPECT_EQ(at(pitch + 40, 30), QStringLiteral("#3ac4b8"));           // ticked fill
    EXPECT_EQ(at(2 * pitch + 40, 30), QStringLiteral("#f2f5f8"));       // hovered fill
    // Compares by inequality: the mark just has to differ from the hover fill at x = 386 + 172 =
    // 558.
    EXPECT_NE(at(2 * pitch + x1 - 18, 21), QStringLiteral("#f2f5f8"));  // its close mark
    EXPECT_EQ(at(3 * pitch + x1 - 18, 21), QStringLiteral("#12cec0"));  // the dirty dot
    EXPECT_EQ(at(3 * pitch + 40, 7), QStringLiteral("#d85a30"));        // Home bar
    EXPECT_EQ(at(2 * pitch + 40, 7), QStringLiteral("#f2f5f8"));        // a loose chip has none
    EXPECT_EQ(at(899 - 5, 20), QStringLiteral("#d7dde5"));              // overflow band
    EXPECT_EQ(at(899 - 5, 37), QStringLiteral("#95a1b0"));
}

}  // namespace
}  // namespace voskel
