// The tab and category commands of a window, reached as a user reaches them:
// keys typed in the editor, the Tabs menu, the toolbar, presses on the strip
// and the tab context menu, with every question and message checked word
// for word through the scripted prompter.
#include "app/notebook_window.h"
#include "categories/category_commands.h"
#include "commands/mnemonics.h"
#include "editor/note_editor.h"
#include "notebook/category_model.h"
#include "notebook/notebook.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "tabs/deck_sync.h"
#include "tabs/inline_rename.h"
#include "tabs/tab_commands.h"
#include "tabs/tab_deck.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace voskel {
namespace {

using testing::script_prompts;
using testing::ScriptedPrompter;
using testing::TempEnv;
using testing::wait_until;
using Text = std::optional<QString>;
// The reply to a message that offers nothing to choose, as the error prompts here.
const ScriptedPrompter::Reply OK = std::monostate {};

// The entries of a menu as the user reads them (mnemonic marks gone, a
// doubled '&' single): "-" for a separator, "label >" followed by the
// submenu's entries in brackets, "(label)" for a disabled entry.
QStringList entries(const QMenu* menu)
{
    // The submenu test comes before the enabled test, so a submenu is written as "label > [...]"
    // whether or not it is enabled. An empty one reads "Recently closed > []".
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out.append(QStringLiteral("-"));
        else if (a->menu())
            out.append(without_mnemonic(a->text()) + QStringLiteral(" > [") +
                       entries(a->menu()).join(QStringLiteral(", ")) + QStringLiteral("]"));
        else
            out.append(a->isEnabled() ? without_mnemonic(a->text())
                                      : QStringLiteral("(%1)").arg(without_mnemonic(a->text())));
    }
    return out;
}

// Searches depth first and returns the first match. The text includes the shortcut after the tab
// character, so "Close tab" alone does not find "Close tab\tCtrl+W". The result is null when
// nothing matches, and most callers trigger it without a check.
QAction* find_action(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (without_mnemonic(a->text()) == text)
            return a;
        if (a->menu())
            if (QAction* inner = find_action(a->menu(), text))
                return inner;
    }
    return nullptr;
}

// Each test gets a shown, active window whose prompts are answered from a script. Answers are
// queued before the action that asks, and what was asked is read back afterwards from the
// prompter's seen list.
class TabCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<NotebookWindow>(nullptr);
        prompter = script_prompts(*window);
        // Wide enough that a press at x 900 falls beyond two short chips, which the empty strip
        // test needs.
        window->resize(1000, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        // Focus checks and keys sent to the focused widget need an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // An answer left over means that an expected question never came, which the test body
        // might not notice. It is checked before the window is reset, as the prompter was set up
        // for that window.
        EXPECT_TRUE(prompter->replies.empty()) << "scripted answers left unused";
        window.reset();
    }

    NotebookWindow& w() { return *window; }
    TabDeck* deck() { return &window->deck(); }
    QWidget* strip() { return deck()->strip(); }
    // The notebook's tabs: the first one of the window renamed, and more.
    QList<TabPage*> tabs(const QStringList& names, const QStringList& texts = {})
    {
        // The window starts with one page, which takes the first name; the others are added
        // without becoming current. The returned list is a snapshot in creation order, so p[0]
        // still means the first page after tabs have been moved.
        TabPage* first = w().pages().constFirst();
        first->name = names.value(0);
        if (!texts.value(0).isEmpty())
            first->text()->set_content(texts.value(0));
        // value() gives an empty string past the end of the texts, so a short list leaves the
        // remaining tabs blank.
        for (qsizetype i = 1; i < names.size(); ++i)
            w().deck_sync().add_note(names[i], texts.value(i), false);
        w().deck().select(first);
        // Comes last, so that the set-up itself does not count when a test asks whether the
        // notebook is dirty.
        w().document().clear_dirty();
        return w().pages();
    }
    // Reads the notebook's pages and not the strip, so tabs hidden by the category filter are
    // listed too.
    QStringList names() const
    {
        QStringList out;
        for (TabPage* p : window->pages())
            out.append(p->name);
        return out;
    }
    // Takes the middle of the page's span, so a chip from x 100 to 180 gives (140, 20). A page
    // hidden by the filter has no span: the test then fails and the point is (0, 0).
    QPoint chip_centre(TabPage* page)
    {
        for (const auto& [p, span] : deck()->spans())
            if (p == page)
                return {(span.x0 + span.x1) / 2, 20};
        ADD_FAILURE() << "no chip";
        return {};
    }
    NoteEditor* focus_editor()
    {
        NoteEditor* editor = w().current_text();
        editor->setFocus();
        // Focus may arrive only through the event loop, hence the wait. It is an EXPECT because a
        // fatal assertion can't be used in a function that returns a value.
        EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == editor; }));
        return editor;
    }
    // Runs `act` on the popup menu that the next right press opens.
    void on_next_popup(std::function<void(QMenu*)> act)
    {
        // Must be called before the press, since the callback runs while the menu is open. That
        // also lets callers capture locals by reference. With the window as context, the call is
        // dropped if the window is destroyed first.
        QTimer::singleShot(0, window.get(), [act] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Leaves only this callback, not the test, so a missing menu also shows up in the
            // checks that follow.
            ASSERT_NE(menu, nullptr);
            act(menu);
            // Closing the menu lets the press that opened it return to the test.
            menu->close();
        });
    }
    // Counts prompts of every kind, so an earlier file dialog or error message shifts the index.
    // An index past the end throws.
    QString question(int i) const { return prompter->seen.at(std::size_t(i)).text; }
    QMenu* tabs_menu() const
    {
        for (QAction* a : window->menuBar()->actions())
            if (without_mnemonic(a->text()) == QLatin1String("Tabs"))
                return a->menu();
        return nullptr;
    }
    // Looks the entry up afresh on each call, so a test sees its present state after a close or a
    // reopen.
    QAction* reopen_entry() const
    {
        return find_action(tabs_menu(), QStringLiteral("Reopen closed tab\tCtrl+Shift+T"));
    }
    QStringList recently_closed() const
    {
        for (QAction* a : tabs_menu()->actions())
            if (a->menu() && without_mnemonic(a->text()) == QLatin1String("Recently closed"))
                return entries(a->menu());
        ADD_FAILURE() << "no Recently closed";
        return {};
    }
    // Goes to whatever has the focus, as real typing does, so some widget must have it.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }

    // Declared before the window so that it exists first and is destroyed last.
    TempEnv env;
    std::unique_ptr<NotebookWindow> window;
    ScriptedPrompter* prompter = nullptr;
};

// Tries the key, the command for the current tab, the command with an index and a middle press.
// The tab has text, so the empty list of prompts shows that the last tab is refused before any
// question is put.
TEST_F(TabCommandsTest, TheOnlyTabNeverCloses)
{
    tabs({"Only"}, {"some text"});
    focus_editor();
    QTest::keyClick(w().current_text(), Qt::Key_W, Qt::ControlModifier);
    w().tab_commands().close_tab();
    w().tab_commands().close_tab(0);
    QTest::mouseClick(strip(), Qt::MiddleButton, {}, chip_centre(w().pages()[0]));
    EXPECT_EQ(names(), QStringList {"Only"});
    EXPECT_TRUE(prompter->seen.empty());
    EXPECT_FALSE(w().is_dirty());
}

TEST_F(TabCommandsTest, CloseAsksOnlyForTabsWithTextQuotingTheName)
{
    const auto p = tabs({"Blank", "It's \"it\"\\", "Third"}, {"", "text", ""});
    // The current tab is the one that close_tab() without an index closes.
    w().deck().select(p[0]);
    // White space only: no question.
    p[0]->text()->set_content(QStringLiteral(" \n\t\u3000"));
    w().tab_commands().close_tab();
    EXPECT_EQ(names(), (QStringList {"It's \"it\"\\", "Third"}));
    EXPECT_TRUE(prompter->seen.empty());
    // Closing a blank tab asks nothing but still changes the notebook.
    EXPECT_TRUE(w().is_dirty());

    prompter->answer(false);
    w().tab_commands().close_tab(0);
    // The name is set in single quotes. Inside it a single quote and a backslash each get a
    // backslash before them, while double quotes stay as they are.
    EXPECT_EQ(question(0),
              QStringLiteral("Close tab 'It\\'s \"it\"\\\\'? Its text will be removed from the notebook."));
    EXPECT_EQ(prompter->seen[0].title, QStringLiteral("Voskel"));
    EXPECT_EQ(names().size(), 2);
    prompter->answer(true);
    // The tab with text is first again after the refusal, and a middle press asks the same
    // question as the command.
    QTest::mouseClick(strip(), Qt::MiddleButton, {}, chip_centre(w().pages()[0]));
    EXPECT_EQ(names(), QStringList {"Third"});
    EXPECT_EQ(w().current_page(), w().pages()[0]);
}

TEST_F(TabCommandsTest, CloseThreeTabsFromTheContextMenu)
{
    const auto p = tabs({"A", "B", "C", "D"}, {"a", "b", "c", "d"});
    // A is current but is not ticked, so these presses select exactly B, C and D and the menu
    // counts 3.
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ControlModifier, chip_centre(p[1]));
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ControlModifier, chip_centre(p[2]));
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ControlModifier, chip_centre(p[3]));
    // Replies are used in the order of the questions: B is closed, C is kept, D is closed.
    prompter->answer(true);
    prompter->answer(false);
    prompter->answer(true);
    QStringList shown;
    on_next_popup([&](QMenu* menu) {
        shown = entries(menu);
        // The questions are answered while the popup is still open, so the three replies must be
        // queued before the press.
        find_action(menu, QStringLiteral("Close 3 tabs"))->trigger();
    });
    QTest::mouseClick(strip(), Qt::RightButton, {}, chip_centre(p[2]));
    EXPECT_EQ(shown,
              (QStringList {"(3 tabs selected)", "-", "Move them to > [Loose tabs, New category...]", "-",
                            "Close 3 tabs", "-", "New note"}));
    // Fatal, because question(2) below would throw if fewer had been asked.
    ASSERT_EQ(prompter->seen.size(), 3u);
    EXPECT_EQ(question(0), QStringLiteral("Close tab 'B'? Its text will be removed from the notebook."));
    EXPECT_EQ(question(1), QStringLiteral("Close tab 'C'? Its text will be removed from the notebook."));
    EXPECT_EQ(question(2), QStringLiteral("Close tab 'D'? Its text will be removed from the notebook."));
    // Refusing C does not end the run: D is still asked about and closed.
    EXPECT_EQ(names(), (QStringList {"A", "C"}));
    // With the ticked tabs dealt with, the selection falls back to the current tab alone.
    EXPECT_TRUE(deck()->selection() == QList<TabPage*> {w().current_page()});
}

TEST_F(TabCommandsTest, ClosingEveryTabKeepsTheLastOne)
{
    const auto p = tabs({"A", "B", "C"});
    // The tabs are blank, so nothing is asked. A and B go, and C stays because by then it is the
    // only one.
    w().tab_commands()._close_tabs(p);
    EXPECT_EQ(names(), QStringList {"C"});
}

TEST_F(TabCommandsTest, CloseOtherTabs)
{
    const auto p = tabs({"A", "B", "C"}, {"a", "", ""});
    w().deck().select(p[1]);
    // One question covers the whole group. It counts both tabs to be closed, though only A has
    // text.
    prompter->answer(false);
    w().tab_commands().close_other_tabs();
    EXPECT_EQ(question(0), QStringLiteral("Close 2 other tabs? Their text will be removed from the notebook."));
    EXPECT_EQ(names().size(), 3);
    // A refusal leaves the tabs and the dirty mark alone.
    EXPECT_FALSE(w().is_dirty());
    prompter->answer(true);
    w().tab_commands().close_other_tabs();
    EXPECT_EQ(names(), QStringList {"B"});
    EXPECT_TRUE(w().is_dirty());
    w().tab_commands().close_other_tabs();  // nobody else: nothing, no question
    EXPECT_EQ(prompter->seen.size(), 2u);

    // One other tab with text checks the singular form of the same question.
    w().deck_sync().add_note(QStringLiteral("E"), QStringLiteral("e"), false);
    prompter->answer(true);
    w().tab_commands().close_other_tabs();
    EXPECT_EQ(question(2), QStringLiteral("Close 1 other tab? Their text will be removed from the notebook."));
}

TEST_F(TabCommandsTest, WithNoCurrentTabCloseOthersDoesNothing)
{
    const auto p = tabs({"A", "B", "C"});
    // With no category selected the strip is empty, yet A stays current until it is closed.
    w().category_commands().set_all_categories(false);  // nothing passes; A stays current
    ASSERT_EQ(w().current_page(), p[0]);
    w().tab_commands().close_tab(0);
    // B and C still exist but do not pass the filter, so neither becomes current.
    EXPECT_EQ(w().current_page(), nullptr);
    // Without a current tab there is nothing to measure "other" against, so no tab may be closed.
    w().tab_commands().close_other_tabs();
    EXPECT_EQ(names(), (QStringList {"B", "C"}));
    EXPECT_TRUE(deck()->spans().empty());  // the strip says "No tabs in this category"
}

TEST_F(TabCommandsTest, DuplicateNamesTheCopyAndFilesItLoose)
{
    const auto p = tabs({"Note1"}, {"Some text\nline two"});
    p[0]->category = QStringLiteral("Work");
    // Selects the category set directly on the page as well, so the filter shows both the original
    // and its copy.
    w().category_commands().set_all_categories(true);
    w().tab_commands().duplicate_tab();
    TabPage* copy = w().current_page();
    EXPECT_EQ(copy->name, QStringLiteral("Note1 copy"));
    EXPECT_EQ(copy->get_content(), QStringLiteral("Some text\nline two"));
    EXPECT_FALSE(copy->has_category());
    // The copy's own mark is clean while the notebook's is set: the two are kept apart.
    EXPECT_FALSE(copy->dirty());
    EXPECT_TRUE(w().is_dirty());
    // Duplicating leaves the copy current, so the original has to be selected again before each
    // further copy of it.
    w().deck().select(p[0]);
    w().tab_commands().duplicate_tab();
    w().deck().select(p[0]);
    w().tab_commands().duplicate_tab();
    w().deck().select(copy);
    w().tab_commands().duplicate_tab();
    // Copies go to the end of the notebook, not beside their source. " copy" is added to the
    // source's name and a number follows when that is taken, so copying "Note1 copy" gives "Note1
    // copy copy".
    EXPECT_EQ(names(), (QStringList {"Note1", "Note1 copy", "Note1 copy 2", "Note1 copy 3", "Note1 copy copy"}));
}

TEST_F(TabCommandsTest, RenameRefusesAnotherTabsNameWithAQuotedMessage)
{
    const auto p = tabs({"First", "a'b\"c\\d"});
    prompter->answer(OK);
    // The typed name is trimmed before it is compared, so the spaces around it do not hide the
    // clash.
    EXPECT_FALSE(w().tab_commands().apply_tab_rename(p[0], QStringLiteral("  a'b\"c\\d ")));
    ASSERT_EQ(prompter->kinds(), QStringList {"error"});
    EXPECT_EQ(question(0), QStringLiteral("A tab named 'a\\'b\"c\\\\d' already exists."));
    EXPECT_EQ(p[0]->name, QStringLiteral("First"));
    EXPECT_FALSE(w().is_dirty());

    // A blank or unchanged name is turned down silently: the count of prompts at the end is still
    // the one from the clash.
    EXPECT_FALSE(w().tab_commands().apply_tab_rename(p[0], QStringLiteral("   ")));
    EXPECT_FALSE(w().tab_commands().apply_tab_rename(p[0], QStringLiteral("First")));
    EXPECT_FALSE(w().is_dirty());
    // Names differ by case, so "FIRST" is free although "First" exists.
    EXPECT_TRUE(w().tab_commands().apply_tab_rename(p[1], QStringLiteral("FIRST")));
    EXPECT_EQ(p[1]->name, QStringLiteral("FIRST"));
    EXPECT_EQ(p[1]->text()->accessibleName(), QStringLiteral("FIRST"));  // what a screen reader says
    EXPECT_TRUE(w().is_dirty());
    EXPECT_EQ(prompter->seen.size(), 1u);
}

TEST_F(TabCommandsTest, F2RenamesTheCurrentTabInPlace)
{
    const auto p = tabs({"A", "B"});
    w().deck().select(p[1]);
    QTest::keyClick(focus_editor(), Qt::Key_F2);
    InlineRename* box = deck()->rename_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->page(), p[1]);
    EXPECT_EQ(box->entry()->text(), QStringLiteral("B"));
    // The box gets the focus through the event loop; keys sent earlier could be lost.
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == box->entry(); }));
    // Typing replaces the old name instead of adding to it, as the result "Plans" shows.
    QTest::keyClicks(box->entry(), QStringLiteral("Plans"));
    QTest::keyClick(box->entry(), Qt::Key_Return);
    EXPECT_EQ(p[1]->name, QStringLiteral("Plans"));
    EXPECT_TRUE(w().is_dirty());
    EXPECT_EQ(deck()->rename_box(), nullptr);
    // The editor has the focus again, whatever the event loop does next:
    // what is typed now goes into the text.
    QTest::qWait(50);
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == p[1]->text(); }));
    // Escape leaves the name and gives the focus back too.
    QTest::keyClick(focus_editor(), Qt::Key_F2);
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == deck()->rename_box()->entry(); }));
    QTest::keyClick(deck()->rename_box()->entry(), Qt::Key_Escape);
    QTest::qWait(50);
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == p[1]->text(); }));
    EXPECT_EQ(p[1]->name, QStringLiteral("Plans"));

    // A name another tab has is refused with the message; the box closes.
    w().tab_commands().rename_tab();
    // setText fills in the clashing name; Return then applies it, and the error is answered within
    // that key press.
    deck()->rename_box()->entry()->setText(QStringLiteral("A"));
    prompter->answer(OK);
    QTest::keyClick(deck()->rename_box()->entry(), Qt::Key_Return);
    EXPECT_EQ(question(0), QStringLiteral("A tab named 'A' already exists."));
    EXPECT_EQ(p[1]->name, QStringLiteral("Plans"));
    EXPECT_EQ(deck()->rename_box(), nullptr);
}

TEST_F(TabCommandsTest, ARenameBoxEndsQuietlyWhenItsTabOrNotebookGoes)
{
    const auto p = tabs({"A", "B"});
    // The tab is made current first, because rename_tab() opens its box on the current tab.
    w().deck().select(p[1]);
    w().tab_commands().rename_tab();
    QLineEdit* entry = deck()->rename_box()->entry();
    entry->setText(QStringLiteral("Typed"));
    // Ctrl+W typed in the box closes the tab being renamed.
    QTest::keyClick(entry, Qt::Key_W, Qt::ControlModifier);
    // B is blank, so it closes without a question, and the typed name does not end up on A.
    EXPECT_EQ(names(), QStringList {"A"});
    EXPECT_EQ(deck()->rename_box(), nullptr);

    // Added as the current tab this time, so the next box opens on it.
    w().deck_sync().add_note(QStringLiteral("C"), QString(), true);
    w().tab_commands().rename_tab();
    deck()->rename_box()->entry()->setText(QStringLiteral("Typed"));
    // The notebook is dirty from closing B, so starting a new one asks first. The question takes
    // an Answer value here, not a bool.
    prompter->answer(Answer::No);  // discard the changed notebook
    w().document().new_notebook();
    EXPECT_EQ(deck()->rename_box(), nullptr);
    EXPECT_EQ(names(), QStringList {"Note1"});
    EXPECT_FALSE(w().is_dirty());
    // The box's entry may be destroyed only later by the event loop, so the test waits for it to
    // disappear from the strip.
    ASSERT_TRUE(wait_until([&] { return strip()->findChildren<QLineEdit*>().isEmpty(); }));
}

TEST_F(TabCommandsTest, RenameOfAHiddenTabOpensNoBox)
{
    const auto p = tabs({"A", "B"});
    p[0]->category = QStringLiteral("Hidden");
    w().category_commands().set_all_categories(true);
    // Selected while its category is still shown. Hiding the category afterwards leaves A current
    // with no chip on the strip for a box to cover.
    w().deck().select(p[0]);
    w().categories().deselect(QStringLiteral("Hidden"));
    w().deck().refresh();
    w().tab_commands().rename_tab();
    EXPECT_EQ(deck()->rename_box(), nullptr);
    EXPECT_EQ(w().current_page(), p[0]);
}

TEST_F(TabCommandsTest, MoveKeysAndEdges)
{
    const auto p = tabs({"A", "B", "C"});
    NoteEditor* editor = focus_editor();
    // A is already first, so moving left does nothing and must not mark the notebook dirty.
    QTest::keyClick(editor, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(names(), (QStringList {"A", "B", "C"}));
    EXPECT_FALSE(w().is_dirty());
    QTest::keyClick(editor, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(names(), (QStringList {"B", "A", "C"}));
    // The current tab is the one that moved; its page pointer stays the same.
    EXPECT_EQ(w().current_page(), p[0]);
    EXPECT_TRUE(w().is_dirty());
    EXPECT_TRUE(editor->content().isEmpty());

    // A hidden tab counts: moving right passes it without visible change.
    p[2]->category = QStringLiteral("Hidden");
    // C is filed and then filtered out, leaving B and A on the strip.
    w().category_commands().set_all_categories(true);
    w().categories().deselect(QStringLiteral("Hidden"));
    w().category_commands().apply_category_filter();
    // The order is B, A, C before this, so A trades places with the hidden C. The next call finds
    // A last and does nothing.
    w().tab_commands().move_tab(+1);
    EXPECT_EQ(names(), (QStringList {"B", "C", "A"}));
    w().tab_commands().move_tab(+1);
    EXPECT_EQ(names(), (QStringList {"B", "C", "A"}));
}

TEST_F(TabCommandsTest, CycleWrapsOverTheShownTabsOnly)
{
    // A is current at the start. B is hidden below, so the round is A, C, D, which are indexes 0,
    // 2 and 3.
    const auto p = tabs({"A", "B", "C", "D"});
    p[1]->category = QStringLiteral("Hidden");
    w().category_commands().set_all_categories(true);
    w().categories().deselect(QStringLiteral("Hidden"));
    w().category_commands().apply_category_filter();
    NoteEditor* editor = focus_editor();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int expected;
    };
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier;
    // Traced from 0: forward to 2, to 3, round to 0, then back round to 3, to 2, and past hidden 1
    // to 0. Qt reports Shift+Tab as Key_Backtab, hence that key in the fourth step.
    const Step steps[] = {
        {Qt::Key_Tab, C, 2},         {Qt::Key_PageDown, C, 3}, {Qt::Key_Tab, C, 0},
        {Qt::Key_Backtab, C | S, 3}, {Qt::Key_PageUp, C, 2},   {Qt::Key_PageUp, C, 0},
    };
    for (const Step& step : steps) {
        // The focused widget is asked for anew at each step, since changing tabs can move the
        // focus to another page's editor.
        QTest::keyClick(QApplication::focusWidget(), step.key, step.mods);
        EXPECT_EQ(w().current_page(), p[step.expected]) << step.key;
    }
    // A key that ran its command must not also put a tab character into a text. Pages without an
    // editor are skipped.
    for (TabPage* page : p) {
        if (page->has_editor()) {
            EXPECT_TRUE(page->text()->content().isEmpty());
        }
    }
    (void)editor;

    // With the current tab hidden, next and previous do nothing.
    w().deck().select(p[1]);
    w().tab_commands().cycle_tab(+1);
    w().tab_commands().cycle_tab(-1);
    EXPECT_EQ(w().current_page(), p[1]);
}

// The editor has uses of its own for some of these keys, so each is sent to it directly and the
// text is compared afterwards.
TEST_F(TabCommandsTest, WindowKeysInTheEditorRunTheirCommandAndLeaveTheTextAlone)
{
    tabs({"A"}, {"hello"});
    NoteEditor* editor = focus_editor();
    // With the cursor at the end, Ctrl+K would have nothing to cut, so that key is tried again
    // from the start.
    editor->move_cursor(QTextCursor::End);
    prompter->answer(Text());  // the open dialog, cancelled
    QTest::keyClick(editor, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(prompter->kinds(), QStringList {"open"});
    EXPECT_EQ(editor->content(), QStringLiteral("hello"));
    for (Qt::Key key : {Qt::Key_K, Qt::Key_D}) {
        QTest::keyClick(editor, key, Qt::ControlModifier);
        EXPECT_EQ(editor->content(), QStringLiteral("hello")) << key;
    }
    editor->move_cursor(QTextCursor::Start);
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);  // would cut the line
    EXPECT_EQ(editor->content(), QStringLiteral("hello"));

    QTest::keyClick(editor, Qt::Key_T, Qt::ControlModifier);
    // The new tab is numbered by its place: Note2 after one tab, as Note3 after two in the toolbar
    // test.
    ASSERT_EQ(names(), (QStringList {"A", "Note2"}));
    EXPECT_EQ(editor->content(), QStringLiteral("hello"));
    NoteEditor* fresh = w().current_text();
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == fresh; }));
    QTest::keyClick(fresh, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w().current_page()->name, QStringLiteral("A"));
    // Ctrl+Tab left the new tab without typing a tab character into it.
    EXPECT_TRUE(fresh->content().isEmpty());
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == editor; }));
    prompter->answer(true);
    QTest::keyClick(editor, Qt::Key_W, Qt::ControlModifier);
    // Index 1, because the open dialog was prompt 0.
    EXPECT_EQ(question(1), QStringLiteral("Close tab 'A'? Its text will be removed from the notebook."));
    EXPECT_EQ(names(), QStringList {"Note2"});
    EXPECT_TRUE(w().current_text()->content().isEmpty());
}

TEST_F(TabCommandsTest, NewTabLandsInTheOneSelectedCategory)
{
    const auto p = tabs({"A"});
    w().categories().categories = {{"Work", "amber", false}};
    // Clears the selection first, so that Work is the only category selected when the tab is made.
    w().category_commands().set_all_categories(false);
    w().categories().select(QStringLiteral("Work"));
    w().category_commands().apply_category_filter();
    QTest::keyClick(focus_editor(), Qt::Key_T, Qt::ControlModifier);
    TabPage* fresh = w().current_page();
    ASSERT_NE(fresh, p[0]);
    EXPECT_EQ(fresh->category, QStringLiteral("Work"));
    // A is loose and so filtered out; the new tab is seen only because it took the selected
    // category.
    EXPECT_EQ(deck()->visible(), QList<TabPage*> {fresh});
    EXPECT_TRUE(w().is_dirty());
}

TEST_F(TabCommandsTest, ContextMenuOnEmptyStripOffersOnlyANewNote)
{
    tabs({"A", "B"});
    QStringList shown;
    on_next_popup([&](QMenu* menu) {
        shown = entries(menu);
        // Triggers the first entry, which the check below shows to be the only one.
        menu->actions().constFirst()->trigger();
    });
    QTest::mouseClick(strip(), Qt::RightButton, {}, QPoint(900, 20));
    EXPECT_EQ(shown, QStringList {"New note"});
    EXPECT_EQ(names().size(), 3);
}

TEST_F(TabCommandsTest, OneTabMenuActsOnTheCurrentOrTheChosenTab)
{
    const auto p = tabs({"A", "B", "C"});
    w().categories().categories = {{"Work", "amber", false}, {"R&D", "blue", false}};
    w().category_commands().set_all_categories(true);
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ControlModifier, chip_centre(p[1]));  // B ticked alone, A current
    // Builds the menu without showing it, so nothing blocks and no popup callback is needed. The
    // test deletes it itself.
    QMenu* menu = w().tab_commands()._build_tab_menu(p[1]);
    EXPECT_EQ(entries(menu),
              (QStringList {"Rename...", "Duplicate", "Move it to > [Work, R&D, -, Loose tabs, New category...]", "-",
                            "Move left", "Move right", "-", "Close", "Close other tabs", "-", "New note"}));
    // The category's name holds a "&", which the menu text must escape; the helper undoes that, so
    // the search uses the plain name.
    find_action(menu, QStringLiteral("R&D"))->trigger();  // files the chosen tab, B
    EXPECT_EQ(p[1]->category, QStringLiteral("R&D"));
    EXPECT_FALSE(p[0]->has_category());
    // Filing a tab also makes it current.
    EXPECT_EQ(w().current_page(), p[1]);
    delete menu;

    w().deck().select(p[0]);
    QTest::mouseClick(strip(), Qt::LeftButton, Qt::ControlModifier, chip_centre(p[2]));
    menu = w().tab_commands()._build_tab_menu(p[2]);
    // C is ticked and the menu was built for it, but Duplicate goes by the current tab. Only the
    // move entry goes by the chosen one.
    find_action(menu, QStringLiteral("Duplicate"))->trigger();  // the current tab, A
    EXPECT_EQ(names().last(), QStringLiteral("A copy"));
    delete menu;
}

TEST_F(TabCommandsTest, MovingTabsToACategoryShowsThatCategory)
{
    const auto p = tabs({"A", "B", "C"});
    w().categories().categories = {{"Work", "amber", false}};
    w().category_commands().set_all_categories(false);
    // nullopt stands for the loose tabs, so at this point the three are in view.
    w().categories().select(std::nullopt);
    w().category_commands().apply_category_filter();
    // The list is given as C, B on purpose: the first page of the list becomes current, not the
    // first in the notebook.
    w().tab_commands()._move_tabs_to({p[2], p[1]}, QStringLiteral("Work"));
    EXPECT_EQ(p[1]->category, QStringLiteral("Work"));
    EXPECT_EQ(p[2]->category, QStringLiteral("Work"));
    EXPECT_TRUE(w().categories().is_selected(QStringLiteral("Work")));
    EXPECT_EQ(w().current_page(), p[2]);
    EXPECT_TRUE(w().is_dirty());
    // An empty name files the tab as loose.
    w().tab_commands()._move_tabs_to({p[1]}, QStringLiteral(""));
    EXPECT_FALSE(p[1]->has_category());
}

TEST_F(TabCommandsTest, NewCategoryFromTheMenu)
{
    const auto p = tabs({"A", "B"});
    w().categories().categories = {{"Work", "amber", false}};
    w().category_commands().set_all_categories(true);
    w().deck().select(p[1]);  // as a right press on it would
    // A fresh menu is built for each try and deleted afterwards, so it reflects the categories as
    // they are by then.
    auto choose_new_category = [&] {
        QMenu* menu = w().tab_commands()._build_tab_menu(p[1]);
        find_action(menu, QStringLiteral("New category..."))->trigger();
        delete menu;
    };
    prompter->answer(Text());  // cancelled
    choose_new_category();
    EXPECT_EQ(prompter->seen[0].kind, QStringLiteral("text"));
    EXPECT_EQ(prompter->seen[0].title, QStringLiteral("New category"));
    EXPECT_EQ(prompter->seen[0].text, QStringLiteral("Category name:"));
    prompter->answer(Text(QStringLiteral("   ")));  // spaces only: no message
    choose_new_category();
    // Two replies are needed: the name, which is trimmed to "Work" and clashes, and then the error
    // message.
    prompter->answer(Text(QStringLiteral(" Work ")));
    prompter->answer(OK);
    choose_new_category();
    // Cancelling and entering only spaces each put one question and no message; only the clash
    // adds an error.
    EXPECT_EQ(prompter->kinds(), (QStringList {"text", "text", "text", "error"}));
    EXPECT_EQ(question(3), QStringLiteral("A category named 'Work' already exists."));
    EXPECT_FALSE(p[1]->has_category());
    // None of the three failed tries files the tab or marks the notebook dirty.
    EXPECT_FALSE(w().is_dirty());

    prompter->answer(Text(QStringLiteral(" Ideas ")));
    choose_new_category();
    EXPECT_EQ(p[1]->category, QStringLiteral("Ideas"));
    // The trimmed name is added at the end of the list.
    EXPECT_EQ(w().categories().categories.back().name, QStringLiteral("Ideas"));
    EXPECT_TRUE(w().is_dirty());
}

TEST_F(TabCommandsTest, DeletingACategoryAsksWithTheCount)
{
    const auto p = tabs({"A", "B", "C"});
    w().categories().categories = {{"Two", "amber", false}, {"One", "blue", false}, {"None", "grey", false}};
    // Written straight to the pages, so the notebook is still clean when the refused deletion is
    // checked.
    p[0]->category = p[1]->category = QStringLiteral("Two");
    p[2]->category = QStringLiteral("One");
    prompter->answer(false);
    w().category_commands()._delete_category(QStringLiteral("Two"));
    EXPECT_EQ(question(0),
              QStringLiteral("Delete the category 'Two'? Its 2 tabs stay in the notebook and become loose."));
    EXPECT_EQ(w().categories().categories.size(), 3u);
    EXPECT_FALSE(w().is_dirty());
    prompter->answer(true);
    w().category_commands()._delete_category(QStringLiteral("One"));
    EXPECT_EQ(question(1),
              QStringLiteral("Delete the category 'One'? Its 1 tab stay in the notebook and become loose."));
    // Deleting the category keeps its tab and makes it loose.
    EXPECT_FALSE(p[2]->has_category());
    // No tab is affected, so the category goes at once and no reply is queued.
    w().category_commands()._delete_category(QStringLiteral("None"));  // no tabs: no question
    EXPECT_EQ(prompter->seen.size(), 2u);
    ASSERT_EQ(w().categories().categories.size(), 1u);
    EXPECT_EQ(w().categories().categories[0].name, QStringLiteral("Two"));
    EXPECT_TRUE(w().is_dirty());
}

TEST_F(TabCommandsTest, AnEmptyFilterKeepsTheCurrentTabOnScreen)
{
    const auto p = tabs({"A", "B"});
    w().deck().select(p[1]);
    // Empties the strip, but the current page must stay visible, so that a filter never blanks the
    // editor.
    w().category_commands().set_all_categories(false);
    EXPECT_TRUE(deck()->spans().empty());
    EXPECT_EQ(w().current_page(), p[1]);
    EXPECT_TRUE(p[1]->isVisible());
    w().category_commands().set_all_categories(true);
    EXPECT_EQ(w().current_page(), p[1]);
    // The strip is not left scrolled after being empty and filled again.
    EXPECT_EQ(deck()->offset(), 0);
}

TEST_F(TabCommandsTest, TabsMenuAndToolbar)
{
    tabs({"A", "B"});
    QMenu* tabs_menu = nullptr;
    for (QAction* a : w().menuBar()->actions())
        if (without_mnemonic(a->text()) == QLatin1String("Tabs"))
            tabs_menu = a->menu();
    ASSERT_NE(tabs_menu, nullptr);
    // Nothing has been closed yet, so the reopen entry is disabled and the cascade empty. The
    // shortcuts are part of the entry texts.
    EXPECT_EQ(entries(tabs_menu),
              (QStringList {"New tab\tCtrl+T", "Rename tab...\tF2", "Duplicate tab", "Close tab\tCtrl+W",
                            "Close other tabs", "-", "(Reopen closed tab\tCtrl+Shift+T)", "Recently closed > []", "-",
                            "Next tab\tCtrl+Tab", "Previous tab\tCtrl+Shift+Tab", "-", "Move tab left\tCtrl+Shift+Left",
                            "Move tab right\tCtrl+Shift+Right", "-", "Go to...\tCtrl+P"}));
    find_action(tabs_menu, QStringLiteral("Move tab right\tCtrl+Shift+Right"))->trigger();
    EXPECT_EQ(names(), (QStringList {"B", "A"}));

    auto button = [&](const QString& text) {
        for (QPushButton* b : w().findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        // The cast gives both returns the type QPushButton*, which the lambda needs for its return
        // type to be deduced.
        return static_cast<QPushButton*>(nullptr);
    };
    QPushButton* new_tab = button(QStringLiteral("＋  New tab"));
    QPushButton* previous = button(QStringLiteral("‹"));
    QPushButton* next = button(QStringLiteral("›"));
    ASSERT_TRUE(new_tab && previous && next);
    // The button takes no focus, so a press on it does not pull the focus out of the editor.
    EXPECT_EQ(new_tab->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(new_tab, Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList {"B", "A", "Note3"}));
    QTest::mouseClick(next, Qt::LeftButton);
    // Note3 is last, so next wraps to the first tab, and previous then wraps back to the last.
    EXPECT_EQ(w().current_page()->name, QStringLiteral("B"));
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(w().current_page()->name, QStringLiteral("Note3"));
    EXPECT_EQ(w().commands().position_label()->text(), QStringLiteral("3 / 3"));
}

TEST_F(TabCommandsTest, CtrlWThenCtrlShiftTBringsTheTabBackAsItWas)
{
    const auto p = tabs({"A", "B", "C"}, {"a", "base", "c"});
    w().deck().select(p[1]);
    // Also makes B current, so the editor focused below is B's.
    w().category_commands().file_pages({p[1]}, QStringLiteral("Work"));
    w().category_commands().set_all_categories(true);
    NoteEditor* editor = focus_editor();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral(" typed"));
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_Left);
    const QString cursor = p[1]->note().cursor();
    // "base typed" has 10 characters and two steps left from its end give column 8. Lines count
    // from 1 and columns from 0.
    ASSERT_EQ(cursor, QStringLiteral("1.8"));
    // From here on only the close and the reopen can mark the notebook dirty.
    w().document().clear_dirty();

    // B has text, so closing it asks once; reopening it asks nothing.
    prompter->answer(true);
    press(Qt::Key_W);
    EXPECT_EQ(names(), (QStringList {"A", "C"}));
    EXPECT_TRUE(reopen_entry()->isEnabled());
    EXPECT_EQ(recently_closed(), QStringList {"B"});

    press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(names(), (QStringList {"A", "B", "C"}));
    TabPage* back = w().current_page();
    // The tab returns to its old place between A and C, not to the end.
    ASSERT_EQ(back, w().pages()[1]);
    EXPECT_EQ(back->category, QStringLiteral("Work"));
    EXPECT_EQ(back->get_content(), QStringLiteral("base typed"));
    EXPECT_EQ(back->note().cursor(), cursor);
    EXPECT_TRUE(w().is_dirty());
    EXPECT_TRUE(w().windowTitle().startsWith(u'*'));
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == back->text(); }));
    EXPECT_FALSE(reopen_entry()->isEnabled());
    EXPECT_EQ(recently_closed(), QStringList {});

    // Its history came back with it: the typing is one step.
    press(Qt::Key_Z);
    // A single undo removes the whole of " typed", so the undo steps outlive the close.
    EXPECT_EQ(back->get_content(), QStringLiteral("base"));
    // Nothing left to reopen: the key neither acts nor types.
    press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(names().size(), 3);
    EXPECT_EQ(back->get_content(), QStringLiteral("base"));
}

TEST_F(TabCommandsTest, EachClosedTabIsOneEntryReopenedNewestFirstOrByName)
{
    const auto p = tabs({"A", "B", "C", "D&E"});
    w().deck().select(p[1]);
    w().tab_commands().close_other_tabs();
    EXPECT_EQ(names(), QStringList {"B"});
    // The tabs were closed in the order A, C, D&E and are listed newest first.
    EXPECT_EQ(recently_closed(), (QStringList {"D&E", "C", "A"}));

    // The key reopens D&E, then the menu entry reopens C. Undoing the closes backwards lets each
    // land at its old place.
    press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    reopen_entry()->trigger();
    EXPECT_EQ(names(), (QStringList {"B", "C", "D&E"}));
    EXPECT_EQ(w().current_page()->name, QStringLiteral("C"));
    // Chosen from the cascade by name: that one, at its old place.
    find_action(tabs_menu(), QStringLiteral("A"))->trigger();
    EXPECT_EQ(names(), (QStringList {"A", "B", "C", "D&E"}));
    EXPECT_EQ(w().current_page()->name, QStringLiteral("A"));
    EXPECT_EQ(recently_closed(), QStringList {});
    EXPECT_TRUE(prompter->seen.empty());  // blank tabs: no questions
}

TEST_F(TabCommandsTest, AReopenedTabIsShownPastTheFilterAndNamedAfresh)
{
    const auto p = tabs({"A", "B", "C"});
    w().category_commands().file_pages({p[1]}, QStringLiteral("Work"));
    w().tab_commands().close_tab();  // B, current after filing
    // Only loose tabs shown, and a new tab has taken the name.
    w().categories().set_all(false, as_filed(w().pages()));
    // Work is left unselected, so the reopened tab would be hidden if reopening did not select its
    // category.
    w().categories().select(std::nullopt);
    w().category_commands().apply_category_filter();
    w().deck().select(p[0]);
    // Renamed through the note, so the name B is taken by the time the closed B comes back.
    p[0]->note().rename(QStringLiteral("B"));

    w().tab_commands().reopen_closed_tab();
    TabPage* back = w().current_page();
    ASSERT_NE(back, nullptr);
    // The old name is in use, so the tab gets the next free one instead of a duplicate.
    EXPECT_EQ(back->name, QStringLiteral("B 2"));
    EXPECT_EQ(back->category, QStringLiteral("Work"));
    EXPECT_TRUE(deck()->shown(back));
    EXPECT_TRUE(w().categories().is_selected(QStringLiteral("Work")));
    EXPECT_TRUE(deck()->shown(w().pages()[0]));  // the loose tabs stay in view
}

TEST_F(TabCommandsTest, FiftyOneClosesKeepTheLastFifty)
{
    QStringList many {"Keep"};
    for (int i = 1; i <= 51; ++i)
        many << QStringLiteral("T%1").arg(i);
    tabs(many);
    for (int i = 0; i < 51; ++i)
        w().tab_commands().close_tab(1);
    EXPECT_EQ(names(), QStringList {"Keep"});
    const QStringList listed = recently_closed();
    ASSERT_EQ(listed.size(), 50);
    EXPECT_EQ(listed.constFirst(), QStringLiteral("T51"));
    // T1, the oldest, was dropped when the 51st close came in.
    EXPECT_EQ(listed.constLast(), QStringLiteral("T2"));
    // Ten presses more than there are entries: the first 50 reopen a tab and the others do
    // nothing, which leaves 1 + 50 tabs.
    for (int i = 0; i < 60; ++i)
        press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(names().size(), 51);
    // The tabs come back newest first, each at index 1, so T2 comes last and pushes the others
    // along.
    EXPECT_EQ(names().at(1), QStringLiteral("T2"));
}

TEST_F(TabCommandsTest, ClosedTabsBelongToTheNotebookTheyCameFrom)
{
    const QString file = env.file(QStringLiteral("other.vsk"));
    testing::put(file, R"({"format": "Voskel", "version": 2, "active": 0, "categories": [],
                           "tabs": [{"name": "Other", "content": "theirs", "cursor": "1.0"}]})");
    tabs({"A", "B"});
    w().tab_commands().close_tab();
    // Closing A made the notebook dirty; clearing the mark keeps opening the file from asking a
    // question.
    w().document().clear_dirty();
    w().open_notebook(file);
    EXPECT_EQ(names(), QStringList {"Other"});
    EXPECT_EQ(recently_closed(), QStringList {});
    EXPECT_FALSE(reopen_entry()->isEnabled());

    w().deck_sync().add_note(QStringLiteral("Second"), QString(), false);
    // Gives the opened notebook a closed tab of its own, so that new_notebook() is shown to empty
    // the list as well.
    w().tab_commands().close_tab(1);
    w().document().clear_dirty();
    w().document().new_notebook();
    EXPECT_EQ(names(), QStringList {"Note1"});
    EXPECT_FALSE(reopen_entry()->isEnabled());
    // Calling the command directly passes by the disabled menu entry; with an empty list it must
    // change nothing.
    w().tab_commands().reopen_closed_tab();
    EXPECT_EQ(names(), QStringList {"Note1"});
}

// Names for tabs coming in at once: each unique against the tabs there and
// the names given before it.
TEST(TabNamer, EachNameIsNewAgainstTheTabsAndTheNamesGivenBefore)
{
    // Starts with A and A 3 taken. The first A becomes A 2; the second finds 2 and 3 in use and
    // becomes A 4; the third becomes A 5. B is free once and then becomes B 2. "A 2" counts as a
    // name of its own, so its next form is "A 2 2", not "A 6".
    TabCommands::Namer names({QStringLiteral("A"), QStringLiteral("A 3")});
    QStringList given;
    for (const char* base : {"A", "A", "A", "B", "A 2", "B"})
        given << names.unique(QString::fromUtf8(base));
    EXPECT_EQ(given, QStringList({"A 2", "A 4", "A 5", "B", "A 2 2", "B 2"}));
}

}  // namespace
}  // namespace voskel
