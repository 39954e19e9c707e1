// The categories of a closed notebook read from its bytes, and which files
// the reader refuses before any thread reads them.

#include "library/notebook_categories.h"

#include "support/files.h"
#include "support/qstring_print.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace voskel {
namespace {

using State = CategoryLookup::State;

TEST(ParseNotebookCategories, ListThenNamesTabsUseWithCounts)
{
    const auto parsed = parse_notebook_categories(R"({
      "categories": [{"name": "Todo", "color": "blue"}, {"name": "Todo", "color": "pink"}, 7,
                     {"name": ""}, {"name": "Plain"}, {"name": "Odd", "color": "magenta"}],
      "tabs": [{"category": "Todo"}, {"category": "Stray"}, {"category": "Todo"}, {"name": "loose"}, 3,
               {"category": 5}]})");
    ASSERT_TRUE(parsed);
    // Repeated and empty names and items that are no objects are dropped; a
    // missing or unknown colour is teal; names only tabs use are appended,
    // coloured by their position.
    const CategoryRecords expected = {
        {QStringLiteral("Todo"), QStringLiteral("blue"), false},
        {QStringLiteral("Plain"), QStringLiteral("teal"), false},
        {QStringLiteral("Odd"), QStringLiteral("teal"), false},
        {QStringLiteral("Stray"), QStringLiteral("blue"), false},
    };
    EXPECT_EQ(parsed->categories, expected);
    const QHash<QString, int> counts = {{QStringLiteral("Todo"), 2}, {QStringLiteral("Stray"), 1}};
    EXPECT_EQ(parsed->counts, counts);
}

TEST(ParseNotebookCategories, WhatIsNoObjectIsNothingAndWrongTypesAreEmpty)
{
    const struct {
        const char* label;
        QByteArray bytes;
        bool parses;
    } cases[] = {
        {"damaged JSON", "{ not json", false},
        {"a list", "[1, 2]", false},
        {"empty", "", false},
        {"members of the wrong type", R"({"categories": 5, "tabs": "x"})", true},
        {"no members", "{}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto parsed = parse_notebook_categories(c.bytes);
        ASSERT_EQ(parsed.has_value(), c.parses);
        if (parsed) {
            EXPECT_EQ(*parsed, NotebookCategories {});
        }
    }
}

TEST(ParseNotebookCategories, UndecodableBytesBecomeReplacementCharacters)
{
    const auto parsed = parse_notebook_categories("{\"categories\": [{\"name\": \"A\xff\"}], \"tabs\": []}");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->categories.size(), 1u);
    EXPECT_EQ(parsed->categories[0].name, QStringLiteral("A") + QChar(0xFFFD));
}

TEST(NotebookCategoryReader, RefusesWhatItsLimitsRefuseWithoutReading)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.vsk"));
    testing::put(path, R"({"categories": [{"name": "Hidden"}], "tabs": []})");
    qint64 asked = -1;
    CategoryReadLimits refuse_all;
    refuse_all.reads = [&](qint64 size) {
        asked = size;
        return false;
    };
    NotebookCategoryReader reader([&] { return refuse_all; });

    const CategoryLookup lookup = reader.read(path);
    EXPECT_EQ(lookup.state, State::TooBig);
    EXPECT_EQ(lookup.size, asked);
    EXPECT_EQ(asked, QFileInfo(path).size());
    EXPECT_FALSE(reader.reading());
    EXPECT_EQ(reader.parses(), 0);
    // A folder or a missing file has nothing to show and is not asked about.
    asked = -1;
    EXPECT_EQ(reader.read(dir.path()), CategoryLookup {});
    EXPECT_EQ(reader.read(dir.filePath(QStringLiteral("gone.vsk"))), CategoryLookup {});
    EXPECT_EQ(asked, -1);
}

}  // namespace
}  // namespace voskel
