// The editor keeps every character it is given and keeps its counts equal
// to a full recount through any edit.

#include "core/text.h"
#include "editor/note_editor.h"
#include "support/qstring_print.h"
#include "tabs/fake_host.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>

#include <string_view>

using namespace std::literals;

namespace voskel {
namespace {

using testing::FakeHost;

// Takes a view, not a pointer, so that the length travels with the text: u"a\0b"sv keeps all three
// units, where a bare literal would be cut at its NUL.
QString u16(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// Types text as the keyboard would: one key per code point, Enter for a line
// break, and characters outside the BMP through the input method, the way
// they arrive from the system.
void type(QWidget* editor, const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate takes the next unit along, so U+1F600 goes in as one piece of two units
        // and i moves on by 2. One at the very end of the text has no partner and goes alone.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString unit = text.mid(i, n);
        if (unit == u"\n") {
            QTest::keyClick(editor, Qt::Key_Return);
        } else if (n == 2) {
            // Only a commit string and no preedit text, so the character is entered at once with
            // no composition left open.
            QInputMethodEvent event;
            event.setCommitString(unit);
            QApplication::sendEvent(editor, &event);
        } else {
            // The editor has to go by the text the event carries, as the key code says nothing.
            // That is how U+2029 or a tab can be typed as a character and not act as a key.
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, unit, Qt::NoModifier);
        }
        i += n;
    }
}

// ---- lossless text ----------------------------------------------------------

struct LosslessCase {
    // Also the suffix of the test's name, so it must be unique in the table.
    const char* name;
    QString text;
};

// Base of the parameterized test only. The plain tests below share its name but take no parameter
// and do not derive from it.
class LosslessText : public ::testing::TestWithParam<LosslessCase> {};

// Goes through both ways text gets in, the constructor and set_content, and compares text and
// counts after each. The editor's own counts are checked against functions that count the original
// string afresh, so a character lost or changed on the way in shows up in at least the text
// comparison.
TEST_P(LosslessText, SurvivesSetAndGetWithMatchingCounts)
{
    const QString text = GetParam().text;
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), text);
    NoteEditor* editor = page.text();
    EXPECT_EQ(page.get_content(), text);
    EXPECT_EQ(page.get_content().toUtf8(), text.toUtf8());
    // Code points, not UTF-16 units: the "astral" case is seven units long but counts as 4.
    EXPECT_EQ(editor->char_count(), code_point_count(text));
    EXPECT_EQ(editor->word_count(), word_count(text));

    // Replacing text that held marked breaks leaves none of them behind.
    editor->set_content(u16(u"old\u2029text\ufdd0"));
    editor->set_content(text);
    EXPECT_EQ(page.get_content(), text);
    EXPECT_EQ(editor->char_count(), code_point_count(text));
    EXPECT_EQ(editor->word_count(), word_count(text));
}

// These are the characters a text widget is likely to alter. U+2029 is what Qt's own text
// documents use between blocks, and U+FDD0 and U+FDD1 mark frames there, so as plain content they
// must not be mistaken for structure. Carriage returns stay as they are, alone or before a line
// feed. The "nul" case needs the sv suffix to keep what follows the NUL.
INSTANTIATE_TEST_SUITE_P(
    Characters, LosslessText,
    ::testing::Values(LosslessCase {"empty", QString()}, LosslessCase {"final_line_break", u16(u"abc\n")},
                      LosslessCase {"nbsp", u16(u"a\u00a0b\u00a0")},
                      LosslessCase {"line_separator", u16(u"one\u2028two\u2028")},
                      LosslessCase {"paragraph_separator", u16(u"\u2029one\u2029two\u2029")},
                      LosslessCase {"paragraph_separator_before_line_break", u16(u"a\u2029\nb\n\u2029")},
                      LosslessCase {"noncharacter_fdd0", u16(u"x\ufdd0y")},
                      LosslessCase {"noncharacter_fdd1", u16(u"x\ufdd1y\ufdd1")},
                      LosslessCase {"astral", u16(u"\U0001F600 \U0001D11E\U00020000")},
                      LosslessCase {"combining_marks", u16(u"e\u0301 a\u0308\u0323")},
                      LosslessCase {"controls", u16(u"\t\u0001\u001f\u007f\u0085\u000b\u000c x")},
                      LosslessCase {"carriage_return", u16(u"a\rb\r\nc\r")}, LosslessCase {"nul", u16(u"a\0b"sv)},
                      LosslessCase {"bom", u16(u"\ufeffabc\ufeff")},
                      LosslessCase {"mixed", u16(u"\ufeff\U0001F600\u00a0a\u2029b\u2028c\n\u0301\ufdd0\n\n")}),
    [](const ::testing::TestParamInfo<LosslessCase>& info) { return std::string(info.param.name); });

// A separator and a line feed may stand side by side and must stay two characters. Enter adds the
// line feed after the separator and neither replaces it nor copies it.
TEST(LosslessText, EnterRightAfterParagraphSeparatorMakesALineBreak)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), u16(u"a\u2029b"));
    NoteEditor* editor = page.text();
    TextCursor cursor = editor->text_cursor();
    cursor.set_position(2);  // just after the separator
    editor->set_text_cursor(cursor);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(page.get_content(), u16(u"a\u2029\nb"));

    // End is found in the text as it is after the first Enter. The editor works with the cursor it
    // was given, so the moved one has to be handed back before the next key counts from there.
    cursor.move_position(QTextCursor::End);
    editor->set_text_cursor(cursor);
    QTest::keyClick(editor, Qt::Key_Return);
    type(editor, QStringLiteral("c"));
    EXPECT_EQ(page.get_content(), u16(u"a\u2029\nb\nc"));
}

// The cursor starts at the end, offset 2, on the empty line that the separator opens. The first
// Enter moves it to 3, past the new line feed, and the second adds one more line feed instead of
// being swallowed.
TEST(LosslessText, EnterOnAnEmptyLineAfterAParagraphSeparatorAddsALine)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), u16(u"r\u2029"));
    NoteEditor* editor = page.text();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(page.get_content(), u16(u"r\u2029\n"));
    EXPECT_EQ(editor->text_cursor().position(), 3);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(page.get_content(), u16(u"r\u2029\n\n"));
}

// Qt's stock text widgets insert U+2028 for Shift+Enter; here it has to be an ordinary line feed.
// The keypad's Enter has a key code of its own, Key_Enter, so it is tried too.
TEST(LosslessText, ShiftEnterTypesALineBreak)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), QStringLiteral("ab"));
    NoteEditor* editor = page.text();
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(page.get_content(), QStringLiteral("ab\n\n"));
    // Two line feeds were typed, so the cursor is on the third line counted from 1.
    EXPECT_EQ(editor->cursor_line(), 3);
}

TEST(LosslessText, PlainLinesPastedAfterAParagraphSeparatorStayPlainInOneUndoStep)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), u16(u"a\u2029b"));
    NoteEditor* editor = page.text();
    // The clipboard belongs to the whole application, so each test that pastes sets it just before
    // the key.
    QApplication::clipboard()->setText(QStringLiteral("x\ny\nz"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(page.get_content(), u16(u"a\u2029bx\ny\nz"));
    // A single undo must take away all three pasted lines; an edit recorded line by line would
    // leave "x" or "x\ny" behind.
    editor->undo();
    EXPECT_EQ(page.get_content(), u16(u"a\u2029b"));
    editor->redo();
    EXPECT_EQ(page.get_content(), u16(u"a\u2029bx\ny\nz"));
}

TEST(LosslessText, TypedAndPastedParagraphSeparatorsStay)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"));
    NoteEditor* editor = page.text();
    // Here the separator arrives as typed text and the line feed as the Enter key, the two ways a
    // break can come from the keyboard.
    type(editor, u16(u"x\u2029y\n"));
    EXPECT_EQ(page.get_content(), u16(u"x\u2029y\n"));

    QApplication::clipboard()->setText(u16(u"p\u2029q\nr\u2029"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(page.get_content(), u16(u"x\u2029y\np\u2029q\nr\u2029"));
    // The paste is an undo step apart from the typing before it, so the typed text is still there
    // afterwards.
    editor->undo();
    EXPECT_EQ(page.get_content(), u16(u"x\u2029y\n"));
    editor->redo();
    EXPECT_EQ(page.get_content(), u16(u"x\u2029y\np\u2029q\nr\u2029"));
    // Enter after pasted text that ended in a separator is a plain line break.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(page.get_content(), u16(u"x\u2029y\np\u2029q\nr\u2029\n"));
}

// ---- counts -----------------------------------------------------------------

// The column a full recount gives: code points from the line's start, lines
// ending at line feeds only.
int recount_column(const QString& content, int position)
{
    // The search starts one before position, so a line feed right at the cursor still belongs to
    // the current line. With none found, -1 + 1 gives 0, the start of the text. In "ab\ncd" at
    // position 4 the feed at 2 is found, the line starts at 3 and the column is 1.
    const qsizetype line_start = content.lastIndexOf(u'\n', position - 1) + 1;
    return int(code_point_count(QStringView(content).mid(line_start, position - line_start)));
}

// One page goes through a chain of edits, each starting from the state the last one left, with a
// check after each. The order matters: an error in counts that are kept up to date would carry on
// into the later steps.
TEST(EditorCounts, FollowEveryEditLikeAFullRecount)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), u16(u"start \U0001F600\u3000x\n"));
    NoteEditor* editor = page.text();
    // Compares what the editor reports with values worked out from its content alone. Lines count
    // from 1 and columns from 0, and step names the edit that broke them.
    auto check = [&](const char* step) {
        const QString content = editor->content();
        EXPECT_EQ(editor->char_count(), code_point_count(content)) << step;
        EXPECT_EQ(editor->word_count(), word_count(content)) << step;
        const int position = editor->text_cursor().position();
        EXPECT_EQ(editor->cursor_column(), recount_column(content, position)) << step;
        EXPECT_EQ(editor->cursor_line(), content.left(position).count(u'\n') + 1) << step;
    };
    check("created");

    // Mixes characters of one and two units with U+3000, U+00A0, U+2028 and U+2029, so that counts
    // in units, code points and words all come out different.
    type(editor, u16(u"ab cd\U0001F600\u3000e\u00a0f\u2028g\U0001D11E\u2029h"));
    check("typing");
    type(editor, QStringLiteral("\nxy z"));
    check("enter");
    // Home puts the cursor right after the line feed just typed, so Backspace removes that feed
    // and joins the lines.
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(editor, Qt::Key_Backspace);
    check("backspace joining two lines");
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_Backspace);
    check("backspace over an astral character");

    QApplication::clipboard()->setText(u16(u"p q\nr\u2028s \U0001F600\n\u2003t"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    check("paste of several lines");
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    check("undo");
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    check("redo");
    // Guards the redo itself: had the key done nothing, the counts would still agree with the
    // unchanged content.
    EXPECT_TRUE(editor->content().contains(u16(u"\u2003t")));

    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    check("select all and delete");
    // States the result outright, since a check against a recount would also pass if the text had
    // not been deleted.
    EXPECT_EQ(editor->content(), QString());
    EXPECT_EQ(editor->char_count(), 0);
}

// Reading the column at 5 before the replacement matters: anything the editor remembers from it
// refers to "abcdef". At offset 3 of "xyz" the answer must be 3, with nothing of the old line in
// it.
TEST(EditorCounts, ColumnAfterTheWholeTextIsReplacedIsCountedInTheNewText)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), QStringLiteral("abcdef\nghi"));
    NoteEditor* editor = page.text();
    editor->set_text_cursor(TextCursor(&editor->buffer(), 5));
    EXPECT_EQ(editor->cursor_column(), 5);
    editor->set_content(QStringLiteral("xyz"));
    editor->set_text_cursor(TextCursor(&editor->buffer(), 3));
    EXPECT_EQ(editor->cursor_column(), 3);
}

// The text has six lines, four of them empty. The edits turn an empty line into a filled one, back
// again, and then remove it, so both directions of that change are counted.
TEST(EditorCounts, EmptyLinesCarryNoCountsAndStayCounted)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), QStringLiteral("a\n\n\nb c\n\n"));
    NoteEditor* editor = page.text();
    auto check = [&](const char* step) {
        const QString content = editor->content();
        EXPECT_EQ(editor->char_count(), code_point_count(content)) << step;
        EXPECT_EQ(editor->word_count(), word_count(content)) << step;
    };
    check("opened");

    editor->set_text_cursor(TextCursor(&editor->buffer(), editor->position_at(2, 0)));
    type(editor, QStringLiteral("xy"));
    check("typed into an empty line");
    // Two Backspaces take out "xy" and leave the line empty; the third, below, has only a line
    // feed left in front of it to remove.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    check("emptied again");
    QTest::keyClick(editor, Qt::Key_Backspace);
    check("joined to the line before");
    type(editor, QStringLiteral("\n\nz"));
    check("new lines");
}

}  // namespace
}  // namespace voskel
