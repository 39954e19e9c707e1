/*
 * Pins down how tabs become Markdown and come back. Marker lines are recognised and their labels
 * read first, then whole texts are split into tabs, then tabs are written and read again, with
 * what the trip loses spelled out as expected results. A separate group covers text without
 * markers, which split_markdown_by_headings divides at its headings instead. Most tests are tables
 * whose rows carry a description that is printed on failure.
 */
#include "core/markdown.h"
#include "core/notebook_format.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace voskel;

namespace {

// The cursor stays empty because Markdown has no place for it; a tab with one could not equal the
// tab read back.
TabRecord tab(const QString& name, const QString& content, std::optional<QString> category = std::nullopt)
{
    return {name, content, std::nullopt, std::move(category)};
}

}  // namespace

TEST(MarkdownMarkers, MarkerLinesBeginInTheFirstColumn)
{
    // The opening and closing marks may share a single space, so the shortest marker has an empty
    // label. White space after the closing mark is allowed, including U+3000, but none before the
    // opening one.
    const std::vector<std::pair<QString, bool>> rows = {
        {"<!-- voskel:tab A -->", true},
        {"<!-- voskel:tab A -->   \t", true},
        {"<!-- voskel:tab A -->" + QString(QChar(0x3000)), true},
        {"<!-- voskel:tab -->", true},
        {"<!-- voskel:tab  -->", true},
        {"<!-- voskel:tab Home | Garden -->", true},
        {" <!-- voskel:tab A -->", false},
        {"\t<!-- voskel:tab A -->", false},
        {"<!-- voskel:tab-->", false},
        {"<!-- voskel:tab ", false},
        {"<!--voskel:tab A -->", false},
        {"<!-- voskel:tab A-->", false},
        {"<!-- voskel:tab A --> x", false},
        {"<!-- Voskel:tab A -->", false},
        {"", false},
    };
    for (const auto& [line, marker] : rows)
        EXPECT_EQ(is_marker(line), marker) << line.toStdString();
}

TEST(MarkdownMarkers, LabelIsTheTrimmedTextBetweenTheMarks)
{
    // Only the ends are trimmed; bars stay in the label, since splitting off the category is a
    // later step.
    EXPECT_EQ(marker_name(u"<!-- voskel:tab  A b \t -->  "), "A b");
    EXPECT_EQ(marker_name(u"<!-- voskel:tab -->"), "");
    EXPECT_EQ(marker_name(u"<!-- voskel:tab    -->"), "");
    EXPECT_EQ(marker_name(u"<!-- voskel:tab Home | Garden | Tools -->"), "Home | Garden | Tools");
}

TEST(MarkdownRead, TextWithoutMarkerLinesGivesNothing)
{
    // Nothing is a different answer from an empty list of tabs: it tells the caller that the text
    // has no marker in the first column.
    for (const QString& text :
         {QString(), QStringLiteral("# Title\n\ntext\n"), QStringLiteral("  <!-- voskel:tab A -->\nx"),
          QStringLiteral("see <!-- voskel:tab A --> inline")})
        EXPECT_FALSE(tabs_from_markdown(text).has_value()) << text.toStdString();
}

TEST(MarkdownRead, SectionsBecomeTabs)
{
    struct Row {
        const char* what;
        QString text;
        TabRecords tabs;
    };
    // An empty label is named by its place among the tabs: Note2 after an intro, Note1 when the
    // blank intro was dropped. A label is trimmed first and then cut at its first " | ", so "Name
    // | \t" shrinks to "Name |", which has no separator left. The literal with \x1c is broken
    // before the d because a hex escape would take that letter as another digit.
    const std::vector<Row> rows = {
        {"intro with ink, then an empty label counts the intro",
         "Preface\n\n<!-- voskel:tab -->\nbody\n",
         {tab("Intro", "Preface"), tab("Note2", "body")}},
        {"blank intro is dropped; first empty label is Note1",
         "\n   \n\t\n" + QString(QChar(0x3000)) + "\n<!-- voskel:tab -->\nbody",
         {tab("Note1", "body")}},
        {"label with two separators: category keeps the rest",
         "<!-- voskel:tab Home | Garden | Tools -->\n\nx\n",
         {tab("Home", "x", "Garden | Tools")}},
        {"two markers in a row", "<!-- voskel:tab A -->\n<!-- voskel:tab B -->\n\ny\n", {tab("A", ""), tab("B", "y")}},
        {"line breaks at both ends go, spaces stay",
         "<!-- voskel:tab A -->\n\n\n  x  \n\n y\n\n\n",
         {tab("A", "  x  \n\n y")}},
        {"marker with trailing spaces counts, an indented one is text",
         "<!-- voskel:tab A -->  \nx\n <!-- voskel:tab B -->\ny",
         {tab("A", "x\n <!-- voskel:tab B -->\ny")}},
        {"every line boundary comes back as LF",
         "<!-- voskel:tab A -->\r\na\rb\fc\x1c"
         "d" +
             QString(QChar(0x2028)) + "e\r\n",
         {tab("A", "a\nb\nc\nd\ne")}},
        {"separator with nothing after it after trimming", "<!-- voskel:tab Name | \t -->\nx", {tab("Name |", "x")}},
        {"shared-space marker with spaces inside the name part",
         "<!-- voskel:tab  Spaced  |  Cat  -->\nx",
         {tab("Spaced", "x", "Cat")}},
    };
    for (const Row& r : rows) {
        const auto got = tabs_from_markdown(r.text);
        ASSERT_TRUE(got.has_value()) << r.what;
        EXPECT_EQ(*got, r.tabs) << r.what;
    }
}

TEST(MarkdownWrite, SingleUncategorisedTabIsWrittenAsItsText)
{
    EXPECT_EQ(markdown_from_tabs({tab("A", "x\n\n")}), "x\n\n");
    // A category that is present but empty counts as none, so no marker is written.
    EXPECT_EQ(markdown_from_tabs({tab("A", "x", QString())}), "x");
    // With a category a marker is written, so the category survives.
    const QString one = markdown_from_tabs({tab("A", "x\n", "W")});
    EXPECT_EQ(one, "<!-- voskel:tab A | W -->\n\nx\n");
    // The line feed that ends the section is not part of the content, so "x\n" comes back as "x".
    EXPECT_EQ(tabs_from_markdown(one), TabRecords {tab("A", "x", "W")});
}

TEST(MarkdownWrite, TwoTabsGiveTheDocumentedLines)
{
    // A section ends in one line feed and another joins it to the next, which leaves a blank line
    // before the second marker.
    EXPECT_EQ(markdown_from_tabs({tab("A", "x\n"), tab("B", "y", "W")}),
              "<!-- voskel:tab A -->\n\nx\n\n<!-- voskel:tab B | W -->\n\ny\n");
}

TEST(MarkdownRoundTrip, KeepsTabsExceptForTheKnownLosses)
{
    // With more than one tab each gets a marker, even without a category. No text here ends in a
    // line feed and no name holds " | ", so nothing is lost, and the repeated name "A" stays as it
    // is.
    const TabRecords plain = {tab("A", "first\n  indented\n\nlast"), tab("B", ""), tab("Ünï 😀", "x", "Cät"),
                              tab("A", "dup name", "Cät")};
    EXPECT_EQ(tabs_from_markdown(markdown_from_tabs(plain)), plain);

    struct Row {
        const char* what;
        TabRecords in, out;
    };
    // Each `out` is what the written text really says. The name "a | b" is written as the label "a
    // | b", the same as a tab "a" in category "b", so it is read as that.
    const std::vector<Row> rows = {
        {"separator inside a name splits it", {tab("a | b", "x"), tab("c", "y")}, {tab("a", "x", "b"), tab("c", "y")}},
        {"white space round names and categories is lost",
         {tab("  a ", "x", " k "), tab("\tb", "y")},
         {tab("a", "x", "k"), tab("b", "y")}},
        {"line breaks at the ends of a text are lost",
         {tab("a", "\n\nx\n\n"), tab("b", "\n")},
         {tab("a", "x"), tab("b", "")}},
        {"a marker line inside a text starts a tab",
         {tab("a", "x\n<!-- voskel:tab Inner -->\ny"), tab("b", "z")},
         {tab("a", "x"), tab("Inner", "y"), tab("b", "z")}},
        {"other line boundaries come back as LF",
         {tab("a", "p\fq\r\ns"), tab("b", "t")},
         {tab("a", "p\nq\ns"), tab("b", "t")}},
        // The label "Notes | | Work" cannot say where the name ends.
        {"a categorised name ending in ' |' is cut at that bar",
         {tab("Notes |", "x", "Work"), tab("b", "y")},
         {tab("Notes", "x", "| Work"), tab("b", "y")}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(tabs_from_markdown(markdown_from_tabs(r.in)), r.out) << r.what;

    // One uncategorised tab has no marker, so it reopens named after the file.
    const ParsedNotebook reopened = parse_notebook(markdown_from_tabs({tab("Kept?", "body\n")}), "/x/notes.md");
    // Without a marker the whole text is the content, so its final line feed survives, unlike in a
    // marked section.
    EXPECT_EQ(reopened.tabs, TabRecords {tab("notes", "body\n")});
}

TEST(MarkdownHeadings, WorkedExampleSplitsAtLevelOneOutsideFences)
{
    const QString text =
        QStringLiteral("Some words\n\n# Alpha\ntext a\n## Sub\n```\n# not a heading\n```\n# Beta\ntext b");
    // The text before the first heading takes the name passed in. The level 2 heading and the
    // fenced line stay in Alpha's content because the split is at level 1.
    EXPECT_EQ(split_markdown_by_headings(text, "notes"),
              (TabRecords {tab("notes", "Some words"), tab("Alpha", "text a\n## Sub\n```\n# not a heading\n```"),
                           tab("Beta", "text b")}));
}

TEST(MarkdownHeadings, SplitCases)
{
    struct Row {
        const char* what;
        QString text;
        TabRecords out;
    };
    // The split is at the highest level found outside fences, and its heading lines become names
    // and leave the content. A lone hash sets level 1 but starts no tab, so "## B" after it stays
    // text. Hashes with only spaces after them do split, and each such tab gets the same fallback
    // name without counting up. Without a heading the text is kept to the byte, but once a level
    // is found the blank lines at the ends go.
    const std::vector<Row> rows = {
        {"no heading: whole text unchanged", "\nplain\r\ntext\n\n", {tab("Note1", "\nplain\r\ntext\n\n")}},
        {"empty text", "", {tab("Note1", "")}},
        {"only levels 2 and 3: split at level 2",
         "## A\na\n### A1\nb\n## B\nc",
         {tab("A", "a\n### A1\nb"), tab("B", "c")}},
        {"seven hashes and a hash before a letter are no headings",
         "####### x\n#tag\nbody",
         {tab("Note1", "####### x\n#tag\nbody")}},
        {"a tab after the hashes is no heading", "#\tx\nbody", {tab("Note1", "#\tx\nbody")}},
        {"lone hash: level 1 without a split point", "\n\n#\ntext\n\n", {tab("Note1", "#\ntext")}},
        {"lone hash outranks deeper headings", "#\n## B\nb", {tab("Note1", "#\n## B\nb")}},
        {"hashes and a space alone: fallback name",
         "# \nbody\n#   \nmore",
         {tab("Note1", "body"), tab("Note1", "more")}},
        {"closing hashes stay in the name; duplicates stay",
         "# T ##\nx\n#  T ##  \ny",
         {tab("T ##", "x"), tab("T ##", "y")}},
        {"blank text before the first heading is dropped", "  \n\n# A\n", {tab("A", "")}},
        {"a heading inside a fence does not set the level",
         "```\n# hidden\n```\n## Shown\nx",
         {tab("Note1", "```\n# hidden\n```"), tab("Shown", "x")}},
        {"indented fences count", "# A\n   ```py\n# in\n  ```\n# B", {tab("A", "   ```py\n# in\n  ```"), tab("B", "")}},
        {"an unclosed fence hides every later heading", "# A\n```\n# B\n# C", {tab("A", "```\n# B\n# C")}},
        {"every line boundary splits lines", "# A\fa\r# B\u2028b", {tab("A", "a"), tab("B", "b")}},
    };
    // No name is passed, so the fallback in these rows is the default, Note1.
    for (const Row& r : rows)
        EXPECT_EQ(split_markdown_by_headings(r.text), r.out) << r.what;
}
