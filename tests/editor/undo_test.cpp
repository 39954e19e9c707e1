// Undo steps of an editor page as a user makes them with the keyboard and
// the mouse: a run of typing is one step, and each kind of change that is
// not more of the same typing starts a new one.

#include "editor/note_editor.h"
#include "support/qstring_print.h"
#include "tabs/fake_host.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <functional>
#include <vector>

namespace voskel {
namespace {

using testing::FakeHost;

// Sends synthesized keys and clicks to a page's editor, then compares the page's content after
// each Ctrl+Z with a list of expected texts. Most scenarios are rows of a table: one parameterized
// test builds a fresh host and page for a row, runs its edit function, then undoes once per listed
// text. The plain tests at the end cover what the table can't express: redo, the notices a
// notebook gets, and changes that must not count as edits. No state passes between tests except
// the application's clipboard.
void undo_key(QWidget* editor)
{
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
}

// A click on the text at a position, as the pointer would make it.
void click_at(NoteEditor* editor, int position)
{
    // The click goes to the viewport because cursor_rect is in its coordinates. The page must
    // already be sized and shown, so that the position has a real place to click on.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, editor->cursor_rect(position).center());
}

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct UndoCase {
    const char* name;
    QString content;  // the page's content when created
    std::function<void(NoteEditor*)> edit;
    // The content after each further Ctrl+Z, up to one past the last step.
    std::vector<QString> after_undo;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failing case
// would be shown as raw bytes.
void PrintTo(const UndoCase& c, std::ostream* os)
{
    *os << c.name;
}

class UndoSteps : public ::testing::TestWithParam<UndoCase> {};

// The number of undos equals the length of after_undo, so a case that repeats its last text also
// proves that one more Ctrl+Z changes nothing. For "abc" plus "def" both entries are "abc": the
// content given at creation is no step and can't be undone.
TEST_P(UndoSteps, EachCtrlZUndoesOneStep)
{
    const UndoCase& c = GetParam();
    // The page holds a pointer to the host, so the host is declared first and destroyed last.
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), c.content);
    page.resize(400, 300);
    page.show();
    NoteEditor* editor = page.text();
    c.edit(editor);
    for (std::size_t i = 0; i < c.after_undo.size(); ++i) {
        undo_key(editor);
        EXPECT_EQ(page.get_content(), c.after_undo[i]) << "after undo " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, UndoSteps,
    ::testing::Values(UndoCase {"typing_run_is_one_step",
                                QString(),
                                [](NoteEditor* e) { QTest::keyClicks(e, QStringLiteral("hello world again")); },
                                {QString(), QString()}},
                      UndoCase {"created_with_abc_keeps_abc",
                                QStringLiteral("abc"),
                                [](NoteEditor* e) { QTest::keyClicks(e, QStringLiteral("def")); },
                                {QStringLiteral("abc"), QStringLiteral("abc")}},
                      UndoCase {"typing_then_deleting_then_typing",
                                QString(),
                                [](NoteEditor* e) {
                                    QTest::keyClicks(e, QStringLiteral("abcd"));
                                    QTest::keyClick(e, Qt::Key_Backspace);
                                    QTest::keyClick(e, Qt::Key_Backspace);
                                    // The text goes "abcd", "ab", "abxy". The two Backspaces form
                                    // one step, so the second undo jumps from "ab" straight to
                                    // "abcd" without stopping at "abc".
                                    QTest::keyClicks(e, QStringLiteral("xy"));
                                },
                                {QStringLiteral("ab"), QStringLiteral("abcd"), QString()}},
                      UndoCase {"cursor_moved_away_and_back_by_keys",
                                QString(),
                                [](NoteEditor* e) {
                                    QTest::keyClicks(e, QStringLiteral("abc"));
                                    QTest::keyClick(e, Qt::Key_Left);
                                    QTest::keyClick(e, Qt::Key_Right);
                                    // The caret is back at 3, exactly where "abc" ended, so
                                    // comparing positions alone would join "de" to the first run.
                                    // The expected "abc" after one undo shows that the movement
                                    // itself ends the run.
                                    QTest::keyClicks(e, QStringLiteral("de"));
                                },
                                {QStringLiteral("abc"), QString()}},
                      UndoCase {"cursor_moved_away_and_back_by_clicks",
                                QString(),
                                [](NoteEditor* e) {
                                    QTest::keyClicks(e, QStringLiteral("abc"));
                                    click_at(e, 1);
                                    click_at(e, 3);
                                    QTest::keyClicks(e, QStringLiteral("de"));
                                },
                                {QStringLiteral("abc"), QString()}},
                      UndoCase {"paste_is_a_step_of_its_own",
                                QString(),
                                [](NoteEditor* e) {
                                    // The clipboard is filled before the typing, so nothing comes
                                    // between the typed "ab" and the paste but the paste key
                                    // itself.
                                    QApplication::clipboard()->setText(QStringLiteral("XY"));
                                    QTest::keyClicks(e, QStringLiteral("ab"));
                                    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
                                    QTest::keyClicks(e, QStringLiteral("cd"));
                                },
                                {QStringLiteral("abXY"), QStringLiteral("ab"), QString()}},
                      UndoCase {"enter_is_a_step_of_its_own",
                                QString(),
                                [](NoteEditor* e) {
                                    QTest::keyClicks(e, QStringLiteral("ab"));
                                    QTest::keyClick(e, Qt::Key_Return);
                                    // The line feed joins neither neighbour: "ab\ncd" goes back to
                                    // "ab\n", then to "ab", then to nothing.
                                    QTest::keyClicks(e, QStringLiteral("cd"));
                                },
                                {QStringLiteral("ab\n"), QStringLiteral("ab"), QString()}},
                      UndoCase {"word_deleted_after_backspaces",
                                QString(),
                                [](NoteEditor* e) {
                                    QTest::keyClicks(e, QStringLiteral("foo barx"));
                                    QTest::keyClick(e, Qt::Key_Backspace);
                                    // Removes "bar" and leaves "foo ". Both keys delete backwards,
                                    // yet they are separate steps: the first undo restores only
                                    // the word, the second the "x".
                                    QTest::keyClick(e, Qt::Key_Backspace, Qt::ControlModifier);
                                },
                                {QStringLiteral("foo bar"), QStringLiteral("foo barx"), QString()}},
                      UndoCase {"inserted_by_a_command_after_typing",
                                QString(),
                                [](NoteEditor* e) {
                                    QTest::keyClicks(e, QStringLiteral("ab"));
                                    // Text inserted by a call stays apart from the typing on both
                                    // sides, even though it lands at the caret just as typed
                                    // letters would.
                                    e->insert_text(QStringLiteral("cd"));
                                    QTest::keyClicks(e, QStringLiteral("ef"));
                                },
                                {QStringLiteral("abcd"), QStringLiteral("ab"), QString()}},
                      UndoCase {"typing_after_an_undo",
                                QString(),
                                [](NoteEditor* e) {
                                    QTest::keyClicks(e, QStringLiteral("ab"));
                                    QTest::keyClick(e, Qt::Key_Left);
                                    QTest::keyClick(e, Qt::Key_Right);
                                    QTest::keyClicks(e, QStringLiteral("cd"));
                                    undo_key(e);
                                    // The undo leaves "ab" with the caret at its end, and "x" must
                                    // still open a new step. Were it added to the old run, the
                                    // next undo would empty the page instead of giving "ab".
                                    QTest::keyClicks(e, QStringLiteral("x"));
                                },
                                {QStringLiteral("ab"), QString()}},
                      UndoCase {"typing_after_a_redo",
                                QString(),
                                [](NoteEditor* e) {
                                    QTest::keyClicks(e, QStringLiteral("ab"));
                                    QTest::keyClick(e, Qt::Key_Return);
                                    undo_key(e);
                                    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                                    // A redone step is closed to further typing: "cd" is undone
                                    // alone, leaving the line feed that the redo brought back.
                                    QTest::keyClicks(e, QStringLiteral("cd"));
                                },
                                {QStringLiteral("ab\n"), QStringLiteral("ab"), QString()}},
                      UndoCase {"marked_breaks_stay_marked_through_steps",
                                QString::fromUtf16(u"p\u2029q"),
                                [](NoteEditor* e) {
                                    // A new page's caret stands at the end, so "rs" follows "q".
                                    // The U+2029 must survive each undo as it is, while Enter adds
                                    // a plain line feed.
                                    QTest::keyClicks(e, QStringLiteral("rs"));
                                    QTest::keyClick(e, Qt::Key_Return);
                                    QTest::keyClicks(e, QStringLiteral("t"));
                                },
                                {QString::fromUtf16(u"p\u2029qrs\n"), QString::fromUtf16(u"p\u2029qrs"),
                                 QString::fromUtf16(u"p\u2029q"), QString::fromUtf16(u"p\u2029q")}}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.name); });

TEST(UndoSteps, RedoBringsBackTheWholeRun)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"));
    NoteEditor* editor = page.text();
    QTest::keyClicks(editor, QStringLiteral("one two"));
    undo_key(editor);
    EXPECT_EQ(page.get_content(), QString());
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(page.get_content(), QStringLiteral("one two"));
}

TEST(UndoSteps, EveryChangeOfARunIsAnnouncedAndUndoLeavesThePageDirty)
{
    // Declared before the page, which works on a note this notebook owns, so that the notebook
    // outlives it.
    testing::CountingNotebook notebook;
    FakeHost host;
    TabPage page(nullptr, &host, notebook.add(QStringLiteral("n"), QStringLiteral("abc")));
    NoteEditor* editor = page.text();
    QTest::keyClicks(editor, QStringLiteral("def"));
    // Three keys give three notices although they make up one undo step; the dirty mark flips on
    // the first only.
    EXPECT_EQ(notebook.edits, 3);
    EXPECT_EQ(notebook.dirty_flips, 1);

    // Back to the saved text in one step: still an edit.
    undo_key(editor);
    EXPECT_EQ(page.get_content(), QStringLiteral("abc"));
    EXPECT_TRUE(page.dirty());
    EXPECT_EQ(notebook.edits, 4);
    EXPECT_EQ(notebook.dirty_flips, 1);
}

TEST(UndoSteps, FontAndWrapChangesAreNoEdits)
{
    FakeHost host;
    TabPage page(nullptr, &host, QStringLiteral("n"), QStringLiteral("abc"));
    // Called for its effect, the result being unused: the wrap and font below are then applied to
    // a page that has an editor.
    page.text();
    page.apply_wrap(QStringLiteral("none"));
    QFont big;
    big.setPointSize(30);
    page.apply_font(big);
    EXPECT_FALSE(page.dirty());
}

}  // namespace
}  // namespace voskel
