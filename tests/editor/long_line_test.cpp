// Lines far longer than a screen (a minified file, a hex dump): the editor
// keeps them in pieces small enough to lay out on every key, and nothing a
// user sees or saves shows the pieces.

#include "core/text.h"
#include "editor/note_editor.h"
#include "editor/paragraph_layouts.h"
#include "support/qstring_print.h"
#include "tabs/fake_host.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <functional>

namespace voskel {
namespace {

using testing::FakeHost;

// Copies by explicit length. A character above U+FFFF written in the literal arrives as its two
// surrogate units.
QString u16(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// Gives exactly `length` UTF-16 units, cutting the last copy short where `unit` does not divide
// it: the 26-unit prose at 50000 is 1923 whole copies and then "th". An empty `unit` would never
// end the loop.
QString repeated(const QString& unit, qsizetype length)
{
    QString out;
    while (out.size() < length)
        out += unit;
    return out.left(length);
}

// The status bar's counts agree with a count over the text.
void expect_counts_match(NoteEditor* editor, const char* step)
{
    const QString content = editor->content();
    EXPECT_EQ(editor->char_count(), code_point_count(content)) << step;
    EXPECT_EQ(editor->word_count(), word_count(content)) << step;
}

// The longest paragraph the editor lays out in one go.
qsizetype longest_block(NoteEditor* editor)
{
    // No format is set, as just the ranges are asked for. The loop tests after its body, so a text
    // of one paragraph is measured too.
    const ParagraphLayouts layouts(editor->buffer());
    qsizetype longest = 0;
    Paragraph p;
    do {
        const auto [start, end] = layouts.range(p);
        longest = std::max(longest, end - start);
    } while (layouts.next(p));
    return longest;
}

// The name becomes part of the gtest test name, so it must be unique and made of letters, digits
// and underscores.
struct LongLineCase {
    const char* name;
    QString text;
};

// gtest finds this by argument-dependent lookup and prints the name in place of the object's raw
// bytes.
void PrintTo(const LongLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class LongLine : public ::testing::TestWithParam<LongLineCase> {};

// Brings the text in twice, first through the page's constructor and then through the clipboard,
// and asks the same of both: bounded pieces, the text unchanged, and a word count equal to a
// recount.
TEST_P(LongLine, IsKeptInBoundedPiecesAndGivenBackWhole)
{
    const QString& text = GetParam().text;
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), text);
    NoteEditor* editor = page.text();
    EXPECT_LE(longest_block(editor), 8192);
    // Compared inside EXPECT_TRUE, so a failure does not print two texts of up to a megabyte.
    EXPECT_TRUE(page.get_content() == text);
    EXPECT_EQ(editor->char_count(), code_point_count(text));
    EXPECT_EQ(editor->word_count(), word_count(text));
    // The cursor after the text is where a count over the text puts it.
    EXPECT_EQ(page.to_dict().cursor, end_cursor_of(text));
    ASSERT_TRUE(page.set_cursor(QStringLiteral("1.5000")));
    // Without a line feed indexOf gives -1, and left(-1) is the whole string. Columns count code
    // points: in the astral text six units make five code points, so column 5000 lies 6000 units
    // in.
    const QString first_line = text.left(text.indexOf(u'\n'));
    EXPECT_EQ(editor->cursor_column(), std::min<qsizetype>(5000, code_point_count(first_line)));

    // The same through a paste, which is one undo step.
    editor->set_content(QString());
    QApplication::clipboard()->setText(text);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_LE(longest_block(editor), 8192);
    EXPECT_TRUE(page.get_content() == text);
    EXPECT_EQ(editor->word_count(), word_count(text));
    // A single undo has to bring back the empty text set before the paste, however many pieces the
    // paste was cut into.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(page.get_content(), QString());
}

// The astral unit is six UTF-16 units long, a surrogate pair and an "e" with two combining marks
// among them, so its 5000 copies offer many places where a cut could fall inside a character.
INSTANTIATE_TEST_SUITE_P(
    Texts, LongLine,
    ::testing::Values(
        LongLineCase {"megabyte_without_a_break", QString(1 << 20, u'x')},
        LongLineCase {"hex_dump_then_short_lines",
                      repeated(QStringLiteral("0123456789abcdef"), 100000) + QStringLiteral("\nshort\n\nlast")},
        LongLineCase {"prose", repeated(QStringLiteral("the quick brown fox jumps "), 50000)},
        LongLineCase {"astral_and_combining_at_every_unit", repeated(u16(u"\U0001F600e\u0301\u0323a"), 30000)},
        LongLineCase {"after_a_paragraph_separator", u16(u"p\u2029") + QString(20000, u'y') + u16(u"\u2029q")},
        LongLineCase {"white_space_runs", repeated(QStringLiteral("ab    \t"), 30000)}),
    [](const ::testing::TestParamInfo<LongLineCase>& info) { return std::string(info.param.name); });

// The offset in a page where its second piece begins.
qsizetype second_piece(NoteEditor* editor)
{
    return ParagraphLayouts(editor->buffer()).range({0, 1}).first;
}

// The expectations are functions of the boundary's offset, so a case need not know where the
// editor cuts. `expected` is handed the text as it was before the edit.
struct PieceEditCase {
    const char* name;
    bool at_end_of_first;  // else at the start of the second piece
    std::function<void(NoteEditor*)> edit;
    std::function<QString(const QString& text, qsizetype at)> expected;  // at: where in the text
    std::function<QString(qsizetype at)> cursor;                         // as the record gives it
};

void PrintTo(const PieceEditCase& c, std::ostream* os)
{
    *os << c.name;
}

class PieceBoundary : public ::testing::TestWithParam<PieceEditCase> {};

// Puts the cursor on the boundary, runs the case's keys, compares text, counts and recorded
// cursor, then expects one undo to restore the text.
TEST_P(PieceBoundary, KeysActOnTheLineAsOneLine)
{
    const PieceEditCase& c = GetParam();
    const QString text = repeated(QStringLiteral("abcdefghij"), 30000);
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), text);
    NoteEditor* editor = page.text();
    const qsizetype at = second_piece(editor);
    ASSERT_GT(at, 0);
    // The end of the first piece and the start of the second are one place.
    editor->set_text_cursor(TextCursor(&editor->buffer(), at));
    EXPECT_EQ(editor->cursor_column(), at);
    c.edit(editor);
    EXPECT_TRUE(page.get_content() == c.expected(text, at)) << page.get_content().mid(at - 5, 10).toStdString();
    expect_counts_match(editor, c.name);
    EXPECT_EQ(page.to_dict().cursor, c.cursor(at));
    // One Ctrl+Z must take back the whole edit; for the typing case that means both "X" and "Y".
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(page.get_content() == text);
}

// Recorded cursors read line.column, with lines from 1 and columns from 0, so Enter on the first
// line leaves "2.0".
INSTANTIATE_TEST_SUITE_P(
    Keys, PieceBoundary,
    ::testing::Values(
        PieceEditCase {"backspace_deletes_the_character_before", false,
                       [](NoteEditor* e) { QTest::keyClick(e, Qt::Key_Backspace); },
                       [](const QString& t, qsizetype at) { return t.left(at - 1) + t.mid(at); },
                       [](qsizetype at) { return cursor_text(1, int(at - 1)); }},
        PieceEditCase {"delete_deletes_the_character_after", true,
                       [](NoteEditor* e) { QTest::keyClick(e, Qt::Key_Delete); },
                       [](const QString& t, qsizetype at) { return t.left(at) + t.mid(at + 1); },
                       [](qsizetype at) { return cursor_text(1, int(at)); }},
        PieceEditCase {"ctrl_backspace_deletes_the_word_before", false,
                       [](NoteEditor* e) { QTest::keyClick(e, Qt::Key_Backspace, Qt::ControlModifier); },
                       // The word runs from the start of the line: the piece before the boundary goes.
                       [](const QString& t, qsizetype at) {
                           // The line is one unbroken word, and the expected deletion reaches back
                           // 2048 units at most. A boundary at 5000 would lose 2952 to 5000; one
                           // at 1500 would lose everything from 0.
                           const qsizetype piece_start = at - 2048 > 0 ? at - 2048 : 0;
                           return t.left(piece_start) + t.mid(at);
                       },
                       [](qsizetype at) { return cursor_text(1, int(at - 2048 > 0 ? at - 2048 : 0)); }},
        PieceEditCase {"typing_inserts_at_the_boundary", false,
                       [](NoteEditor* e) { QTest::keyClicks(e, QStringLiteral("XY")); },
                       [](const QString& t, qsizetype at) { return t.left(at) + QStringLiteral("XY") + t.mid(at); },
                       [](qsizetype at) { return cursor_text(1, int(at + 2)); }},
        PieceEditCase {"enter_breaks_the_line_there", false, [](NoteEditor* e) { QTest::keyClick(e, Qt::Key_Return); },
                       [](const QString& t, qsizetype at) { return t.left(at) + QStringLiteral("\n") + t.mid(at); },
                       [](qsizetype) { return QStringLiteral("2.0"); }}),
    [](const ::testing::TestParamInfo<PieceEditCase>& info) { return std::string(info.param.name); });

TEST(PieceBoundary, CopyAcrossPiecesGivesTheTextAsTyped)
{
    // U+2029 is an ordinary character here and ends no line, so this is one line of 10001 units.
    // It must come back from the clipboard as U+2029, not as a line feed.
    const QString text = QString(5000, u'x') + u16(u"\u2029") + QString(5000, u'z');
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), text);
    NoteEditor* editor = page.text();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text() == text);

    // The first move sets anchor and position together, and KeepAnchor then stretches the
    // selection from 1000 to 9001. The cut takes 8001 units: 4000 "x", the separator and 4000 "z".
    TextCursor part(&editor->buffer());
    part.set_position(editor->position_at(1, 1000));
    part.set_position(editor->position_at(1, int(text.size()) - 1000), QTextCursor::KeepAnchor);
    editor->set_text_cursor(part);
    QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text() == text.mid(1000, text.size() - 2000));
    EXPECT_EQ(page.get_content(), QString(1000, u'x') + QString(1000, u'z'));
    expect_counts_match(editor, "cut");
}

}  // namespace
}  // namespace voskel
