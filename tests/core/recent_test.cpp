/*
 * Checks how with_recent builds a list of recent files from an old list and a path. The path is
 * made absolute and cleaned, goes to the front, and replaces other spellings of itself, while
 * entries for other files keep their order and spelling. The result is cut to MAX_RECENT.
 */
#include "core/constants.h"
#include "core/recent.h"

#include "core_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace voskel;

TEST(WithRecent, MovesTheFileToTheFrontWithoutDuplicates)
{
    const QStringList recent = {"/a.vsk", "/b.vsk", "/c.vsk", "/d.vsk"};
    EXPECT_EQ(with_recent(recent, "/c.vsk"), (QStringList {"/c.vsk", "/a.vsk", "/b.vsk", "/d.vsk"}));
    EXPECT_EQ(with_recent(recent, "/a.vsk"), recent);
    EXPECT_EQ(with_recent(recent, "/new.vsk"), (QStringList {"/new.vsk", "/a.vsk", "/b.vsk", "/c.vsk", "/d.vsk"}));
    EXPECT_EQ(with_recent({}, "/only.vsk"), QStringList {"/only.vsk"});
    // Spellings of the same path count as that path.
    EXPECT_EQ(with_recent({"/x/./a.vsk", "/x//b.vsk", "/x/y/../a.vsk"}, "/x/a.vsk"),
              (QStringList {"/x/a.vsk", "/x//b.vsk"}));
    // Linux file names differ by case.
    EXPECT_EQ(with_recent({"/X/A.vsk"}, "/x/a.vsk"), (QStringList {"/x/a.vsk", "/X/A.vsk"}));
}

TEST(WithRecent, KeepsAtMostEightEntries)
{
    QStringList recent;
    for (int i = 0; i < 12; ++i)
        recent << QStringLiteral("/n%1.vsk").arg(i);
    // Twelve entries and the new one make thirteen. Cutting to eight leaves /new.vsk and /n0.vsk
    // to /n6.vsk, so the oldest entries at the back are lost.
    const QStringList out = with_recent(recent, "/new.vsk");
    ASSERT_EQ(out.size(), MAX_RECENT);
    EXPECT_EQ(out.front(), "/new.vsk");
    EXPECT_EQ(out.back(), "/n6.vsk");

    // Re-opening the eighth keeps eight, the others moved down one.
    const QStringList full = recent.mid(0, 8);
    const QStringList again = with_recent(full, "/n7.vsk");
    EXPECT_EQ(again,
              (QStringList {"/n7.vsk", "/n0.vsk", "/n1.vsk", "/n2.vsk", "/n3.vsk", "/n4.vsk", "/n5.vsk", "/n6.vsk"}));
}

TEST(WithRecent, RelativePathIsMadeAbsolute)
{
    const QString cwd = QDir::currentPath();
    // The expected path is built from the working folder, since that depends on where the tests
    // are run.
    EXPECT_EQ(with_recent({}, "notes.vsk"), QStringList {cwd + "/notes.vsk"});
    EXPECT_EQ(with_recent({cwd + "/notes.vsk"}, "./sub/../notes.vsk"), QStringList {cwd + "/notes.vsk"});
}
