// The find dialog driven with real keys and clicks on a real window.

#include "app/notebook_window.h"
#include "commands/command_table.h"
#include "commands/mnemonics.h"
#include "document/notebook_document.h"
#include "editor/note_editor.h"
#include "editor/paragraph_layouts.h"
#include "find/find_dialog.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "tabs/deck_sync.h"
#include "tabs/tab_commands.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace voskel {
namespace {

// Drives the real find dialog with key presses and clicks, then checks what the editor, the pages
// and the status line show. A test first calls make_window, which fills the window the fixture
// owns, then press_ctrl_f to get the dialog, then search to type into its field; later steps act
// on that same window and dialog. Results are read back through page content, cursor offsets and
// undo, so the text and its history are both covered. References to the window, its pages and its
// dialog stay usable only while the fixture's window lives. Some tests also change limits shared
// by the whole process, and put them back before checking the outcome.
class FindDialogTest : public ::testing::Test {
public:
    // A shown window whose pages hold `texts`, the first current.
    NotebookWindow& make_window(const QStringList& texts)
    {
        window = std::make_unique<NotebookWindow>(nullptr);
        // The raw pointer is kept before ownership moves into the window, so a test can script
        // answers and read the questions asked.
        auto scripted = std::make_unique<testing::ScriptedPrompter>();
        prompter = scripted.get();
        window->set_prompter(std::move(scripted));
        NotebookWindow& w = *window;
        // Goes in as an edit, so the first page starts with one undo step; the test of a cancelled
        // replace all relies on undoing it. An empty list gives an empty text here.
        w.current_text()->insert_text(texts.value(0));
        // Starts at 1 because the new window already has a page, which took the first text. Pages
        // added here have no editor yet, and several tests depend on that.
        for (qsizetype i = 1; i < texts.size(); ++i)
            w.deck_sync().add_note(std::nullopt, texts[i], false);
        // A fresh cursor replaces the one the insertion moved, so the first search does not depend
        // on where the typing ended.
        w.current_text()->set_text_cursor(TextCursor(&w.current_text()->buffer()));
        w.show();
        QApplication::setActiveWindow(&w);
        // Activation comes from the window system some time after the request, and focus is only
        // dependable once it has arrived. EXPECT is used because ASSERT returns nothing, which a
        // function returning a reference may not do.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        w.current_text()->setFocus();
        return w;
    }

    FindDialog& press_ctrl_f(NotebookWindow& w)
    {
        // The key goes to whatever holds the focus, as a user's would; the window itself takes it
        // when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_F, Qt::ControlModifier);
        EXPECT_NE(w.find_dialog(), nullptr);
        // A tool window counts as active along with its owner: wait for the real thing.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w.find_dialog(); }));
        return *w.find_dialog();
    }

    static void search(FindDialog& d, const QString& text)
    {
        // Typing adds to what the field holds, so a second search in one test would otherwise be
        // joined to the first. Keys are sent one at a time, so the dialog sees every intermediate
        // text.
        d.find_field()->clear();
        QTest::keyClicks(d.find_field(), text);
    }

    static QString selected(NotebookWindow& w)
    {
        NoteEditor* editor = w.current_text();
        const TextCursor c = editor->text_cursor();
        // Both ends are offsets into the content, so with no selection the length is 0 and the
        // result is empty.
        return editor->content().mid(c.selection_start(), c.selection_end() - c.selection_start());
    }

    // Declared before the window, so it is set up first and torn down last, outliving everything
    // the window does while closing.
    testing::TempEnv env;
    std::unique_ptr<NotebookWindow> window;
    // Owned by the window, so it dangles once the window is reset.
    testing::ScriptedPrompter* prompter = nullptr;
};

// The search order shows in the offsets: "x Ab y AB" holds matches at 2 and 7, so with case
// ignored three Returns give 2, 7 and then 2 again. Another page is reached only when the current
// one has no match at all.
TEST_F(FindDialogTest, ReturnWalksTheCurrentTabThenTheOthersIncludingHiddenOnes)
{
    NotebookWindow& w = make_window({"x Ab y AB", "none here", "hidden ab"});
    TabPage* first = w.pages()[0];
    TabPage* hidden = w.pages()[2];
    // The filter hides the third page from the deck but leaves it in pages(), which is why the
    // search can still reach it.
    w.deck().set_filter([hidden](TabPage* p) { return p != hidden; });
    EXPECT_FALSE(hidden->has_editor());

    FindDialog& d = press_ctrl_f(w);
    EXPECT_EQ(QApplication::focusWidget(), d.find_field());
    search(d, "ab");
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(w.current_page(), first);
    EXPECT_EQ(w.current_text()->text_cursor().selection_start(), 2);
    EXPECT_EQ(w.current_text()->text_cursor().position(), 4);  // the cursor after the match
    EXPECT_EQ(d.status()->text(), QStringLiteral("Found in 'Note1'"));

    // Return from a check box still walks on; case ignored finds AB.
    QTest::keyClick(d.case_box(), Qt::Key_Return);
    EXPECT_EQ(selected(w), QStringLiteral("AB"));
    EXPECT_EQ(w.current_page(), first);

    // The current tab is wrapped within before the others are searched...
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(w.current_text()->text_cursor().selection_start(), 2);

    // ... so only with Match case does the search leave it, for the hidden tab.
    QTest::mouseClick(d.case_box(), Qt::LeftButton);
    ASSERT_TRUE(d.case_box()->isChecked());
    // With case matched, lower case "ab" occurs neither in "x Ab y AB" nor in "none here", so the
    // hidden third page is the first to hold it, wherever the cursor stands.
    w.current_text()->move_cursor(QTextCursor::End);
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(w.current_page(), hidden);
    EXPECT_EQ(selected(w), QStringLiteral("ab"));
    EXPECT_EQ(d.status()->text(), QStringLiteral("Found in 'Note3'"));
    EXPECT_FALSE(w.pages()[1]->has_editor()) << "a page without a match keeps its editor unbuilt";

    search(d, "it's");
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    // A search text with an apostrophe is quoted with double quotes in the status line; other
    // texts get single quotes, as in "No match for 'beta'".
    EXPECT_EQ(d.status()->text(), QStringLiteral("No match for \"it's\""));
    // A failed search stays on the page it started from.
    EXPECT_EQ(w.current_page(), hidden);
}

// The replacement contains the search text, so this also shows that new text is not searched
// again: the matches at 1, 3 and 5 each grow by one character and "banana" becomes "baanaanaa",
// with 3 replaced.
TEST_F(FindDialogTest, ReplaceAllOfBananaIsOneUndoStepAndMarksThePage)
{
    NotebookWindow& w = make_window({"banana"});
    FindDialog& d = press_ctrl_f(w);
    search(d, "a");
    QTest::keyClicks(d.replace_field(), "aa");
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    EXPECT_EQ(w.current_text()->content(), QStringLiteral("baanaanaa"));
    EXPECT_EQ(d.status()->text(), QStringLiteral("Replaced 3 occurrences"));
    EXPECT_TRUE(w.pages()[0]->dirty());
    EXPECT_TRUE(w.is_dirty());
    w.current_text()->undo();
    EXPECT_EQ(w.current_text()->content(), QStringLiteral("banana"));
    w.current_text()->redo();
    EXPECT_EQ(w.current_text()->content(), QStringLiteral("baanaanaa"));
}

// A search longer than a line edit holds by default is searched whole: cut,
// it matched the start of what was pasted and replaced that.
TEST_F(FindDialogTest, ALongPastedSearchIsSearchedWhole)
{
    // The text is 40000 x's, a space, then 40000 x's and a y, so the whole search fits only at
    // 40001. QLineEdit holds 32767 characters by default, and a search cut to that many x's would
    // already match at 0.
    const QString start(40000, u'x');
    NotebookWindow& w = make_window({start + QStringLiteral(" ") + start + QStringLiteral("y")});
    FindDialog& d = press_ctrl_f(w);
    // Set in one go, as a paste would be; 40001 single key presses would be slow.
    d.find_field()->setText(start + QStringLiteral("y"));
    EXPECT_EQ(d.find_field()->text().size(), 40001);
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(w.current_text()->text_cursor().selection_start(), 40001);
    QTest::keyClicks(d.replace_field(), "z");
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    // The first run of x's has no y after it and must come through untouched.
    EXPECT_EQ(w.current_text()->content(), start + QStringLiteral(" z"));
}

// Replace all in a big text holds the new text alone, the history keeping
// only the matches, through any number of undos and redos.
TEST_F(FindDialogTest, ReplaceAllHoldsEachTextOnce)
{
    QString text;
    // Each line is 21 characters, so the text is 420000 units long. "word" and "name" are equally
    // long, so the replaced text has the same size and can be compared with text.size().
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("a line with one word\n");
    NotebookWindow& w = make_window({text});
    NoteEditor* editor = w.current_text();
    FindDialog& d = press_ctrl_f(w);
    search(d, "word");
    QTest::keyClicks(d.replace_field(), "name");
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    const qsizetype held = editor->buffer().held_units();
    // The allowance of 100 units is far below a second copy of the text, and also below the 80000
    // units that the 20000 removed words add up to.
    EXPECT_LE(held, text.size() + 100);
    // Each cycle ends with a redo, so the last measurement is taken in the same state as the first
    // and shows whether repetition makes the history grow.
    for (int cycle = 0; cycle < 3; ++cycle) {
        editor->undo();
        ASSERT_EQ(editor->content(), text);
        editor->redo();
    }
    EXPECT_LE(editor->buffer().held_units(), held);
}

// A match far from the view is shown in its middle with its row whole; one
// past the right edge of a line that is not wrapped is scrolled to.
TEST_F(FindDialogTest, AMatchFarAwayIsShownWholeInTheMiddle)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    // The last line is 406 characters long, so with wrapping off its end lies well beyond the
    // right edge of the view.
    text += QString(400, u'-') + QStringLiteral("needle");
    NotebookWindow& w = make_window({text});
    NoteEditor* editor = w.current_text();
    FindDialog& d = press_ctrl_f(w);
    search(d, "line 250");
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    // Lets pending layout and scrolling run before the caret's place is read.
    QApplication::processEvents();
    const QRect caret = editor->cursor_rect();
    const int height = editor->viewport()->height();
    ASSERT_TRUE(caret.isValid());
    // The whole row has to lie within the middle half of the view, so a match merely scrolled to
    // the top or bottom edge fails.
    EXPECT_GT(caret.top(), height / 4);
    EXPECT_LT(caret.bottom(), height * 3 / 4);

    w.pages()[0]->apply_wrap(QStringLiteral("none"));
    search(d, "needle");
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    QApplication::processEvents();
    // "needle" ends the text and the cursor stands after a match, so its position equals the
    // text's length.
    EXPECT_EQ(editor->text_cursor().position(), text.size());
    EXPECT_TRUE(editor->viewport()->rect().contains(editor->cursor_rect().center())) << "scrolled sideways to it";
}

// Replace all that takes long shows its progress; Cancel leaves every tab as
// it was. A result as big as a file opening asks about is built only when the
// user agrees.
TEST_F(FindDialogTest, ReplaceAllShowsProgressCancelsAndAsksBeforeAHugeResult)
{
    NotebookWindow& w = make_window({"one two one", "one more"});
    FindDialog& d = press_ctrl_f(w);
    search(d, "one");
    QTest::keyClicks(d.replace_field(), "1");

    // Atomic because two threads use it: the hook waits on a worker thread while the timer below
    // sets it on the user interface thread. Were both on one thread, the wait would keep the timer
    // from firing.
    std::atomic<bool> release {false};
    // With no delay the progress window may appear at once, so the test need not run a slow
    // replacement.
    replace_all_limits().progress_after_ms = 0;
    replace_all_limits().before_building = [&release] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    bool shown = false;
    // Fires in the event loop that keeps running while Replace all works, since the click further
    // down does not return until the work is over.
    QTimer::singleShot(100, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(top); progress && progress->isVisible()) {
                shown = true;
                QTest::keyClick(progress, Qt::Key_Escape);
            }
        // Set whether or not a progress window was found, so a missing window fails the test
        // rather than leaving the worker waiting for good.
        release = true;
    });
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    // The limits are shared by the whole process and the hook refers to a local variable, so both
    // must go back to their defaults before this test ends.
    replace_all_limits() = {};
    EXPECT_TRUE(shown) << "the progress window showed";
    EXPECT_EQ(w.pages()[0]->get_content(), QStringLiteral("one two one"));
    EXPECT_EQ(w.pages()[1]->get_content(), QStringLiteral("one more"));
    EXPECT_FALSE(w.pages()[1]->dirty());

    const qint64 ask_above = open_limits().ask_above;
    // Either new text is above this: "1 two 1" has 7 characters and "1 more" has 6.
    open_limits().ask_above = 5;
    // An answer has to be scripted before the click that asks for it. The refusal must leave the
    // texts alone, and the agreement further down lets the same click go through.
    prompter->answer(false);
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    EXPECT_EQ(prompter->seen.back().kind, QStringLiteral("yes_no"));
    EXPECT_EQ(w.pages()[0]->get_content(), QStringLiteral("one two one"));
    prompter->answer(true);
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    // Restored by hand because later tests in the process read the same limit.
    open_limits().ask_above = ask_above;
    EXPECT_EQ(w.pages()[0]->get_content(), QStringLiteral("1 two 1"));
    EXPECT_EQ(w.pages()[1]->get_content(), QStringLiteral("1 more"));
    EXPECT_EQ(d.status()->text(), QStringLiteral("Replaced 3 occurrences"));
}

// Each tab is replaced as soon as its new text is built; Cancel after some
// were takes them back, leaving every tab as it was: its text, caret, mark
// and undo steps, with nothing to redo.
TEST_F(FindDialogTest, ReplaceAllCancelledAfterSomeTabsLeavesEveryTabAsItWas)
{
    NotebookWindow& w = make_window({"one two one", "one more", "and one"});
    NoteEditor* first = w.current_text();
    // The caret is at the very end, 11, while the replaced text "1 two 1" is only 7 long. The
    // replacement therefore has to move it, and the later check proves that cancelling brings it
    // back.
    first->set_text_cursor(TextCursor(&first->buffer(), 11));
    TabPage* second = w.pages()[1];
    ASSERT_FALSE(second->has_editor());
    ASSERT_FALSE(second->dirty());
    FindDialog& d = press_ctrl_f(w);
    search(d, "one");
    QTest::keyClicks(d.replace_field(), "1");

    // Counts calls of the hook, which come from the worker side while the timer reads the count.
    std::atomic<int> building {0};
    std::atomic<bool> release {false};
    replace_all_limits().progress_after_ms = 0;
    replace_all_limits().before_building = [&] {
        // The first two calls pass straight through and the third waits, which holds the operation
        // at a point where two tabs are done and one is not.
        if (++building == 3)
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    bool seen_replaced = false;
    QTimer poll;
    // Runs on the user interface thread, so it may read the editors and send keys while the worker
    // is held.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        // Until the third call has begun there is nothing to check, so the timer just tries again
        // 10 ms later.
        if (building < 3)
            return;
        seen_replaced = first->content() == QStringLiteral("1 two 1") && second->get_content() == "1 more";
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(top); progress && progress->isVisible())
                QTest::keyClick(progress, Qt::Key_Escape);
        // Comes after Escape, so the cancel is already made when the third text is allowed to
        // finish. It also runs when no window was found, so the test cannot hang.
        release = true;
        poll.stop();
    });
    poll.start(10);
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    replace_all_limits() = {};
    EXPECT_TRUE(seen_replaced) << "the first two tabs were replaced before the third was built";
    EXPECT_EQ(d.status()->text(), QStringLiteral("Replace all cancelled; nothing was replaced"));
    EXPECT_EQ(first->content(), QStringLiteral("one two one"));
    EXPECT_EQ(first->text_cursor().position(), 11);
    EXPECT_EQ(second->get_content(), QStringLiteral("one more"));
    EXPECT_EQ(w.pages()[2]->get_content(), QStringLiteral("and one"));
    EXPECT_FALSE(second->dirty());
    EXPECT_FALSE(second->has_editor());
    // The undo steps belong to the note's session, so they can be checked on a page that has no
    // editor.
    EXPECT_FALSE(second->note().session().can_undo());
    EXPECT_FALSE(second->note().session().can_redo());
    EXPECT_FALSE(first->is_redo_available());
    // The one step left is the insertion made by make_window, so undoing it empties the page. A
    // leftover step from the cancelled replacement would give some other text here.
    first->undo();
    EXPECT_EQ(first->content(), QString());
}

// The caret keeps its place in the wording and not its number: two matches of three characters end
// at or before 11, each becomes one character, so it moves by 4 to 7. The paragraph separator must
// not come back as a line feed.
TEST_F(FindDialogTest, ReplaceAllKeepsTheCursorsPlaceAndEveryCharacter)
{
    // A paragraph separator is kept as a marked block break by the editor.
    NotebookWindow& w = make_window({QStringLiteral("one\u2029two one\nthree one")});
    NoteEditor* editor = w.current_text();
    TextCursor at(&editor->buffer());
    at.set_position(11);  // "two one|": after the second "one"
    editor->set_text_cursor(at);
    FindDialog& d = press_ctrl_f(w);
    search(d, "ONE");
    QTest::keyClicks(d.replace_field(), "1");
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    EXPECT_EQ(editor->content(), QStringLiteral("1\u2029two 1\nthree 1"));
    EXPECT_EQ(editor->text_cursor().position(), 7);  // "two 1|": still right after that word
    EXPECT_EQ(w.current_page(), w.pages()[0]);
    EXPECT_EQ(QApplication::focusWidget(), d.button("Replace all")) << "replace all leaves the focus alone";
}

// Offsets count characters of the text alone: the matches are at 10000 and at 10000 + 6 + 10000 =
// 20006. An offset mixed up with a position that also counts the inner breaks would select or
// replace the wrong characters in the second match.
TEST_F(FindDialogTest, MatchesInALineKeptInPiecesAreSelectedAndReplacedAtTheirOwnPlace)
{
    // Lines this long are held in several blocks joined by breaks that stand
    // for no character, so document positions run ahead of text offsets.
    const QString text =
        QString(10000, u'x') + QStringLiteral("needle") + QString(10000, u'y') + QStringLiteral("needle");
    NotebookWindow& w = make_window({text});
    NoteEditor* editor = w.current_text();
    // Guards the premise: if the line were held in one piece, the rest would pass without testing
    // anything.
    ASSERT_GT(ParagraphLayouts(editor->buffer()).piece_count(0), 1);
    FindDialog& d = press_ctrl_f(w);
    search(d, "needle");
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(editor->text_cursor().selection_start(), 10000);
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(selected(w), QStringLiteral("needle"));
    EXPECT_EQ(editor->text_cursor().selection_start(), 20006);

    QTest::keyClicks(d.replace_field(), "pin");
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    EXPECT_EQ(editor->content(),
              QString(10000, u'x') + QStringLiteral("pin") + QString(10000, u'y') + QStringLiteral("pin"));
    EXPECT_EQ(selected(w), QStringLiteral("pin"));  // the selected match is now its replacement
}

// The box for all tabs starts ticked, so the first click limits the replacement to the current
// page. The second run counts 2, not 3, because the first page already reads "cow".
TEST_F(FindDialogTest, ReplaceAllInTheCurrentTabOnlyAndInAllTabsWithoutBuildingMatchlessOnes)
{
    NotebookWindow& w = make_window({"cat", "cat cat", "dog"});
    FindDialog& d = press_ctrl_f(w);
    search(d, "cat");
    QTest::keyClicks(d.replace_field(), "cow");
    QTest::mouseClick(d.all_tabs_box(), Qt::LeftButton);
    ASSERT_FALSE(d.all_tabs_box()->isChecked());
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    EXPECT_EQ(w.pages()[0]->get_content(), QStringLiteral("cow"));
    EXPECT_EQ(w.pages()[1]->get_content(), QStringLiteral("cat cat"));
    EXPECT_EQ(d.status()->text(), QStringLiteral("Replaced 1 occurrence"));

    QTest::mouseClick(d.all_tabs_box(), Qt::LeftButton);
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    EXPECT_EQ(w.pages()[1]->get_content(), QStringLiteral("cow cow"));
    EXPECT_EQ(d.status()->text(), QStringLiteral("Replaced 2 occurrences"));
    EXPECT_FALSE(w.pages()[2]->has_editor());
    EXPECT_FALSE(w.pages()[2]->dirty());
    EXPECT_EQ(w.current_page(), w.pages()[0]);
}

// Replacements in a page without an editor are recorded as undo steps of its note, and the editor
// takes them over when the page is first shown.
TEST_F(FindDialogTest, ReplaceAllInATabNeverShownKeepsItUnbuiltAndUndoTakesEachBackOnceShown)
{
    NotebookWindow& w = make_window({"x", "one two one\nthree one"});
    TabPage* other = w.pages()[1];
    ASSERT_FALSE(other->has_editor());
    // Lines count from 1 and columns from 0, so this is after the five characters of "three". The
    // match on that line begins at column 6, behind the caret, so neither replacement moves it.
    other->set_cursor(QStringLiteral("2.5"));  // "three|"
    FindDialog& d = press_ctrl_f(w);
    search(d, "one");
    QTest::keyClicks(d.replace_field(), "1");
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    search(d, "two");
    // Typing would add to the "1" left from the first replacement and give "12".
    d.replace_field()->clear();
    QTest::keyClicks(d.replace_field(), "2");
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    EXPECT_FALSE(other->has_editor());
    EXPECT_TRUE(other->dirty());
    EXPECT_TRUE(w.is_dirty());
    EXPECT_EQ(other->get_content(), QStringLiteral("1 2 1\nthree 1"));
    EXPECT_EQ(other->to_dict().cursor, QStringLiteral("2.5"));

    // Selecting the page is what builds its editor.
    w.deck().select(other);
    NoteEditor* editor = other->text();
    EXPECT_EQ(editor->content(), QStringLiteral("1 2 1\nthree 1"));
    EXPECT_EQ(other->to_dict().cursor, QStringLiteral("2.5"));
    editor->undo();
    EXPECT_EQ(editor->content(), QStringLiteral("1 two 1\nthree 1"));
    editor->undo();
    EXPECT_EQ(editor->content(), QStringLiteral("one two one\nthree one"));
    // The text given to add_note is where this page's history begins, unlike the first page's,
    // which was inserted as an edit.
    EXPECT_FALSE(editor->is_undo_available());
    editor->redo();
    editor->redo();
    EXPECT_EQ(editor->content(), QStringLiteral("1 2 1\nthree 1"));
}

// The dialog outlives the page holding its last match and the notebook it was opened on, so each
// Return here has to search the pages that exist now and not what an earlier search remembered.
TEST_F(FindDialogTest, ClosingTheMatchedTabOrReplacingTheNotebookLeavesTheDialogWorking)
{
    NotebookWindow& w = make_window({"alpha", "beta"});
    FindDialog& d = press_ctrl_f(w);
    search(d, "beta");
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    ASSERT_EQ(w.current_page(), w.pages()[1]);
    prompter->answer(true);
    w.tab_commands().close_tab();  // the tab holding the selected match
    ASSERT_EQ(w.pages().size(), 1);
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(d.status()->text(), QStringLiteral("No match for 'beta'"));

    const QString path = env.file(QStringLiteral("other.vsk"));
    // The cursor still stands at the start, so the page becomes " betaalpha".
    w.current_text()->insert_text(QStringLiteral(" beta"));
    ASSERT_TRUE(w.document()._write(path));
    // Marks the notebook as unchanged before it is replaced, since no answer is scripted for a
    // question about unsaved text.
    w.document().clear_dirty();
    w.document().new_notebook();
    ASSERT_EQ(w.pages().size(), 1);
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(d.status()->text(), QStringLiteral("No match for 'beta'"));
    w.open_notebook(path);
    // Opening finishes through the event loop, so the path shows when the new notebook is in
    // place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.document().path() == path; }));
    ASSERT_EQ(w.pages().size(), 1);
    EXPECT_EQ(w.pages()[0]->get_content(), QStringLiteral(" betaalpha"));
    EXPECT_EQ(w.deck().current(), w.pages()[0]);
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(d.status()->text(), QStringLiteral("Found in 'Note1'"));
    EXPECT_EQ(selected(w), QStringLiteral("beta"));

    // QPointer turns null when the object it watches is destroyed, so it can be checked after the
    // reset, when the references to the window and the dialog may no longer be used.
    QPointer<FindDialog> dialog = &d;
    window.reset();  // the dialog goes with its window
    EXPECT_TRUE(dialog.isNull());
}

// Replace acts on the selection and then moves on from it. In "a-A-a" the selection 1 to 3 is no
// match, so only the "a" at 4 is selected; replacing that wraps to 0, and replacing that one
// shifts the "A" from 2 to 3.
TEST_F(FindDialogTest, ReplaceOnlyReplacesASelectedMatchThenSelectsTheNext)
{
    NotebookWindow& w = make_window({"a-A-a"});
    FindDialog& d = press_ctrl_f(w);
    search(d, "a");
    QTest::keyClicks(d.replace_field(), "bb");
    // Selection "-A" is not a match: nothing replaced, the next match selected.
    TextCursor c(&w.current_text()->buffer());
    c.set_position(1);
    c.set_position(3, QTextCursor::KeepAnchor);
    w.current_text()->set_text_cursor(c);
    QTest::mouseClick(d.button("Replace"), Qt::LeftButton);
    EXPECT_EQ(w.current_text()->content(), QStringLiteral("a-A-a"));
    EXPECT_EQ(w.current_text()->text_cursor().selection_start(), 4);
    // Now the selection is a match (case ignored on "A" too).
    QTest::mouseClick(d.button("Replace"), Qt::LeftButton);
    EXPECT_EQ(w.current_text()->content(), QStringLiteral("a-A-bb"));
    EXPECT_EQ(w.current_text()->text_cursor().selection_start(), 0);
    QTest::mouseClick(d.button("Replace"), Qt::LeftButton);
    EXPECT_EQ(w.current_text()->content(), QStringLiteral("bb-A-bb"));
    EXPECT_EQ(w.current_text()->text_cursor().selection_start(), 3);
}

// One window has at most one find dialog: Ctrl+F returns the open one with its fields as they
// were, and only after it is closed does the next request build a new one.
TEST_F(FindDialogTest, CtrlFRaisesTheOpenDialogAndEscapeOrCloseDestroysIt)
{
    NotebookWindow& w = make_window({"text"});
    FindDialog& d = press_ctrl_f(w);
    EXPECT_TRUE(d.isWindow());
    EXPECT_FALSE(d.isModal());
    search(d, "kept");
    QTest::mouseClick(d.case_box(), Qt::LeftButton);

    // Goes back to the editor first, so the second Ctrl+F is pressed in the main window and not in
    // the dialog.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.current_text()->setFocus();
    EXPECT_EQ(&press_ctrl_f(w), &d);
    EXPECT_EQ(d.find_field()->text(), QStringLiteral("kept"));
    EXPECT_TRUE(d.case_box()->isChecked());

    QPointer<FindDialog> gone = &d;
    QTest::keyClick(d.case_box(), Qt::Key_Escape);
    // The dialog is destroyed through the event loop after the key is handled, so its end has to
    // be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));

    // The menu entry gives a fresh dialog; so does the toolbar button after Close.
    w.commands().action("find")->trigger();
    ASSERT_NE(w.find_dialog(), nullptr);
    EXPECT_TRUE(w.find_dialog()->find_field()->text().isEmpty());
    EXPECT_FALSE(w.find_dialog()->case_box()->isChecked());
    EXPECT_TRUE(w.find_dialog()->all_tabs_box()->isChecked());
    gone = w.find_dialog();
    QTest::mouseClick(w.find_dialog()->button("Close"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
    QTest::mouseClick(w.commands().button("find"), Qt::LeftButton);
    ASSERT_NE(w.find_dialog(), nullptr);
    EXPECT_NE(w.find_dialog(), gone);
    EXPECT_EQ(without_mnemonic(w.commands().action("find")->text()), QStringLiteral("Find / Replace...\tCtrl+F"));
}

// An empty search is neither run nor reported: the status stays blank rather than saying there was
// no match, and no line feed ends up in the note.
TEST_F(FindDialogTest, ReturnInTheDialogNeverReachesTheEditorAndEmptySearchDoesNothing)
{
    NotebookWindow& w = make_window({"abc"});
    FindDialog& d = press_ctrl_f(w);
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(w.current_text()->content(), QStringLiteral("abc"));
    EXPECT_TRUE(d.status()->text().isEmpty());
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    EXPECT_TRUE(d.status()->text().isEmpty());
    EXPECT_EQ(w.current_text()->content(), QStringLiteral("abc"));
}

// Starts in the search field, which has the focus when the dialog opens, and ends there too, so
// the ten Tab presses also show that the order closes into a ring.
TEST_F(FindDialogTest, FocusOrderFollowsTheLayout)
{
    NotebookWindow& w = make_window({""});
    FindDialog& d = press_ctrl_f(w);
    const QList<QWidget*> order = {
        d.replace_field(), d.case_box(),          d.word_box(),        d.regex_box(),
        d.all_tabs_box(),  d.button("Find next"), d.button("Replace"), d.button("Replace all"),
        d.button("Close"), d.find_field()};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

// The underscore counts as part of a word, so "cat_b" is passed over along with "concat" and
// "cats". In the second page that leaves "Cat" at 8 and "cat" at 13.
TEST_F(FindDialogTest, WholeWordFindsOnlyWholeWordsAndReplacesOnlyThem)
{
    NotebookWindow& w = make_window({"concat cats", "a cat_b Cat. cat"});
    FindDialog& d = press_ctrl_f(w);
    EXPECT_FALSE(d.word_box()->isChecked());
    EXPECT_FALSE(d.regex_box()->isChecked());
    QTest::mouseClick(d.word_box(), Qt::LeftButton);
    search(d, "cat");
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(w.current_page(), w.pages()[1]) << "concat, cats and cat_b are not the word";
    EXPECT_EQ(w.current_text()->text_cursor().selection_start(), 8);
    EXPECT_EQ(selected(w), QStringLiteral("Cat"));

    // Replace replaces the selected whole word, then selects the next one.
    QTest::keyClicks(d.replace_field(), "dog");
    QTest::mouseClick(d.button("Replace"), Qt::LeftButton);
    EXPECT_EQ(w.pages()[1]->get_content(), QStringLiteral("a cat_b dog. cat"));
    EXPECT_EQ(w.current_text()->text_cursor().selection_start(), 13);
    // A selection that is part of a word is no match of the whole word.
    TextCursor part(&w.current_text()->buffer(), 2);
    // Selects "cat" inside "cat_b": the letters fit, but the word goes on, so Replace must leave
    // them.
    part.set_position(5, QTextCursor::KeepAnchor);
    w.current_text()->set_text_cursor(part);
    QTest::mouseClick(d.button("Replace"), Qt::LeftButton);
    EXPECT_EQ(w.pages()[1]->get_content(), QStringLiteral("a cat_b dog. cat"));

    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    EXPECT_EQ(w.pages()[0]->get_content(), QStringLiteral("concat cats"));
    EXPECT_EQ(w.pages()[1]->get_content(), QStringLiteral("a cat_b dog. dog"));
    // Only the "cat" at 13 is left, as Replace already changed the one at 8.
    EXPECT_EQ(d.status()->text(), QStringLiteral("Replaced 1 occurrence"));
}

// In the replacement \1 and \2 stand for the groups and \0 for the whole match. The pattern needs
// a plain space between two words, so it cannot join "Smith" to "Jane" over the line feed and
// finds nothing in "keep"; that gives 2 + 1 = 3 matches.
TEST_F(FindDialogTest, RegularExpressionGroupsAreExpandedByReplaceAllAndReplace)
{
    NotebookWindow& w = make_window({"John Smith\nJane Doe", "keep", "Ada Lovelace"});
    TabPage* first = w.pages()[0];
    FindDialog& d = press_ctrl_f(w);
    QTest::mouseClick(d.regex_box(), Qt::LeftButton);
    search(d, "(\\w+) (\\w+)");
    QTest::keyClicks(d.replace_field(), "\\2, \\1 [\\0]");
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    EXPECT_EQ(d.status()->text(), QStringLiteral("Replaced 3 occurrences"));
    EXPECT_EQ(first->get_content(), QStringLiteral("Smith, John [John Smith]\nDoe, Jane [Jane Doe]"));
    EXPECT_EQ(w.pages()[1]->get_content(), QStringLiteral("keep"));
    EXPECT_EQ(w.pages()[2]->get_content(), QStringLiteral("Lovelace, Ada [Ada Lovelace]"));
    EXPECT_EQ(w.current_page(), first) << "Replace all leaves the current tab";
    // One undo step puts every character back.
    first->text()->undo();
    EXPECT_EQ(first->get_content(), QStringLiteral("John Smith\nJane Doe"));

    // Replace expands the groups of the selected match, then selects the next.
    first->text()->set_text_cursor(TextCursor(&first->text()->buffer(), 0));
    d.replace_field()->clear();
    QTest::keyClicks(d.replace_field(), "\\2");
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(selected(w), QStringLiteral("John Smith"));
    QTest::mouseClick(d.button("Replace"), Qt::LeftButton);
    EXPECT_EQ(first->get_content(), QStringLiteral("Smith\nJane Doe"));
    EXPECT_EQ(selected(w), QStringLiteral("Jane Doe"));
}

// Whether a text is valid depends on the tick box as well as on the field, so the error line has
// to follow changes to both: "(ab" is ordinary text when the box is off and an unclosed group when
// it is on.
TEST_F(FindDialogTest, AnInvalidPatternShowsItsErrorUnderTheFieldAndFindsNothing)
{
    NotebookWindow& w = make_window({"(ab) and ab"});
    FindDialog& d = press_ctrl_f(w);
    search(d, "(ab");
    EXPECT_TRUE(d.pattern_error()->isHidden()) << "plain text is never a broken pattern";
    QTest::mouseClick(d.regex_box(), Qt::LeftButton);
    EXPECT_FALSE(d.pattern_error()->isHidden());
    EXPECT_TRUE(d.pattern_error()->text().startsWith(QStringLiteral("Invalid regular expression: ")))
        << d.pattern_error()->text().toStdString();
    // The error sits under the search field.
    EXPECT_GT(d.pattern_error()->mapTo(&d, QPoint()).y(), d.find_field()->mapTo(&d, QPoint()).y());
    EXPECT_LT(d.pattern_error()->mapTo(&d, QPoint()).y(), d.replace_field()->mapTo(&d, QPoint()).y());

    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_FALSE(w.current_text()->text_cursor().has_selection());
    QTest::keyClicks(d.replace_field(), "x");
    QTest::mouseClick(d.button("Replace all"), Qt::LeftButton);
    EXPECT_EQ(w.current_text()->content(), QStringLiteral("(ab) and ab"));
    EXPECT_TRUE(d.status()->text().isEmpty());

    // Mended, the pattern finds again and the line goes.
    QTest::keyClicks(d.find_field(), ")");
    EXPECT_TRUE(d.pattern_error()->isHidden());
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(selected(w), QStringLiteral("ab"));
    // Unticked, the same text is searched as it is.
    search(d, "(ab");
    EXPECT_FALSE(d.pattern_error()->isHidden());
    QTest::mouseClick(d.regex_box(), Qt::LeftButton);
    EXPECT_TRUE(d.pattern_error()->isHidden());
    // From the start, the plain search meets "(ab" at 0.
    w.current_text()->set_text_cursor(TextCursor(&w.current_text()->buffer(), 0));
    QTest::keyClick(d.find_field(), Qt::Key_Return);
    EXPECT_EQ(selected(w), QStringLiteral("(ab"));
}

// The two boxes come back ticked in a second dialog of the same window, while Match case was
// ticked too and does not.
TEST_F(FindDialogTest, WholeWordAndRegularExpressionAreRememberedForTheWindow)
{
    NotebookWindow& w = make_window({"x"});
    FindDialog& d = press_ctrl_f(w);
    QTest::mouseClick(d.word_box(), Qt::LeftButton);
    QTest::mouseClick(d.regex_box(), Qt::LeftButton);
    QTest::mouseClick(d.case_box(), Qt::LeftButton);
    QTest::keyClick(d.find_field(), Qt::Key_Escape);
    // The old dialog must be gone first, or Ctrl+F would return it and its boxes would prove
    // nothing about remembering.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.find_dialog() == nullptr; }));
    QApplication::setActiveWindow(&w);
    w.current_text()->setFocus();
    FindDialog& again = press_ctrl_f(w);
    EXPECT_TRUE(again.word_box()->isChecked());
    EXPECT_TRUE(again.regex_box()->isChecked());
    EXPECT_FALSE(again.case_box()->isChecked()) << "Match case starts off in every dialog";
    EXPECT_TRUE(again.all_tabs_box()->isChecked());

    // Another window starts with them off.
    NotebookWindow other(nullptr);
    other.open_find();
    ASSERT_NE(other.find_dialog(), nullptr);
    EXPECT_FALSE(other.find_dialog()->word_box()->isChecked());
    EXPECT_FALSE(other.find_dialog()->regex_box()->isChecked());
}

}  // namespace
}  // namespace voskel
