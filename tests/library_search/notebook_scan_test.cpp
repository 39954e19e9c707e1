// The search's streaming readers see the tabs that opening the file gives
// (the program's own reader is the judge), whatever the chunks they are fed
// in; and matches are found through escapes and across blocks.

#include "core/notebook_format.h"
#include "library_search/hit_collector.h"
#include "library_search/notebook_scan.h"

#include "support/files.h"
#include "support/qstring_print.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QStringDecoder>

namespace voskel {
namespace {

// Feeds notebook bytes to the streaming scan in chunks of chosen sizes and checks what reaches the
// sink. The table tests join the blocks of each tab and compare the result with what
// parse_notebook_bytes makes of the same bytes, so the samples need no expected tabs. Other tests
// use small sinks of their own to look at where blocks are cut, or call hand_on_lines directly.
// The last ones put a HitCollector in the sink's place and flatten its hits into tab, line, column
// and length.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Keeps every tab whole, as the program would open it.
struct Recorder final : TabTextSink {
    // The text stays as UTF-8 bytes until the tab is complete, so that joined blocks are decoded
    // once and a cut between them cannot change a character.
    struct Tab {
        int index;
        QString name;
        QByteArray text;
    };
    std::vector<Tab> tabs;
    // Counted outside the tabs, so the number survives the clearing that a restart brings.
    int restarts = 0;
    int blocks = 0;

    // A scan may have handed on tabs before it finds that the bytes must be read another way.
    // Whatever came before a restart no longer counts, so it is dropped here.
    void restart() override
    {
        tabs.clear();
        ++restarts;
    }
    // The name is left empty because it comes only with end_tab: in the JSON a name may stand
    // after the content, or be given a second time.
    void begin_tab(int index) override { tabs.push_back({index, {}, {}}); }
    // Adds to the newest tab, so begin_tab must have come first; back() on an empty vector is
    // undefined.
    bool text(QByteArrayView lines) override
    {
        ++blocks;
        tabs.back().text.append(lines);
        return true;
    }
    void end_tab(const QString& name) override { tabs.back().name = name; }
};

// What the reader saw, against what the program opens.
void expect_as_opened(const QByteArray& bytes, const QString& path, qsizetype chunk)
{
    Recorder seen;
    const ScanResult result = scan_notebook_bytes(bytes, path, seen, chunk);
    // An assertion that fails leaves only this function, which must return void for that. The
    // caller's loop still goes on to the next chunk size.
    ASSERT_EQ(result.outcome, ScanOutcome::Read);
    const ParsedNotebook opened = parse_notebook_bytes(bytes, path);
    // The sizes must agree before the loop, since it uses one index for both lists.
    ASSERT_EQ(seen.tabs.size(), opened.tabs.size()) << bytes.toStdString();
    for (std::size_t i = 0; i < seen.tabs.size(); ++i) {
        EXPECT_EQ(seen.tabs[i].index, int(i));
        EXPECT_EQ(seen.tabs[i].name, opened.tabs[i].name);
        // Markdown tabs lose their last line feeds, which hold no match.
        // A byte-order mark at a text's start is a character of it, as opening keeps it.
        QStringDecoder keep_bom(QStringDecoder::Utf8,
                                QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        QString text = keep_bom.decode(seen.tabs[i].text);
        // Line feeds are dropped only where the opened text does not end in one. The "escapes"
        // sample ends in a line feed on both sides, so nothing is cut there and a lost last line
        // feed would still show.
        while (text.endsWith(u'\n') && !opened.tabs[i].content.endsWith(u'\n'))
            text.chop(1);
        EXPECT_EQ(text, opened.tabs[i].content) << "tab " << i << " chunk " << chunk;
    }
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct Sample {
    const char* name;
    QByteArray bytes;
};

class ReadsAsOpened : public ::testing::TestWithParam<Sample> {};

TEST_P(ReadsAsOpened, InChunksOfAnySize)
{
    // Chunks of one byte put a boundary inside every escape, marker and multi-byte character. The
    // largest, 1,048,576 bytes, is longer than any sample (the longest are little over 70,000), so
    // the whole file comes at once.
    for (qsizetype chunk : {1, 2, 3, 7, 64, 1 << 20})
        expect_as_opened(GetParam().bytes, QStringLiteral("/notes/todo.vsk"), chunk);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadsAsOpened,
    ::testing::Values(
        Sample {"document",
                R"({"format": "Voskel", "version": 2, "active": 0, "categories": [],
                    "tabs": [{"name": "A", "content": "one\ntwo", "cursor": "1.0"},
                             {"name": "B", "content": "x"}]})"},
        Sample {"escapes", R"({"format":"Voskel","tabs":[{"name":"E","content":"q\"b\\s\/ t\tf\fb\br\rl\n"}]})"},
        Sample {"unicode_escapes_and_pairs",
                R"({"format":"Voskel","tabs":[{"name":"\u00e9","content":"\u00e9\u20ac\ud83d\ude00 \uD83D\uDE00"}]})"},
        Sample {"lone_surrogates_replaced",
                R"({"format":"Voskel","tabs":[{"content":"a\ud83d b\ude00 c\ud83d\u0041 d\ud83d\ud83d\ude00"}]})"},
        Sample {"legacy_format_members_in_any_order",
                R"({"tabs":[7, {"content":"c","name":""}, {"name":"N","content":5}], "x":[[{}]],
                    "format":"Quillmoth"})"},
        Sample {"nested_values_skipped",
                R"({"format":"Voskel","tabs":[{"name":"T","meta":{"content":"not this","name":"nor"},
                    "content":"this","n":[1,-2.5e+3,true,false,null,"\"]"]}]})"},
        // Opening keeps the last of a member given twice.
        Sample {"repeated_content_the_last_counts",
                R"({"format":"Voskel","tabs":[{"name":"A","content":"first","content":"last\nline"}]})"},
        Sample {"repeated_name_the_last_counts",
                R"({"format":"Voskel","tabs":[{"name":"A","content":"x","name":""},{"name":"B","content":"y"}]})"},
        Sample {"repeated_tabs_the_last_counts",
                R"({"format":"Voskel","tabs":[{"content":"gone"}],"tabs":[{"name":"K","content":"kept"}]})"},
        Sample {"name_starting_with_a_byte_order_mark",
                "{\"format\":\"Voskel\",\"tabs\":[{\"name\":\"\xEF\xBB\xBF"
                "A\",\"content\":\"x\"}]}"},
        // Opening refuses a number beyond a double's range: plain text.
        Sample {"number_too_big_is_plain_text", R"({"format":"Voskel","tabs":[{"content":"x"}],"v":1e400})"},
        Sample {"tiny_number_is_a_document", R"({"format":"Voskel","tabs":[{"content":"x"}],"v":-1.5e-400})"},
        Sample {"name_longer_than_kept",
                "{\"format\":\"Voskel\",\"tabs\":[{\"name\":\"" + QByteArray(70000, 'n') + "\",\"content\":\"x\"}]}"},
        Sample {"white_intro_longer_than_kept", QByteArray(70000, ' ') + "\n\t\n<!-- voskel:tab A -->\nneedle\n"},
        Sample {"raw_text_beyond_ascii", "{\"format\":\"Voskel\",\"tabs\":[{\"content\":\"gr\xC3\xBC\xC3\x9F\"}]}"},
        Sample {"wrong_format_is_plain_text", R"({"format":"Other","tabs":[{"content":"x"}]})"},
        Sample {"no_object_tab_is_plain_text", R"({"format":"Voskel","tabs":[1,2]})"},
        Sample {"damaged_json_is_plain_text", R"({"format":"Voskel","tabs":[{"content":"x"}],})"},
        Sample {"raw_control_in_string", "{\"format\":\"Voskel\",\"tabs\":[{\"content\":\"a\tb\"}]}"},
        Sample {"bad_escape", R"({"format":"Voskel","tabs":[{"content":"\x41"}]})"},
        Sample {"text_after_document", R"({"format":"Voskel","tabs":[{"content":"x"}]} y)"},
        Sample {"crlf_around_document", "{\r\n\"format\":\"Voskel\",\r\"tabs\":[{\"content\":\"x\"}]}\r\n"},
        Sample {"plain_crlf", "one\r\ntwo\rthree\r"}, Sample {"empty_file", ""},
        Sample {"markdown",
                "intro line\n\n<!-- voskel:tab First | Work -->\n\n\nbody\n  more\n\n<!-- voskel:tab  -->\n"
                "<!-- voskel:tab Last -->\r\nend"},
        Sample {"markdown_white_intro_dropped", " \n\t\n<!-- voskel:tab Only -->\nx\n"},
        Sample {"marker_opening_without_a_marker_line", "intro\n<!-- voskel:tab One | unclosed\n"}),
    [](const ::testing::TestParamInfo<Sample>& info) { return info.param.name; });

TEST(NotebookScan, DeepNestingAndNulBytesAreRefusedWithoutHarm)
{
    Recorder deep;
    // Opens 100,000 arrays and closes only a few brackets, so a reader that called itself for each
    // level would go that deep.
    const QByteArray nested = "{\"format\":\"Voskel\",\"tabs\":[{\"content\":" + QByteArray(100000, '[') + "]}]}";
    EXPECT_EQ(scan_notebook_bytes(nested, QStringLiteral("deep.vsk"), deep).outcome, ScanOutcome::Read);
    ASSERT_EQ(deep.tabs.size(), 1u);  // the raw text, as one plain tab
    // A plain tab is named after the file, without its suffix.
    EXPECT_EQ(deep.tabs[0].name, QStringLiteral("deep"));
    // The one tab must have come after this restart, because a restart clears the recorder.
    EXPECT_EQ(deep.restarts, 1);

    Recorder binary;
    // The length is given because a QByteArray made from a bare literal would stop at the first
    // NUL, after four bytes. The literal is split after \x7f because the E would otherwise be read
    // as another hex digit.
    const ScanResult result = scan_notebook_bytes(QByteArray("\x7f"
                                                             "ELF\0\0\1",
                                                             7),
                                                  QStringLiteral("b.vsk"), binary);
    EXPECT_EQ(result.outcome, ScanOutcome::NotText);
    EXPECT_FALSE(result.note.isEmpty());
    // Refused bytes must leave no tab behind in the sink.
    EXPECT_TRUE(binary.tabs.empty());
}

TEST(NotebookScan, UnreadableFileSaysWhy)
{
    QTemporaryDir dir;
    Recorder none;
    const ScanResult gone = scan_notebook_file(dir.filePath(QStringLiteral("gone.vsk")), none);
    EXPECT_EQ(gone.outcome, ScanOutcome::Unreadable);
    EXPECT_FALSE(gone.note.isEmpty());
    // A folder exists but cannot be read as a file, and it must end in the same outcome as a
    // missing one.
    const ScanResult folder = scan_notebook_file(dir.path(), none);
    EXPECT_EQ(folder.outcome, ScanOutcome::Unreadable);
}

TEST(NotebookScan, BigTabComesInBlocksOfWholeLines)
{
    QByteArray content;
    // The doubled backslash puts the two characters \n into the JSON, which become a line feed
    // only when the scan decodes them. The 200,000 lines make about 2.3 million bytes of decoded
    // text.
    for (int i = 0; i < 200000; ++i)
        content += "line " + QByteArray::number(i) + "\\n";
    const QByteArray doc = "{\"format\":\"Voskel\",\"tabs\":[{\"content\":\"" + content + "\"}]}";
    // Keeps no text, only the number of blocks and whether each one ended a line.
    struct Blocks final : TabTextSink {
        int blocks = 0;
        bool whole_lines = true;
        void restart() override {}
        void begin_tab(int) override {}
        bool text(QByteArrayView lines) override
        {
            ++blocks;
            // Once false it stays false, so one badly cut block anywhere fails the test. The
            // content itself ends in a line feed, so the rule holds for the last block too.
            whole_lines = whole_lines && lines.endsWith('\n');
            return true;
        }
        void end_tab(const QString&) override {}
    } sink;
    scan_notebook_bytes(doc, QStringLiteral("big.vsk"), sink);
    // Also makes sure the next check means something: with no blocks at all, whole_lines would
    // still be true.
    EXPECT_GT(sink.blocks, 2);
    EXPECT_TRUE(sink.whole_lines);
}

// A line longer than a block goes in parts cut between characters; stray
// continuation bytes, however many, are cut anywhere and at once.
TEST(NotebookScan, LongLinesArePartedBetweenCharacters)
{
    // Keeps each block apart instead of joining them, so that the places of the cuts can be
    // checked.
    struct Parts final : TabTextSink {
        std::vector<QByteArray> parts;
        void restart() override {}
        void begin_tab(int) override {}
        bool text(QByteArrayView lines) override
        {
            // A view owns no bytes, so they are copied before the call returns.
            parts.emplace_back(lines.toByteArray());
            return true;
        }
        void end_tab(const QString&) override {}
    };
    Parts stray;
    // Bytes of 0x80 only continue a character, and here none starts one. Stepping back to find a
    // character's start would cross the whole run, so the cut must not depend on finding it.
    QByteArray pending(LONGEST_LINE_PART + 10, char(0x80));
    ASSERT_TRUE(hand_on_lines(stray, pending, false));
    ASSERT_EQ(stray.parts.size(), 1u);
    EXPECT_EQ(stray.parts[0].size(), LONGEST_LINE_PART + 10);

    Parts euro;
    pending = QByteArray(LONGEST_LINE_PART, 'a') + "\xE2\x82";  // the euro sign's first two bytes
    ASSERT_TRUE(hand_on_lines(euro, pending, false));
    ASSERT_EQ(euro.parts.size(), 1u);
    // The part ends before the unfinished character: all the letters go out, and the two bytes
    // stay in pending, where the third can join them.
    EXPECT_EQ(euro.parts[0].size(), LONGEST_LINE_PART);
    EXPECT_EQ(pending, QByteArray("\xE2\x82"));
}

// Matches as the results list them: line and column in the opened tab.
struct Found {
    int tab;
    qsizetype line;
    // Counted in UTF-16 units as in a QString, so a character outside the basic plane takes two.
    qsizetype column;
    qsizetype length;
    // Lets EXPECT_EQ compare whole vectors of matches.
    bool operator==(const Found&) const = default;
};

// Runs the scan with a collector as its sink and flattens the hits in the order of tabs, lines and
// spans. The expected lists must follow that order, as vectors are compared place by place.
std::vector<Found> found(const QByteArray& bytes, const SearchOptions& options, qsizetype chunk = 1 << 20)
{
    const SearchQuery query(options);
    // Stays false, so the search runs to its end. It and the query are declared before the
    // collector and so outlive it.
    std::atomic<bool> cancel {false};
    HitCollector collector(query, cancel, CollectLimits {});
    scan_notebook_bytes(bytes, QStringLiteral("n.vsk"), collector, chunk);
    std::vector<Found> out;
    for (const TabHits& tab : collector.hits.tabs)
        for (const LineHit& line : tab.lines)
            for (const MatchSpan& span : line.spans)
                out.push_back({tab.index, line.line, span.column, span.length});
    return out;
}

// GoogleTest finds this by the argument's namespace and uses it in failure messages.
void PrintTo(const Found& f, std::ostream* os)
{
    *os << "{tab " << f.tab << " line " << f.line << " col " << f.column << " len " << f.length << "}";
}

TEST(NotebookScan, MatchesThroughEscapesAtTheirOpenedPlace)
{
    const QByteArray doc = R"({"format":"Voskel","tabs":[{"name":"a","content":"empty"},
        {"name":"b","content":"x\n say \"hi\"\n\ud83d\ude00hi h\u0069"}]})";
    // A match spanning an escape, after a surrogate pair (two units), and
    // spelled with one.
    const std::vector<Found> expected = {{1, 1, 5, 4}};
    for (qsizetype chunk : {1, 5, 1 << 20})
        EXPECT_EQ(found(doc, {s("\"hi\""), true}, chunk), expected);
    EXPECT_EQ(found(doc, {s("hi")}), (std::vector<Found> {{1, 1, 6, 2}, {1, 2, 2, 2}, {1, 2, 5, 2}}));
    EXPECT_EQ(found(doc, {s("\\bh.\\b"), false, false, true}),
              (std::vector<Found> {{1, 1, 6, 2}, {1, 2, 2, 2}, {1, 2, 5, 2}}));
}

TEST(NotebookScan, LongLineInPartsKeepsItsColumns)
{
    // One line longer than a block part: the match near its end keeps its
    // column from the line's start.
    const QByteArray line = QByteArray(5 << 20, 'a') + "needle";
    const QByteArray doc = "{\"format\":\"Voskel\",\"tabs\":[{\"content\":\"x\\n" + line + "\"}]}";
    EXPECT_EQ(found(doc, {s("needle"), true}), (std::vector<Found> {{0, 1, 5 << 20, 6}}));
}

}  // namespace
}  // namespace voskel
