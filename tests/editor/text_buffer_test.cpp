/*
 * Holds TextBuffer to the behaviour of a plain QString. An Edit is applied to a model string by
 * apply_to_model and to the buffer by replace, and expect_matches then compares the text, line
 * table and counts of the two. Model and buffer must get the same edits in the same order, or
 * later comparisons mean nothing. Fixed scripts also check the change that on_change reports,
 * while random runs look for states nobody wrote down. The remaining tests pin what a string
 * cannot show: piece counts, shared storage, silent resets, visiting, and inserting the buffer's
 * own text.
 */
#include "editor/text_buffer.h"

#include "core/text.h"

#include "core/core_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace voskel;

namespace {

// Replaces the half-open span from..to with `text`. Offsets may lie outside the text or run
// backwards on purpose, as clamping is part of what is tested.
struct Edit {
    qsizetype from;
    qsizetype to;
    QString text;
};

// The replace the buffer is asked for, done on a plain string the way the
// buffer promises to: offsets clamped into the text, an end before the start
// read as the start.
TextBuffer::Change apply_to_model(QString& model, const Edit& e)
{
    // `from` is clamped first because it is the lower bound for `to`. On a text of 8 units, 4..2
    // becomes 4..4, a pure insert, and -3..-1 becomes 0..0.
    const qsizetype from = std::clamp<qsizetype>(e.from, 0, model.size());
    const qsizetype to = std::clamp<qsizetype>(e.to, from, model.size());
    // Taken before the replace, since its line feeds are counted afterwards.
    const QString removed = model.mid(from, to - from);
    model.replace(from, to - from, e.text);
    return {from, to - from, e.text.size(), removed.count(u'\n'), e.text.count(u'\n')};
}

// Every figure the buffer gives, against the same figure taken from the plain
// string. `whole` also asks for the text as one string, which re-lays the
// table out, so the random test asks for it only now and then.
void expect_matches(const TextBuffer& b, const QString& model, bool whole = true)
{
    // A failed ASSERT leaves just this function, so a caller that loops has to ask HasFatalFailure
    // itself.
    ASSERT_EQ(b.size(), model.size());
    ASSERT_EQ(b.text(0, b.size()), model);
    // One line more than there are feeds: an empty text has one line, and a trailing feed opens an
    // empty last one.
    ASSERT_EQ(b.line_count(), model.count(u'\n') + 1);
    qsizetype start = 0;
    for (qsizetype line = 0; line < b.line_count(); ++line) {
        const qsizetype feed = model.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? model.size() : feed;
        ASSERT_EQ(b.line_start(line), start) << "line " << line;
        ASSERT_EQ(b.line_end(line), end) << "line " << line;
        ASSERT_EQ(b.line_text(line), model.mid(start, end - start)) << "line " << line;
        for (qsizetype offset = start; offset <= end; ++offset)
            ASSERT_EQ(b.line_of(offset), line) << "offset " << offset;
        start = end + 1;
    }
    // One past the last line is a valid question and answers with the size of the text.
    ASSERT_EQ(b.line_start(b.line_count()), model.size());
    // Lengths read in one pass, from the first line and from the middle on.
    for (const qsizetype first : {qsizetype(0), b.line_count() / 2}) {
        std::vector<qsizetype> lengths;
        b.line_lengths(first, b.line_count(), lengths);
        ASSERT_EQ(qsizetype(lengths.size()), b.line_count() - first);
        for (qsizetype line = first; line < b.line_count(); ++line)
            ASSERT_EQ(lengths[size_t(line - first)], b.line_end(line) - b.line_start(line)) << "line " << line;
    }
    for (qsizetype i = 0; i < model.size(); ++i)
        ASSERT_EQ(b.at(i), model[i].unicode()) << "offset " << i;
    ASSERT_EQ(b.code_points(), code_point_count(model));
    ASSERT_EQ(b.words(), word_count(model));
    if (whole) {
        ASSERT_EQ(b.to_string(), model);
    }
}

// Must stay above `high` and `low`: these globals are initialised in order, and both read from it.
const QString pair = QStringLiteral("\U0001F600");  // a high and a low surrogate
const QChar high = pair[0];
const QChar low = pair[1];

// Edits run one after another, so their offsets refer to the text the previous edit left.
struct Script {
    const char* name;
    QString initial;
    std::vector<Edit> edits;
};

}  // namespace

TEST(TextBuffer, EditScriptsAgreeWithAPlainString)
{
    // For example, "a\nbb\nccc\ndddd" loses 1..9 with three feeds and becomes "adddd", then 0..1
    // leaves "dddd", and 0..5 is clamped to 4 and empties it. In the surrogate pair script "x"
    // goes in between the halves, and deleting 2..3 joins them again.
    const std::vector<Script> scripts = {
        {"empty text", {}, {}},
        {"typing into an empty text", {}, {{0, 0, "a"}, {1, 1, "b"}, {2, 2, "\n"}, {3, 3, " c"}}},
        {"line feeds only", "\n\n\n", {{1, 1, "x"}, {0, 2, {}}, {2, 2, "\n"}}},
        {"typing in the middle of lines", "one\ntwo\nthree", {{5, 5, "X"}, {6, 6, "\n"}, {7, 7, "Y"}}},
        {"deleting across line feeds", "a\nbb\nccc\ndddd", {{1, 9, {}}, {0, 1, {}}, {0, 5, {}}}},
        {"a delete that joins two words", "ab cd", {{2, 3, {}}}},
        {"a space that splits a word", "abcd", {{2, 2, " "}, {0, 0, " "}, {6, 6, "\t"}}},
        {"an insert between the halves of a pair", "a" + pair + "b", {{2, 2, "x"}, {2, 3, {}}}},
        {"a delete that makes a pair", QString("a") + high + "x" + low, {{2, 3, {}}}},
        {"a low half typed after a lone high one", QString(high), {{1, 1, QString(low)}, {0, 1, {}}}},
        {"plain characters that are no line feed",
         QStringView(u"a\u2029b\u2028c\rd\0e\x0b", 10).toString(),
         {{1, 2, QString(QChar(0x85))}, {3, 3, QString(QChar(0))}}},
        {"offsets out of range are clamped",
         "abc\ndef",
         {{-5, 1, "X"}, {5, 100, "Y\n"}, {100, 200, "Z"}, {4, 2, "W"}, {-3, -1, {}}}},
        {"replacing everything", "old\ntext", {{0, 8, "new\nlines\n"}, {0, 100, {}}, {0, 0, "again"}}},
        {"a replace over several pieces", "0123456789", {{2, 2, "a"}, {5, 5, "b\n"}, {9, 9, "c"}, {1, 12, "\nZ\n"}}},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        TextBuffer b(s.initial);
        QString model = s.initial;
        std::vector<TextBuffer::Change> told;
        b.on_change = [&told](const TextBuffer::Change& c) { told.push_back(c); };
        expect_matches(b, model);
        for (const Edit& e : s.edits) {
            // Cleared so that `told` holds what this edit alone reports.
            told.clear();
            const TextBuffer::Change want = apply_to_model(model, e);
            b.replace(e.from, e.to, e.text);
            // An edit that changes nothing is not told.
            if (want.removed == 0 && want.added == 0) {
                EXPECT_TRUE(told.empty());
                continue;
            }
            // Fatal, because told[0] is read next.
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].at, want.at);
            EXPECT_EQ(told[0].removed, want.removed);
            EXPECT_EQ(told[0].added, want.added);
            EXPECT_EQ(told[0].removed_lines, want.removed_lines);
            EXPECT_EQ(told[0].added_lines, want.added_lines);
            expect_matches(b, model);
        }
    }
}

TEST(TextBuffer, RandomEditsAgreeWithAPlainString)
{
    // Lone surrogate halves are drawn as units too, so edits can form pairs and break them. U+2029
    // and NUL must not count as line feeds.
    const std::vector<QString> units = {
        "a", "b", " ", "\n", "\t", pair, QString(high), QString(low), QString(QChar(0x2029)), QString(QChar(0))};
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // `n` must be above 0, as it is the divisor.
        const auto below = [&random](qsizetype n) { return qsizetype(random() % quint32(n)); };
        QString model = "first line\nsecond line\n";
        TextBuffer b(model);
        for (int step = 0; step < 2000; ++step) {
            QString text;
            const qsizetype length = below(4) == 0 ? below(12) : below(3);
            for (qsizetype i = 0; i < length; ++i)
                text += units[size_t(below(qsizetype(units.size())))];
            Edit e {0, 0, text};
            // Gives -1 to size + 1, so both ends are overrun now and then. About a quarter of the
            // edits also remove up to 7 units.
            e.from = below(model.size() + 3) - 1;
            e.to = below(4) == 0 ? e.from + below(8) : e.from;
            // Keep the text small enough to compare whole after every step.
            if (model.size() > 400)
                e = {below(model.size()), model.size(), {}};
            apply_to_model(model, e);
            b.replace(e.from, e.to, e.text);
            expect_matches(b, model, step % 97 == 0);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

// Long texts are held shared with whoever handed them in; edits around and
// inside them, and the same text handed in again, still read as a plain
// string does.
TEST(TextBuffer, SharedLongTextsAgreeWithAPlainString)
{
    std::mt19937 random(7);
    const auto below = [&random](qsizetype n) { return qsizetype(random() % quint32(n)); };
    std::vector<QString> longs;
    for (int i = 0; i < 12; ++i) {
        // Ends between 5000 and 5029 units, as one round adds at most 29 letters and a feed. The
        // letter differs per text, so a mix-up shows.
        QString text;
        while (text.size() < 5000)
            text += QString(below(30), QChar(u'a' + i)) + u'\n';
        longs.push_back(text);
    }
    QString model = "start\n";
    TextBuffer b(model);
    for (int step = 0; step < 300; ++step) {
        Edit e {below(model.size() + 1), 0, {}};
        // About a third of the steps remove up to 8999 units, enough to swallow a whole long text
        // or end inside one.
        e.to = below(3) == 0 ? e.from + below(9000) : e.from;
        // Picks from the same twelve strings again and again, so one shared text can stand in
        // several places at once.
        e.text = below(2) == 0 ? longs[size_t(below(qsizetype(longs.size())))] : QStringLiteral("k\n");
        if (model.size() > 60000)
            e = {below(model.size()), model.size(), {}};
        apply_to_model(model, e);
        b.replace(e.from, e.to, e.text);
        expect_matches(b, model, step % 50 == 0);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(TextBuffer, AnUneditedBufferGivesBackTheTextItAdopted)
{
    const QString text = "some\ntext";
    const TextBuffer b(text);
    // Equal data pointers prove that no copy was made; equal text alone would not.
    EXPECT_EQ(b.to_string().constData(), text.constData());
    TextBuffer r;
    r.insert(0, u"x");
    r.reset(text);
    EXPECT_EQ(r.to_string().constData(), text.constData());
    EXPECT_EQ(r.line_count(), 2);
}

TEST(TextBuffer, TypingInARunGrowsOnePiece)
{
    TextBuffer b("left right");
    for (int i = 0; i < 50; ++i)
        b.insert(5 + i, i % 10 == 9 ? u"\n" : u"k");
    // The run at 5 splits the text into "left ", the typed run and "right". Ten inserts hold one
    // feed, so fifty give five feeds and six lines.
    EXPECT_EQ(b.piece_count(), 3);
    EXPECT_EQ(b.line_count(), 6);
    // Typing elsewhere and coming back starts a new piece each time.
    b.insert(0, u"a");
    b.insert(b.size(), u"z");
    EXPECT_EQ(b.piece_count(), 5);
}

TEST(TextBuffer, TheWholeTextIsKeptUntilTheNextEdit)
{
    TextBuffer b("abc");
    b.insert(1, u"\n");
    const QString& first = b.to_string();
    const QChar* data = first.constData();
    EXPECT_EQ(b.to_string().constData(), data);
    // Asking an edited buffer for its whole text lays it out anew as one piece.
    EXPECT_EQ(b.piece_count(), 1);
    // The kept string has to be dropped here, or the next to_string would still give "a\nbc".
    b.insert(0, u"x");
    EXPECT_EQ(b.to_string(), "xa\nbc");
    expect_matches(b, "xa\nbc");
}

TEST(TextBuffer, ResetAndTheConstructorTellNoChange)
{
    int changes = 0;
    TextBuffer b;
    b.on_change = [&changes](const TextBuffer::Change&) { ++changes; };
    b.reset("new text");
    // An empty span replaced by nothing changes nothing, so it is not reported either.
    b.replace(3, 3, QString());
    EXPECT_EQ(changes, 0);
    b.remove(0, 4);
    EXPECT_EQ(changes, 1);
}

TEST(TextBuffer, TextFromItsOwnBuffersCanBeInsertedAgain)
{
    TextBuffer b("abc");
    b.insert(3, u"def");
    QString model = "abcdef";
    // A view straight into the buffer's own storage, which the insert grows.
    b.visit(3, 6, [&b, &model](QStringView v) {
        // The model copies the view before the buffer is changed. Returning false then ends the
        // visit, as the insert has altered the pieces being walked. The text is now "defabcdef".
        model.insert(0, v.toString());
        b.insert(0, v);
        return false;
    });
    expect_matches(b, model);
    b.insert(2, b.to_string());
    // The copy keeps the inserted text apart from the string being changed.
    model.insert(2, QString(model));
    expect_matches(b, model);
}

TEST(TextBuffer, VisitStopsWhenAsked)
{
    TextBuffer b("0123456789");
    b.insert(5, u"x");
    QStringList seen;
    // The range is clamped to 0..11, which holds the pieces "01234", "x" and "56789". Returning
    // false at the second keeps the third from being visited.
    b.visit(-4, 100, [&seen](QStringView v) {
        seen << v.toString();
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, QStringList({"01234", "x"}));
}

// Big enough for the loader's counting pass, with line feeds at every place
// in and across the blocks the scan reads at once.
TEST(TextBuffer, ABigTextIndexesEveryLineFeed)
{
    QString text;
    std::mt19937 random(5);
    while (text.size() < (1 << 20) + 100)
        text += QString(qsizetype(random() % 40), u'x') + u'\n';
    // Leaves a last line without a feed, so the search below gives -1 there and line_of is asked
    // about the end of the text.
    text += "end";
    TextBuffer b(text);
    ASSERT_EQ(b.line_count(), text.count(u'\n') + 1);
    qsizetype start = 0;
    for (qsizetype line = 0; line < b.line_count(); ++line) {
        ASSERT_EQ(b.line_start(line), start);
        const qsizetype feed = text.indexOf(u'\n', start);
        ASSERT_EQ(b.line_of(feed < 0 ? text.size() : feed), line);
        // On the last line this becomes 0, but the loop ends before it is used.
        start = feed + 1;
    }
}
