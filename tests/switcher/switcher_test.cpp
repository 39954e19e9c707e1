// The quick switcher (Ctrl+P) and the command palette (Ctrl+Shift+P) driven
// with real keys on a real window.

#include "app/notebook_window.h"
#include "categories/category_commands.h"
#include "core/window_settings.h"
#include "editor/note_editor.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "switcher/go_to_source.h"
#include "switcher/switcher_box.h"
#include "switcher/switcher_model.h"
#include "tabs/deck_sync.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <memory>

namespace voskel {
namespace {

using testing::put;

// Both placeholders are filled in a single arg() call, so a %1 or %2 inside the tab name or the
// content stays as it is. Nothing is escaped for JSON: pass texts without quotes, backslashes or
// line breaks. The cursor stands at 1.0, the very start of the content, so what a test types after
// opening such a notebook lands before the text: "new " typed into "old" gives "new old".
QByteArray notebook_bytes(const QString& tab, const QString& content)
{
    return QStringLiteral(R"({"format": "Voskel", "version": 2, "active": 0, "categories": [],
 "tabs": [{"name": "%1", "content": "%2", "cursor": "1.0"}]})")
        .arg(tab, content)
        .toUtf8();
}

class SwitcherTest : public ::testing::Test {
public:
    // A shown window with its focus in the editor, whose tabs are named
    // `names` (the first current).
    NotebookWindow& make_window(const QStringList& names)
    {
        // A test starts from a window that has read its settings out of the TempEnv folder, since
        // env was built with the fixture and the window only here.
        window = std::make_unique<NotebookWindow>(nullptr);
        auto scripted = std::make_unique<testing::ScriptedPrompter>();
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
        // With no replies scripted, any prompt the window raises during a test is reported as a
        // failure.
        prompter = scripted.get();
        window->set_prompter(std::move(scripted));
        NotebookWindow& w = *window;
        // A new window already has a page, so the first name goes to that one and only the rest
        // are added: three names give three tabs. value(0) yields an empty name for an empty list,
        // where names[0] would be out of range.
        w.pages()[0]->note().rename(names.value(0));
        for (qsizetype i = 1; i < names.size(); ++i)
            w.deck_sync().add_note(names[i], QString(), false);
        w.show();
        QApplication::setActiveWindow(&w);
        // Keys go to the application's focus widget, and there is none until the window is active,
        // so activation is awaited before the editor's focus is. These are EXPECT and not ASSERT
        // because an ASSERT returns without a value, which a function returning a reference cannot
        // do.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        w.current_text()->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w.current_text(); }));
        return w;
    }

    // Presses the key where the focus is, as a user would.
    static void press(NotebookWindow& w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The target is looked up at each press, so once the box has opened and taken the focus
        // the same call reaches its field. The window itself is the fallback when nothing has the
        // focus, as keyClick needs a widget.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, key, mods);
    }

    // One string a row, "text|detail", with "|off" added when the item is disabled: an enabled
    // command reads "New tab|Ctrl+T", a disabled one "Undo|Ctrl+Z|off". Tests compare these
    // strings whole, so a change of the format touches most expectations here.
    static QStringList rows(const SwitcherBox& box)
    {
        QStringList out;
        for (int row = 0; row < box.model().rowCount(); ++row) {
            const SwitcherItem& item = box.model().item_at(row);
            out << item.text + u'|' + item.detail + (item.enabled ? QString() : QStringLiteral("|off"));
        }
        return out;
    }

    // Files the second tab under "Work" and the third under "Secret", and
    // lets the filter show every category but "Secret".
    static void hide_third_tab(NotebookWindow& w)
    {
        // The model is only told what to show; the tabs follow when apply_category_filter() runs,
        // which therefore comes last. The first tab is given no category. Needs a window of at
        // least three tabs.
        CategoryModel& model = w.categories();
        const QList<Filed*> all = as_filed(w.pages());
        model.set_category(&w.pages()[1]->note(), QStringLiteral("Work"), all);
        model.set_category(&w.pages()[2]->note(), QStringLiteral("Secret"), all);
        model.set_all(true, all);
        model.deselect(QStringLiteral("Secret"));
        w.category_commands().apply_category_filter();
        // A failed ASSERT leaves this helper only, and the calling test still goes on.
        ASSERT_FALSE(w.deck().shown(w.pages()[2]));
        ASSERT_TRUE(w.deck().shown(w.pages()[1]));
    }

    // Handling one event can queue another, so a single pass might stop halfway through closing
    // the box, changing tab and moving the focus. Call it after a key whose effects are checked
    // next.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Declared before the window and so destroyed after it: while the window is torn down, HOME
    // and APPDATA still point into the temporary folder.
    testing::TempEnv env;
    std::unique_ptr<NotebookWindow> window;
    // Owned by the window once make_window() has run; the pointer is good only as long as that
    // window lives.
    testing::ScriptedPrompter* prompter = nullptr;
};

TEST_F(SwitcherTest, CtrlPListsTheTabsHiddenOnesMarkedThenTheFoldersNotebooksRecentFirst)
{
    // The folder lies below the HOME that TempEnv sets, which is why the rows show it as ~/lib.
    const QString folder = env.file("home/lib");
    QDir().mkpath(folder);
    for (const char* name : {"Alpha.vsk", "Beta.vsk", "Gamma.vsk", "notes.txt"})
        put(folder + u'/' + QString::fromLatin1(name), notebook_bytes("Main", "x"));
    NotebookWindow& w = make_window({"Shopping", "Work plan", "Private"});
    w.settings().set_cabinets({folder});
    w.settings().set_recent({folder + "/Gamma.vsk", env.file("elsewhere.vsk")});
    hide_third_tab(w);

    press(w, Qt::Key_P, Qt::ControlModifier);
    SwitcherBox& box = *w.switcher();
    ASSERT_TRUE(box.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), box.field());
    const QStringList empty = rows(box);
    // Three tabs and three notebooks make six: notes.txt is no notebook, and elsewhere.vsk is
    // among the recent files but was never written. An ASSERT, since rows 4 and 5 are indexed
    // below. Those two are compared as a set, which leaves their order open.
    ASSERT_EQ(empty.size(), 6) << empty.join(u'\n').toStdString();
    EXPECT_EQ(empty.mid(0, 4), (QStringList {"Shopping|tab", "Work plan|tab", "Private|hidden tab", "Gamma|~/lib"}));
    // The rest by their files' age: what was written last comes first.
    EXPECT_EQ((QSet<QString> {empty[4], empty[5]}), (QSet<QString> {"Alpha|~/lib", "Beta|~/lib"}));

    // Typing narrows and ranks; the matched letters are known to the painter.
    QTest::keyClicks(box.field(), "wp");
    EXPECT_EQ(rows(box), (QStringList {"Work plan|tab"}));
    // In "Work plan" the w is letter 0 and the p letter 5, the start of the second word.
    EXPECT_EQ(box.model().matched(0), (std::vector<qsizetype> {0, 5}));
    box.field()->clear();
    QTest::keyClicks(box.field(), "a");
    EXPECT_EQ(rows(box).value(0), QStringLiteral("Alpha|~/lib")) << "a word start ranks first";
    QTest::keyClicks(box.field(), "Z");
    EXPECT_TRUE(rows(box).isEmpty()) << "a capital makes the query match case";
}

TEST_F(SwitcherTest, ReturnOnAHiddenTabWidensTheFilterAndLeavesTheEditorFocused)
{
    NotebookWindow& w = make_window({"Shopping", "Work plan", "Private"});
    hide_third_tab(w);
    TabPage* hidden = w.pages()[2];

    press(w, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClicks(w.switcher()->field(), "priv");
    press(w, Qt::Key_Return);
    settle();
    EXPECT_FALSE(w.switcher()->isVisible());
    EXPECT_EQ(w.current_page(), hidden);
    EXPECT_TRUE(w.deck().shown(hidden)) << "the filter lets the tab gone to into the strip";
    EXPECT_TRUE(w.deck().shown(w.pages()[1])) << "what the filter showed stays shown";
    EXPECT_EQ(QApplication::focusWidget(), hidden->text());
    // Typing goes into the tab gone to.
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    // The tab was added empty, so exactly "abc" also shows that neither the query "priv" nor the
    // Return ended up in the note.
    EXPECT_EQ(hidden->get_content(), QStringLiteral("abc"));

    // Down and Up move through the list; Return takes the row chosen.
    press(w, Qt::Key_P, Qt::ControlModifier);
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Up);
    // With nothing typed the rows are the three tabs in their order, so row 1 is "Work plan", the
    // page checked below. Looking at the row before Return tells a fault in the arrow keys from
    // one in opening the row.
    EXPECT_EQ(w.switcher()->current_row(), 1);
    press(w, Qt::Key_Return);
    settle();
    EXPECT_EQ(w.current_page(), w.pages()[1]);
    EXPECT_EQ(QApplication::focusWidget(), w.pages()[1]->text());
}

TEST_F(SwitcherTest, EscapeClosesAndGivesTheFocusBackWithNothingChanged)
{
    NotebookWindow& w = make_window({"One", "Two"});
    TabPage* first = w.current_page();
    press(w, Qt::Key_P, Qt::ControlModifier);
    // The query picks out the tab that is not current, so an Escape that acted on the chosen row
    // would be noticed.
    QTest::keyClicks(w.switcher()->field(), "two");
    press(w, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(w.switcher()->isVisible());
    EXPECT_EQ(w.current_page(), first);
    EXPECT_EQ(QApplication::focusWidget(), first->text());

    // Opened again, the field starts empty.
    press(w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(w.switcher()->field()->text().isEmpty());
    // Both tabs are back; a query left over from before would have kept "Two" alone.
    EXPECT_EQ(w.switcher()->model().rowCount(), 2);
    press(w, Qt::Key_Escape);
}

TEST_F(SwitcherTest, ReturnOnANotebookSavesTheOpenOneFirstAndOpensIt)
{
    const QString folder = env.file("home/lib");
    QDir().mkpath(folder);
    const QString current = folder + "/current.vsk";
    const QString other = folder + "/Other notes.vsk";
    put(current, notebook_bytes("Here", "old"));
    put(other, notebook_bytes("There", "other text"));
    NotebookWindow& w = make_window({"Unused"});
    w.settings().set_cabinets({folder});
    w.open_notebook(current);
    ASSERT_EQ(w.current_page()->name, QStringLiteral("Here"));
    w.current_text()->setFocus();
    QTest::keyClicks(w.current_text(), "new ");
    // The edit is still unsaved here, so "new old" found in the file further down must have been
    // written after this point.
    ASSERT_TRUE(w.is_dirty());

    press(w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(rows(*w.switcher()), (QStringList {"Here|tab", "Other notes|~/lib"}))
        << "the open notebook is listed by its tabs, not again as a file";
    QTest::keyClicks(w.switcher()->field(), "other");
    press(w, Qt::Key_Return);
    settle();
    // No reply is scripted, so a question whether to save would have failed the test: the save
    // happens without asking. An unreadable file comes back as "<missing>" and fails here too.
    EXPECT_TRUE(testing::get(current).contains("new old")) << "the notebook left was saved first";
    EXPECT_EQ(w.document().path(), std::optional<QString>(other));
    EXPECT_EQ(w.current_page()->name, QStringLiteral("There"));
    EXPECT_EQ(QApplication::focusWidget(), w.current_text());
}

TEST_F(SwitcherTest, CtrlShiftPRunsACommandAndADisabledOneIsGreyedAndDoesNotRun)
{
    NotebookWindow& w = make_window({"Only"});
    press(w, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    SwitcherBox& box = *w.switcher();
    ASSERT_TRUE(box.isVisible());
    const QStringList all = rows(box);
    EXPECT_TRUE(all.contains("New tab|Ctrl+T")) << all.join(u'\n').toStdString();
    EXPECT_TRUE(all.contains("Go to...|Ctrl+P"));
    EXPECT_FALSE(all.contains("Commands...|Ctrl+Shift+P")) << "the palette does not list itself";
    EXPECT_TRUE(all.contains("Undo|Ctrl+Z|off")) << "nothing to undo yet";

    // The notebook's only tab cannot be closed: greyed, and Return leaves it.
    QTest::keyClicks(box.field(), "close tab");
    // Return acts on the chosen row, so the test makes sure first that the disabled command is at
    // the top.
    ASSERT_EQ(rows(box).value(0), QStringLiteral("Close tab|Ctrl+W|off"));
    press(w, Qt::Key_Return);
    // Settling matters even where nothing should happen: a command that was wrongly queued gets
    // its chance to run before the checks.
    settle();
    EXPECT_TRUE(box.isVisible()) << "a disabled command closes nothing";
    EXPECT_EQ(w.pages().size(), 1);
    press(w, Qt::Key_Escape);

    press(w, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClicks(box.field(), "new tab");
    press(w, Qt::Key_Return);
    settle();
    EXPECT_FALSE(box.isVisible());
    ASSERT_EQ(w.pages().size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), w.current_text());

    // With two tabs, Close tab is enabled and runs.
    press(w, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClicks(box.field(), "close tab");
    ASSERT_EQ(rows(box).value(0), QStringLiteral("Close tab|Ctrl+W"));
    press(w, Qt::Key_Return);
    settle();
    EXPECT_EQ(w.pages().size(), 1);
}

TEST_F(SwitcherTest, TheBoxKeysBelongToNoOtherCommandAndBeatTheEditor)
{
    NotebookWindow& w = make_window({"One"});
    // Maps each key, as text, to the id of its command. A key met a second time is reported, and
    // the later id then replaces the earlier one. A key bound to nothing yields an empty id below
    // and fails there.
    QHash<QString, QString> owner;
    for (const QString& id : w.commands().ids())
        for (const QKeyCombination key : w.commands().get(id).keys) {
            const QString text = QKeySequence(key).toString();
            EXPECT_FALSE(owner.contains(text)) << text.toStdString() << " bound twice";
            owner.insert(text, id);
        }
    EXPECT_EQ(owner.value("Ctrl+P"), QStringLiteral("go_to"));
    EXPECT_EQ(owner.value("Ctrl+Shift+P"), QStringLiteral("commands"));
    // In the editor the keys open the box and type nothing.
    QTest::keyClick(w.current_text(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(w.switcher()->isVisible());
    // The box must be closed in between, or the next isVisible() would hold because of the first
    // key.
    press(w, Qt::Key_Escape);
    QTest::keyClick(w.current_text(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w.switcher()->isVisible());
    // Both keys are checked through the same switcher(), so being visible does not tell which of
    // them was obeyed; the placeholder does.
    EXPECT_EQ(w.switcher()->field()->placeholderText(), QStringLiteral("Run a command"));
    press(w, Qt::Key_Escape);
    EXPECT_TRUE(w.current_page()->get_content().isEmpty());
}

TEST(GoToSourceTest, LibraryNotebooksSkipTheOpenFileAndRepeatedFolders)
{
    testing::TempEnv env;
    const QString folder = env.file("lib");
    QDir().mkpath(folder);
    for (const char* name : {"a.vsk", "b.vsk", "c.vsk", "readme.md"})
        put(folder + u'/' + QString::fromLatin1(name), "{}");
    // The folder is given twice, once with a closing slash, yet each notebook is expected once.
    // a.vsk is the open file and readme.md no notebook. c comes before b as in the recent list,
    // which sorting by name would not give. The files hold just "{}", so being listed does not
    // depend on valid content.
    const QStringList got = GoToSource::library_notebooks({folder, folder + u'/'},
                                                          {folder + "/c.vsk", folder + "/b.vsk"}, folder + "/a.vsk");
    EXPECT_EQ(got, (QStringList {folder + "/c.vsk", folder + "/b.vsk"}));
}

}  // namespace
}  // namespace voskel
