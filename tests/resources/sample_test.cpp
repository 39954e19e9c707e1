// The shipped welcome notebook must open as the notebook it was written to be,
// and be stored in the very layout the program writes, so that a user who
// saves it unchanged sees no difference on disk.

#include "core/constants.h"
#include "core/notebook_format.h"
#include "support/dirs.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace voskel;

namespace {

QByteArray read_resource(const char* name)
{
    QFile f(voskel::testing::source_dir() + QStringLiteral("/resources/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
    return f.readAll();
}

}  // namespace

TEST(SampleNotebook, OpensAsTabsWithTwoCategories)
{
    const ParsedNotebook nb = parse_notebook_bytes(read_resource("sample.vsk"), QStringLiteral("sample.vsk"));
    ASSERT_GE(nb.tabs.size(), 5u);
    EXPECT_LE(nb.tabs.size(), 7u);
    ASSERT_EQ(nb.categories.size(), 2u);
    EXPECT_EQ(nb.categories[0], (CategoryRecord {QStringLiteral("Getting started"), QStringLiteral("teal"), false}));
    EXPECT_EQ(nb.categories[1], (CategoryRecord {QStringLiteral("Ideas"), QStringLiteral("amber"), false}));
    for (const TabRecord& tab : nb.tabs) {
        SCOPED_TRACE(qPrintable(tab.name));
        EXPECT_FALSE(tab.content.isEmpty());
        EXPECT_EQ(tab.cursor, QStringLiteral("1.0"));
        ASSERT_TRUE(tab.category.has_value());
    }
}

TEST(SampleNotebook, IsStoredInTheWrittenLayout)
{
    const QByteArray bytes = read_resource("sample.vsk");
    const ParsedNotebook nb = parse_notebook_bytes(bytes, QStringLiteral("sample.vsk"));
    EXPECT_EQ(notebook_document(nb.tabs, nb.categories, 0), bytes);
}
