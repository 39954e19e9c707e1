// The keys that move the cursor and the ones that type what a plain key
// would not: each lands where the table says, in a page shown on screen.

#include "editor/note_editor.h"
#include "support/qstring_print.h"
#include "tabs/fake_host.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace voskel {
namespace {

using testing::FakeHost;

// One row of the table: the cursor is put at from, one key is clicked with mods, and then both
// ends of the selection are compared. All three offsets are UTF-16 units into TEXT. After a plain
// move anchor equals position; with Shift the anchor stays at from.
struct KeyCase {
    const char* name;
    qsizetype from;  // where the cursor is before the key
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    qsizetype anchor;  // after the key
    qsizetype position;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Three lines; "hello" and "world" are words, "  x" starts with spaces.
const QString TEXT = QStringLiteral("hello world\n  x\nlast line here");

// Holds no state: each case builds its own host and page, so no case depends on where another left
// the cursor.
class EditorKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditorKeys, MoveAsTheTableSays)
{
    const KeyCase& c = GetParam();
    FakeHost host;
    // Monospaced, so that a column below is the same column.
    TabPage page(nullptr, &host, QStringLiteral("n"), TEXT, QStringLiteral("word"),
                 QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Home, End, Up and Down go by rows on screen and wrapping is on, so the page must be wide
    // enough to keep each line of TEXT on one row. If "hello world" wrapped, End from 2 would stop
    // short of 11.
    page.resize(500, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    NoteEditor* editor = page.text();
    editor->set_text_cursor(TextCursor(&editor->buffer(), c.from));
    QTest::keyClick(editor, c.key, c.mods);
    EXPECT_EQ(editor->text_cursor().anchor(), c.anchor);
    EXPECT_EQ(editor->text_cursor().position(), c.position);
    // A key that only moves must not type anything either.
    EXPECT_EQ(editor->content(), TEXT);
}

// Offsets in TEXT: "hello world" is 0 to 10 with its line feed at 11, "  x" is 12 to 14 with its
// line feed at 15, and the last line runs from 16 to the end at 30. So Down from column 1 gives 12
// + 1 = 13, while Down from column 9 finds only three columns and stops at 15. The names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Moves, EditorKeys,
    ::testing::Values(KeyCase {"right", 0, Qt::Key_Right, {}, 1, 1},
                      KeyCase {"right_over_the_line_feed", 11, Qt::Key_Right, {}, 12, 12},
                      KeyCase {"left_at_the_start_stays", 0, Qt::Key_Left, {}, 0, 0},
                      KeyCase {"shift_right_selects", 0, Qt::Key_Right, Qt::ShiftModifier, 0, 1},
                      KeyCase {"end_of_the_row", 2, Qt::Key_End, {}, 11, 11},
                      KeyCase {"home_of_the_row", 14, Qt::Key_Home, {}, 12, 12},
                      KeyCase {"ctrl_end_of_the_text", 3, Qt::Key_End, Qt::ControlModifier, 30, 30},
                      KeyCase {"ctrl_home_of_the_text", 20, Qt::Key_Home, Qt::ControlModifier, 0, 0},
                      KeyCase {"ctrl_right_to_the_next_word", 0, Qt::Key_Right, Qt::ControlModifier, 6, 6},
                      KeyCase {"ctrl_left_to_the_word_start", 9, Qt::Key_Left, Qt::ControlModifier, 6, 6},
                      KeyCase {"down_keeps_the_column", 1, Qt::Key_Down, {}, 13, 13},
                      KeyCase {"down_to_a_shorter_line_ends_it", 9, Qt::Key_Down, {}, 15, 15},
                      KeyCase {"up_from_the_first_line_goes_to_the_start", 4, Qt::Key_Up, {}, 0, 0},
                      KeyCase {"down_from_the_last_line_goes_to_the_end", 20, Qt::Key_Down, {}, 30, 30},
                      KeyCase {"shift_down_selects_a_row", 0, Qt::Key_Down, Qt::ShiftModifier, 0, 12}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The cursor is not placed first: a new page has it at the end of its text, which is why the tab
// lands after "ab".
TEST(EditorKeysTyping, TabTypesATabAndKeepsTheFocusWhileShiftTabTypesNothing)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), QStringLiteral("ab"));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    NoteEditor* editor = page.text();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(editor->content(), QStringLiteral("ab\t"));
    EXPECT_TRUE(editor->hasFocus());
    // Qt reports Shift+Tab as Key_Backtab with Shift held, so that is what is sent here.
    QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editor->content(), QStringLiteral("ab\t"));
}

TEST(EditorKeysTyping, PageDownMovesTheCursorAPageAndTheViewWithIt)
{
    QString text;
    // Far more lines than 300 pixels can show, so that Page Down has somewhere to go.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), text);
    page.resize(400, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    NoteEditor* editor = page.text();
    // Back to the start, since a new page opens with the cursor at the end.
    editor->set_text_cursor(TextCursor(&editor->buffer()));
    QTest::keyClick(editor, Qt::Key_PageDown);
    const int line = editor->cursor_line();
    // How many rows make a page depends on the system font, so this is only a lower bound. Lines
    // count from 1.
    EXPECT_GT(line, 5);
    EXPECT_GT(editor->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(editor->cursor_rect().isValid());  // still on screen
    QTest::keyClick(editor, Qt::Key_PageUp);
    EXPECT_EQ(editor->cursor_line(), 1);
    EXPECT_EQ(editor->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace voskel
