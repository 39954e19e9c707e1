/*
 * Checks how notebook text and raw bytes turn into tab and category records. Each test feeds a
 * literal through parse, or bytes through parse_notebook_bytes, and compares the result with
 * records built by tab and cat. The input ends up as one of three things: a JSON document, text
 * split at tab markers, or a single plain tab, which expect_plain checks. The byte reader is also
 * held against decode_user_text followed by parse_notebook, so the two paths have to agree. The
 * tests share no state and can run in any order.
 */
#include "core/categories.h"
#include "core/notebook_format.h"
#include "core/text.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace voskel;

namespace {

// An absent cursor or category is nullopt, which is not equal to an empty string, so a test can
// tell "no cursor" from "an empty cursor".
TabRecord tab(const QString& name, const QString& content, std::optional<QString> cursor = std::nullopt,
              std::optional<QString> category = std::nullopt)
{
    return {name, content, std::move(cursor), std::move(category)};
}

CategoryRecord cat(const QString& name, const QString& color, bool collapsed = false)
{
    return {name, color, collapsed};
}

// The default path has the stem "book", so a document that is wrongly refused shows up as one tab
// named "book" holding the raw JSON.
ParsedNotebook parse(const QString& text, const QString& path = QStringLiteral("/n/book.vsk"))
{
    return parse_notebook(text, path);
}

// What a file that is not a notebook document and has no markers opens as.
void expect_plain(const ParsedNotebook& nb, const QString& name, const QString& text)
{
    // The size has to be asserted before tabs[0] is read. A fatal assertion returns from this
    // helper alone, which is why it must return void; the calling test carries on.
    ASSERT_EQ(nb.tabs.size(), 1u);
    EXPECT_EQ(nb.tabs[0], tab(name, text));
    EXPECT_TRUE(nb.categories.empty());
}

}  // namespace

TEST(ReadNotebook, TakesTabsAndCategoriesFromTheDocument)
{
    // In a raw literal the \n stays as two characters, so it is the JSON parser that turns it into
    // a line break. That is why the expected content below has real line breaks.
    const QString doc = QStringLiteral(R"({
  "format": "Voskel",
  "version": 2,
  "active": 1,
  "categories": [{"name": "Work", "color": "blue", "collapsed": true}],
  "tabs": [
    {"name": "A", "content": "x\ny\n", "cursor": "2.1", "category": "Work"},
    {"name": "B", "content": "", "cursor": "1.0"}
  ]
})");
    const ParsedNotebook nb = parse(doc);
    EXPECT_EQ(nb.tabs, (TabRecords {tab("A", "x\ny\n", "2.1", "Work"), tab("B", "", "1.0")}));
    EXPECT_EQ(nb.categories, (CategoryRecords {cat("Work", "blue", true)}));
}

TEST(ReadNotebook, AcceptsTheLegacyIdAndIgnoresVersionAndActive)
{
    // Active is 5 with one tab, null, or negative, and version is a number or text. None of these
    // may make the reader refuse the document or change its tabs.
    for (const char* extra : {R"("version": 7, "active": 5)", R"("version": "x", "active": null)", R"("active": -1)"}) {
        for (const char* id : {"Voskel", "Quillmoth"}) {
            const QString doc =
                QStringLiteral(R"({"format": "%1", %2, "tabs": [{"name": "T", "content": "c"}]})").arg(id, extra);
            const ParsedNotebook nb = parse(doc);
            EXPECT_EQ(nb.tabs, TabRecords {tab("T", "c")}) << doc.toStdString();
        }
    }
}

// Anything that is not a notebook document, and has no tab markers, opens
// as one tab holding the raw text, named after the file.
TEST(ReadNotebook, NonDocumentsFallThroughToOnePlainTab)
{
    // The format must match exactly: other case, a trailing space, a number or no format at all
    // are refused. The tabs must be a list with at least one object in it, so an empty list or one
    // of loose values does not count either. Text after the closing brace, a cut-off document and
    // a leading U+FEFF character also lead to the plain tab.
    const std::vector<QString> texts = {
        R"({"format": "Voskel", "tabs": []})",
        R"({"format": "Voskel", "tabs": [1, "x", null, [], true]})",
        R"({"format": "voskel", "tabs": [{"name": "A"}]})",
        R"({"format": "Voskel ", "tabs": [{"name": "A"}]})",
        R"({"format": 2, "tabs": [{"name": "A"}]})",
        R"({"tabs": [{"name": "A"}]})",
        R"({"format": "Voskel", "tabs": {"name": "A"}})",
        R"({"format": "Voskel"})",
        R"([{"format": "Voskel", "tabs": [{"name": "A"}]}])",
        R"("Voskel")",
        R"({"format": "Voskel", "tabs": [{"name": "A"}]})"
        "\nextra",
        R"({"format": "Voskel", "tabs": [{"name": "A", "content": "x"})",
        QString(QChar(0xfeff)) + R"({"format": "Voskel", "tabs": [{"name": "A"}]})",
        "",
        "todo one\ntodo two\ntodo three",
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The text must come back unchanged, including the rows that are nearly valid JSON, so
        // that opening a damaged file loses nothing.
        expect_plain(parse(text, "/home/u/todo.txt"), "todo", text);
    }
}

// A JSON document followed by a NUL and junk is damaged, not a notebook. The
// JSON library stops at a NUL byte as if the input ended there.
TEST(ReadNotebook, ADocumentFollowedByANulByteIsDamaged)
{
    // The NUL is appended as a single char because a QByteArray made from a plain C string ends at
    // its first NUL, and the junk would be lost.
    const QByteArray bytes = QByteArray(R"({"format": "Voskel", "tabs": [{"name": "A"}]})") + '\0' + "junk";
    const QString text = decode_user_text(bytes);
    // Both entry points are checked, since the text reader and the byte reader must each notice
    // what follows the NUL.
    expect_plain(parse(text, "/x/d.vsk"), "d", text);
    expect_plain(parse_notebook_bytes(bytes, "/x/d.vsk"), "d", text);
}

TEST(ReadNotebook, EscapedLoneSurrogateStillReadsAsANotebook)
{
    // Other JSON writers escape a lone surrogate; the strict parser used to
    // refuse the whole document, which then opened as one tab of raw JSON.
    const QByteArray bytes = R"({"format": "Voskel", "categories": [{"name": "W\udc01"}],
      "tabs": [{"name": "x\ud83d", "content": "a\ud83d\ude00b\ud83d", "category": "W\udc01"}, {"name": "two"}]})";
    const QString fffd(QChar(0xFFFD));
    const TabRecords expected {tab("x" + fffd,
                                   QString::fromUtf8("a\xF0\x9F\x98\x80"
                                                     "b") +
                                       fffd,
                                   {}, "W" + fffd),
                               tab("two", "")};
    for (const ParsedNotebook& nb : {parse_notebook_bytes(bytes, "/x/n.vsk"), parse(decode_user_text(bytes))}) {
        EXPECT_EQ(nb.tabs, expected);
        // The name is repaired the same way in the category list and in the tab, so the two still
        // match and no second category is added. With no colour given, it gets teal.
        EXPECT_EQ(nb.categories, (CategoryRecords {cat("W" + fffd, "teal")}));
    }
}

TEST(ReadNotebook, PlainTabNameComesFromTheFileStem)
{
    struct Row {
        QString path, name;
    };
    // Only the last suffix is dropped, so "archive.tar.gz" gives "archive.tar". A leading dot
    // belongs to the name and does not start a suffix. A path without a file name falls back to
    // "Note1".
    const std::vector<Row> rows = {
        {"/home/u/todo.txt", "todo"}, {"/home/u/archive.tar.gz", "archive.tar"},
        {"/home/u/.notes", ".notes"}, {"/home/u/.notes.md", ".notes"},
        {"/home/u/README", "README"}, {"", "Note1"},
        {"/home/u/", "Note1"},
    };
    for (const Row& r : rows)
        expect_plain(parse("just text\n", r.path), r.name, "just text\n");
}

TEST(ReadNotebook, TabElementsAreNumberedWithSkippedOnesCounted)
{
    // Default names use the position in the JSON list, counted from 1. The 7 takes position 1 and
    // "text" takes 3, so the nameless tabs are Note2 and Note4. An empty name counts as no name,
    // and equal names are both kept.
    const QString doc = QStringLiteral(R"({"format": "Voskel", "tabs": [
        7,
        {"content": "second"},
        "text",
        {"name": "", "content": ""},
        {"name": "Same"},
        {"name": "Same", "content": "again"}
    ]})");
    EXPECT_EQ(parse(doc).tabs,
              (TabRecords {tab("Note2", "second"), tab("Note4", ""), tab("Same", ""), tab("Same", "again")}));
}

TEST(ReadNotebook, ValuesOfTheWrongKindCountAsAbsent)
{
    // Empty text is not treated alike everywhere: an empty category counts as absent, but an empty
    // cursor is kept as an empty string. A cursor that makes no sense, such as "junk", is passed
    // on unchecked, and a tab's category keeps its surrounding spaces.
    const QString doc = QStringLiteral(R"({"format": "Voskel", "tabs": [
        {"name": 5, "content": ["x"], "cursor": 3, "category": {"a": 1}},
        {"name": true, "content": null, "cursor": null, "category": ""},
        {"name": "ok", "content": 1.5, "cursor": "", "category": false},
        {"name": "ünï 😀", "content": "\u0000\t\"\\", "cursor": "junk", "category": "  Spaced  "}
    ]})");
    EXPECT_EQ(parse(doc).tabs,
              (TabRecords {
                  tab("Note1", ""),
                  tab("Note2", ""),
                  tab("ok", "", ""),
                  tab("ünï 😀", QString(QChar(0)) + "\t\"\\", "junk", "  Spaced  "),
              }));
}

TEST(ReadNotebook, DeclaredCategoriesAreCheckedAndDeduplicated)
{
    // The first use of a name wins, so the pink Work is dropped. " Home " is trimmed before the
    // comparison, which makes the green Home a duplicate. Blank, missing or non-text names are
    // skipped. An unknown colour becomes teal whatever the position, and "Teal" does not make an
    // exception. Collapsed goes by truthiness: 1 and "yes" are true, 0 and an empty list are
    // false.
    const QString doc = QStringLiteral(R"({"format": "Voskel",
      "categories": [
        {"name": "Work", "color": "amber"},
        {"name": "Work", "color": "pink", "collapsed": true},
        {"name": " Home ", "color": "red", "collapsed": 1},
        {"name": "Home", "color": "green"},
        {"name": "   ", "color": "blue"},
        {"color": "blue"},
        {"name": 4, "color": "blue"},
        "Loose",
        null,
        {"name": "Misc", "color": 3, "collapsed": "yes"},
        {"name": "Off", "color": "Teal", "collapsed": []},
        {"name": "Zero", "collapsed": 0}
      ],
      "tabs": [{"name": "A", "category": "Home"}]})");
    EXPECT_EQ(parse(doc).categories,
              (CategoryRecords {
                  cat("Work", "amber"),
                  cat("Home", "teal", true),
                  cat("Misc", "teal", true),
                  cat("Off", "teal"),
                  cat("Zero", "teal"),
              }));
}

TEST(ReadNotebook, UndeclaredCategoriesAreColouredByPosition)
{
    // X is appended at index 2 and gets purple, the third colour, and Y at index 3 gets blue. The
    // declared entries count towards the position even though both are grey. The second X and the
    // declared D1 add nothing.
    const QString doc = QStringLiteral(R"({"format": "Voskel",
      "categories": [{"name": "D1", "color": "grey"}, {"name": "D2", "color": "grey"}],
      "tabs": [{"name": "a", "category": "X"}, {"name": "b", "category": "D1"}, {"name": "c", "category": "Y"},
               {"name": "d", "category": "X"}]})");
    EXPECT_EQ(parse(doc).categories,
              (CategoryRecords {cat("D1", "grey"), cat("D2", "grey"), cat("X", "purple"), cat("Y", "blue")}));

    // Positions wrap round the eight colours; a categories member that is
    // not a list counts as absent.
    QString tabs;
    // Builds ten tabs with the categories C0 to C9, with a comma before each one but the first.
    for (int i = 0; i < 10; ++i)
        tabs += QStringLiteral(R"(%1{"name": "t", "category": "C%2"})").arg(i ? "," : "").arg(i);
    // The object given for categories has a name, so a reader that took it for an entry would add
    // Z and shift the colours.
    const ParsedNotebook nb =
        parse(QStringLiteral(R"({"format": "Voskel", "categories": {"name": "Z"}, "tabs": [%1]})").arg(tabs));
    ASSERT_EQ(nb.categories.size(), 10u);
    // Index 8 starts over at teal and index 9 is amber, because 8 % 8 = 0 and 9 % 8 = 1.
    const char* order[] = {"teal", "amber", "purple", "blue", "coral", "green", "pink", "grey", "teal", "amber"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(nb.categories[std::size_t(i)], cat(QStringLiteral("C%1").arg(i), order[i]));
}

TEST(CompleteCategories, AppendsEachMissingNameOnceColouredByPosition)
{
    // The category model completes its list by the same rule as the reader.
    const CategoryRecords list {cat("Work", "grey", true)};
    // The empty name is skipped, and Work keeps its grey and its collapsed state. Home lands at
    // index 1 and gets amber, Trips at index 2 and gets purple.
    EXPECT_EQ(complete_categories(list, {"", "Home", "Work", "Home", "Trips"}),
              (CategoryRecords {cat("Work", "grey", true), cat("Home", "amber"), cat("Trips", "purple")}));
    EXPECT_EQ(complete_categories(list, {}), list);
    EXPECT_EQ(complete_categories({}, {"a", "b"}), (CategoryRecords {cat("a", "teal"), cat("b", "amber")}));
}

TEST(ReadNotebook, MarkdownWithMarkersIsReadBeforePlainText)
{
    // The part after the bar is the category. Blank lines around a tab's text are dropped, so
    // "\n\nx\n\n" gives "x", and a marker at the end of the text still makes a tab, with empty
    // content.
    const QString text = QStringLiteral(
        "<!-- voskel:tab A | Work -->\n\nx\n\n<!-- voskel:tab B -->\n\ny\n<!-- voskel:tab C | Home -->\n");
    const ParsedNotebook nb = parse(text, "/x/notes.md");
    EXPECT_EQ(nb.tabs, (TabRecords {tab("A", "x", {}, "Work"), tab("B", "y"), tab("C", "", {}, "Home")}));
    EXPECT_EQ(nb.categories, (CategoryRecords {cat("Work", "teal"), cat("Home", "amber")}));
}

TEST(ReadNotebookBytes, BinaryAndEmptyFilesOpenAsOnePlainTab)
{
    // The explicit length keeps the embedded NULs, where a conversion from a plain literal would
    // stop. The literal is split after \x7f because E is a hex digit.
    const QByteArray binary("\x7f"
                            "ELF\x02\x01\x01\0\0\0\xff\xfe\r\n\x80",
                            16);
    const ParsedNotebook nb = parse_notebook_bytes(binary, "/bin/tool");
    expect_plain(nb, "tool", decode_user_text(binary));
    EXPECT_TRUE(nb.tabs[0].content.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(nb.tabs[0].content.contains(QChar(0)));

    expect_plain(parse_notebook_bytes({}, "/x/empty.vsk"), "empty", "");
}

TEST(ReadNotebookBytes, TruncatedDocumentsOpenAsTheirText)
{
    // The longest cut loses just the final byte, and even that must damage the document. If the
    // writer ended its output with a newline, that cut would leave valid JSON and this test would
    // fail.
    const QByteArray full = notebook_document({tab("A", "alpha"), tab("B", "beta", "1.0", "C")}, {cat("C", "pink")}, 0);
    for (qsizetype cut : {qsizetype(1), full.size() / 3, full.size() / 2, full.size() - 1}) {
        const QByteArray part = full.left(cut);
        expect_plain(parse_notebook_bytes(part, "/x/cut.vsk"), "cut", QString::fromUtf8(part));
    }
}

// The byte reader takes a shortcut for clean UTF-8; it must never disagree
// with decoding first and parsing the text.
TEST(ReadNotebookBytes, AgreesWithParsingTheDecodedText)
{
    const QByteArray doc = R"({"format": "Voskel", "categories": [{"name": "K", "color": "coral"}], )"
                           R"("tabs": [{"name": "A", "content": "x\ry\r\nz", "category": "K"}, {"name": "B"}]})";
    QByteArray crlf = doc;
    // The pattern occurs only between JSON members and never inside a string value, so the new
    // line breaks are mere whitespace to the parser and the content stays the same.
    crlf.replace(", ", ",\r\n ");
    QByteArray cr = doc;
    cr.replace(", ", ",\r ");
    // Rows 4 and 6 are used by index below, so new rows belong at the end.
    const std::vector<QByteArray> rows = {
        doc,
        crlf,
        cr,
        "\xEF\xBB\xBF" + doc,
        QByteArray(R"({"format": "Voskel", "tabs": [{"name": "bad)") + "\xFF\xC3" + R"(", "content": "ok"}]})",
        QByteArray(R"({"format": "Voskel", "tabs": [{"name": "ok"}]})") + "\xFF",
        QByteArray(R"({"format": "Voskel", "tabs": [{"name": "A", "content": ")") + "a\rb\r\nc" + "\"}]}",
        R"({"format": "Voskel", "tabs": [{"name": "lit", "content": "\ufffd"}]})",
        "<!-- voskel:tab One -->\r\rtext\r\n<!-- voskel:tab Two | Cat -->\rmore\r",
        "<!-- voskel:tab \xFF -->\nx\n<!-- voskel:tab \xC3\xA9 -->\n",
        "plain\rtext\r\nwith CR",
        "bad \xE2\x82 tail \xE2\x82",
        "\xEF\xBB\xBF\r\n",
        QByteArray("\0\0\0", 3),
        "",
        "\r",
    };
    for (const QByteArray& bytes : rows) {
        // Hex, because several rows are not valid UTF-8 or hold control characters.
        SCOPED_TRACE(bytes.toHex().toStdString());
        const ParsedNotebook fast = parse_notebook_bytes(bytes, "/x/f.vsk");
        const ParsedNotebook slow = parse_notebook(decode_user_text(bytes), "/x/f.vsk");
        EXPECT_EQ(fast.tabs, slow.tabs);
        EXPECT_EQ(fast.categories, slow.categories);
    }
    // And the rows that are documents really were read as documents.
    EXPECT_EQ(parse_notebook_bytes(cr, "/x/f.vsk").tabs[0], tab("A", "x\ry\r\nz", {}, "K"));
    // FF can never start a character, and C3 needs a continuation byte that the closing quote is
    // not. Each becomes one U+FFFD and the quote survives to end the string.
    EXPECT_EQ(parse_notebook_bytes(rows[4], "/x/f.vsk").tabs[0],
              tab(QStringLiteral("bad") + QChar::ReplacementCharacter + QChar::ReplacementCharacter, "ok"));
    // A raw CR inside a JSON string becomes a raw LF, which JSON refuses.
    EXPECT_EQ(parse_notebook_bytes(rows[6], "/x/f.vsk").tabs[0].name, "f");
}
