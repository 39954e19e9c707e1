// The sidebar's folder and notebook-file commands and its in-place editor,
// driven through a real window: files on disk, the trash, the settings and
// every message checked word for word, windows that show a renamed, moved
// or deleted notebook followed.

#include "sidebar/sidebar_fixture.h"

#include "core/window_settings.h"
#include "document/notebook_document.h"
#include "editor/note_editor.h"
#include "library/cabinet.h"
#include "library_ui/sidebar_commands.h"
#include "platform/posix_file.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>

namespace voskel::testing {
namespace {

// Drives the sidebar's commands through a real window and then compares what they left behind:
// files and folder records on disk, the remembered settings, the window's path and dirty flag, and
// the prompts it showed. A scripted prompter stands in for the user, so replies are queued before
// the command that asks, and `OK` is the reply for error and info messages. Names are edited by
// opening the in-place editor, typing into it and ending it with a key or by moving the focus.
// Most folders and notebooks are laid out and the settings written before make_window(), while
// helpers that reach into the window work only after it.
const ScriptedPrompter::Reply OK = std::monostate {};

class SidebarCommandsTest : public SidebarTest {
public:
    void SetUp() override
    {
        // A private trash beside the private home and settings.
        _old_data = qgetenv("XDG_DATA_HOME");
        // The trash is looked for under XDG_DATA_HOME, so this must point at the test's own folder
        // before any command deletes something; trashed() builds its paths on the same folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(env.file(QStringLiteral("data"))));
        QDir().mkpath(env.file(QStringLiteral("data")));
    }
    void TearDown() override
    {
        // The base class tears down first, while the variable still names the private folder; the
        // user's own value comes back only after that.
        SidebarTest::TearDown();
        // A null array means the variable was not set at all, while an empty one means it was set
        // to nothing. Only the first is unset again, so the environment ends exactly as it began.
        if (_old_data.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", _old_data);
    }

    SidebarCommands& commands() { return window->sidebar_commands(); }
    // An empty name gives the trash's files folder itself with its trailing slash, which one test
    // uses as a prefix for names in bytes.
    QString trashed(const QString& name) const { return env.file(QStringLiteral("data/Trash/files/")) + name; }
    // Loads the folder's record anew at each call, so a check on it sees what a command stored and
    // not what the window remembers.
    static std::vector<CabinetEntry> entries(const QString& folder) { return load_cabinet(folder).files; }

    // The open editor's field, once it has the focus.
    QLineEdit* editor()
    {
        // Null while no name is being edited, which is how the tests tell that an edit has ended.
        // This does not wait for anything, so callers that type wait for hasFocus() themselves.
        NodeRename* box = commands().rename_box();
        return box ? box->entry() : nullptr;
    }
    // Types a name into the open editor and ends it with a key.
    void type_and(const QString& text, Qt::Key key)
    {
        // The field is held in a local because the last key may close the editor; nothing touches
        // the pointer after that key.
        QLineEdit* field = editor();
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(wait_until([field] { return field->hasFocus(); }));
        // Selecting everything first makes the typed text replace the whole old name, the .vsk
        // ending included. Callers that only want to close the editor pass an empty text and
        // Escape.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, key);
    }
    // Opens the editor on a folder or notebook row as a double click does.
    void rename_row(RowKind kind, const QString& path)
    {
        // A failed assertion here leaves only this helper and not the test that called it, so the
        // message names the path for which no editor came up.
        commands()._rename_row_for(kind, path);
        ASSERT_NE(editor(), nullptr) << "no editor on " << path.toStdString();
    }
    // A page's text typed by the user.
    void type_in_current_page(const QString& text)
    {
        // The text stays in memory and marks the window dirty; nothing is written until a save or
        // a command that saves first.
        NoteEditor* text_field = window->current_text();
        ASSERT_NE(text_field, nullptr);
        text_field->setFocus();
        QTest::keyClicks(text_field, text);
    }

private:
    QByteArray _old_data;
};

// Follows the choice of place through three situations: nothing remembered, a folder row clicked,
// and neither a row nor a notebook to go by.
TEST_F(SidebarCommandsTest, NewFolderGoesToTheDefaultRootAndOpensTheEditorOnItsRow)
{
    // Only Documents is made here. With no folder remembered yet, the new one must go to Voskel
    // below it.
    QDir().mkpath(env.file(QStringLiteral("home/Documents")));
    make_window();
    const QString root = env.file(QStringLiteral("home/Documents/Voskel"));

    const auto first = commands().new_cabinet();
    ASSERT_EQ(first, root + QStringLiteral("/New folder"));
    EXPECT_EQ(load_cabinet(*first).color, "teal");
    EXPECT_TRUE(WindowSettings().cabinets().contains(*first));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "New folder");
    // The whole name is selected, so the user's first key replaces it.
    EXPECT_EQ(editor()->selectedText(), "New folder");
    EXPECT_GE(editor()->width(), NODE_RENAME_MIN_WIDTH);
    // Escape gives up the edit of the name, not the folder: it keeps its default name and stays on
    // disk.
    type_and(QString(), Qt::Key_Escape);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(QFileInfo(*first).isDir());

    // One folder is remembered now, so the next takes the second colour. It
    // goes where the clicked folder row is, and is listed as one more row.
    folder(QStringLiteral("Other"));
    // Remembering a folder does not by itself give it a row to click; the refresh after it builds
    // the list that folder_row() searches.
    sidebar().remember_cabinet(env.file(QStringLiteral("lib/Other")));
    sidebar().refresh_sidebar();
    click(folders(), at_text(folders(), sidebar().folder_row(env.file(QStringLiteral("lib/Other")))));
    const QString inside = env.file(QStringLiteral("lib/Other/New folder"));
    ASSERT_EQ(commands().new_cabinet(), inside);
    // Two folders are remembered by now, the first new one and Other. The colour goes by that
    // count: none gave teal, the first of the menu's colours, and two gives purple, the third.
    EXPECT_EQ(load_cabinet(inside).color, "purple");
    type_and(QString(), Qt::Key_Escape);
    EXPECT_EQ(texts(folders()).constLast().trimmed(), "New folder");

    // Without a focus row or a notebook, the first remembered folder is the place.
    folders()->clearSelection();
    // The selection and the current row are separate things in a Qt tree, and clearing one leaves
    // the other, so both go before the fallback can be checked.
    folders()->setCurrentItem(nullptr);
    ASSERT_EQ(commands().new_cabinet(), *first + QStringLiteral("/New folder"));
    type_and(QString(), Qt::Key_Escape);
}

// A folder row clicked long ago is no guide once another folder came into
// view by opening a notebook there: new things go to the folder in view.
TEST_F(SidebarCommandsTest, NewThingsGoToTheFolderInViewNotToOneClickedBefore)
{
    // Both folders are remembered, and the notebook lies in the one that is not clicked, so the
    // clicked folder and the folder in view differ.
    const QString a = folder(QStringLiteral("A"));
    const QString b = folder(QStringLiteral("B"));
    const QString plan = notebook(b, QStringLiteral("Plan.vsk"));
    write_settings({a, b}, {});
    make_window();
    click(folders(), at_text(folders(), sidebar().folder_row(a)));
    ASSERT_EQ(sidebar().state().selected_folders, QStringList({a}));

    // Opening the notebook moves the selection from A to B by itself. The check after it makes
    // sure of that before the new notebook and the new folder are judged by it.
    window->open_notebook(plan);
    ASSERT_EQ(sidebar().state().selected_folders, QStringList({b}));
    EXPECT_EQ(commands().new_notebook_file(), b + QStringLiteral("/New notebook.vsk"));
    type_and(QString(), Qt::Key_Escape);
    EXPECT_EQ(commands().new_cabinet(), b + QStringLiteral("/New folder"));
    type_and(QString(), Qt::Key_Escape);
}

TEST_F(SidebarCommandsTest, FolderRenamedInPlaceKeepsItsNotebookOpenUnderTheNewPath)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString sub = folder(QStringLiteral("Work/Sub"));
    const QString plan = notebook(work, QStringLiteral("Plan.vsk"));
    // Both the folder and the one inside it are remembered on their own, so the rename has two
    // stored paths to correct.
    write_settings({work, sub}, {work});
    make_window();
    window->open_notebook(plan);
    type_in_current_page(QStringLiteral("more"));

    rename_row(RowKind::Folder, work);
    EXPECT_EQ(editor()->text(), "Work");
    // The blanks around the name are dropped: "  Projects " becomes the folder Projects.
    type_and(QStringLiteral("  Projects "), Qt::Key_Return);
    EXPECT_EQ(editor(), nullptr);

    // Called only after the rename, because folder() also makes the folder. Made earlier, it would
    // stand in the way and the rename would be refused.
    const QString projects = folder(QStringLiteral("Projects"));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_EQ(window->document().path(), projects + QStringLiteral("/Plan.vsk"));
    // Renaming the folder moves the path under the open document but does not save it, so the
    // typed text is still pending here. Moving a notebook to another folder differs: that saves
    // first.
    EXPECT_TRUE(window->is_dirty());
    EXPECT_EQ(sidebar().state().selected_folders, QStringList {projects});
    // A remembered folder inside it follows it.
    EXPECT_EQ(WindowSettings().cabinets(), (QStringList {projects, projects + QStringLiteral("/Sub")}));
    EXPECT_TRUE(prompter->seen.empty());

    // Saving writes into the renamed folder; nothing comes back at the old place.
    ASSERT_TRUE(window->document().save());
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(get(projects + QStringLiteral("/Plan.vsk")).contains("more"));
}

TEST_F(SidebarCommandsTest, RefusedFolderNamesShowExactlyOneMessage)
{
    const QString work = folder(QStringLiteral("Work"));
    folder(QStringLiteral("Taken"));
    write_settings({work}, {work});
    make_window();

    struct Case {
        const char* typed;
        const char* message;
    };
    // One name fails on its characters, one on the folder made above, and ".." gets the general
    // wording although no such folder was made by the test.
    const Case cases[] = {
        {"a/b", "A folder name cannot contain \\ / : * ? \" < > |"},
        {"Taken", "A folder called 'Taken' is already there."},
        {"..", "That name is already taken."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Emptied for each name, so that the count of one below covers this attempt alone.
        prompter->seen.clear();
        // The message comes up while the Return key is being handled, so its reply has to be
        // waiting before the name is typed.
        prompter->answer(OK);
        // A refusal closes the editor too, so each round opens a new one on the same, still
        // unrenamed folder.
        rename_row(RowKind::Folder, work);
        type_and(QString::fromUtf8(c.typed), Qt::Key_Return);
        ASSERT_EQ(prompter->seen.size(), 1u);
        EXPECT_EQ(prompter->seen[0].kind, "error");
        EXPECT_EQ(prompter->seen[0].title, "Voskel");
        EXPECT_EQ(prompter->seen[0].text, QString::fromUtf8(c.message));
        EXPECT_TRUE(QFileInfo(work).isDir());
        EXPECT_EQ(editor(), nullptr);
    }

    // Escape, an empty name and the same name change nothing and say nothing.
    prompter->seen.clear();
    for (const auto& [typed, key] :
         {std::pair {"Other", Qt::Key_Escape}, std::pair {"", Qt::Key_Return}, std::pair {"Work", Qt::Key_Return}}) {
        rename_row(RowKind::Folder, work);
        type_and(QString::fromUtf8(typed), key);
        EXPECT_EQ(editor(), nullptr);
    }
    EXPECT_TRUE(prompter->seen.empty());
    // The listing is sorted by name and compared as a whole, so a stray folder left by any
    // attempt, such as Other, would show up here.
    EXPECT_EQ(QDir(env.file(QStringLiteral("lib"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList {"Taken", "Work"}));
}

TEST_F(SidebarCommandsTest, LosingTheFocusCommitsTheRename)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString plan = notebook(work, QStringLiteral("Plan.vsk"));
    write_settings({work}, {work});
    make_window();
    rename_row(RowKind::Notebook, plan);
    EXPECT_EQ(editor()->text(), "Plan.vsk");
    QLineEdit* field = editor();
    ASSERT_TRUE(wait_until([field] { return field->hasFocus(); }));
    // Typed by hand and not through type_and(), which ends with a key; here the change of focus
    // alone has to end the edit.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("Ideas"));
    window->current_text()->setFocus();
    // The editor may close a turn of the event loop later than the focus moves, so the files are
    // looked at only once it is gone.
    ASSERT_TRUE(wait_until([this] { return editor() == nullptr; }));
    // The name was typed without an ending, and .vsk was added to it.
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/Ideas.vsk")));
    EXPECT_FALSE(QFileInfo::exists(plan));
}

TEST_F(SidebarCommandsTest, ClosingTheWindowWithTheEditorOpenRenamesNothing)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString plan = notebook(work, QStringLiteral("Plan.vsk"));
    write_settings({work}, {work});
    make_window();
    rename_row(RowKind::Notebook, plan);
    QLineEdit* field = editor();
    ASSERT_TRUE(wait_until([field] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("Typed"));
    // Taking the window down takes the focus from the field as well, and losing the focus commits
    // a rename elsewhere. Here that must not happen, or closing the window would rename a file
    // with a half-typed name.
    window.reset();
    prompter = nullptr;  // it went with the window
    EXPECT_TRUE(QFileInfo::exists(plan));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/Typed.vsk")));
}

TEST_F(SidebarCommandsTest, RenamedNotebookIsFollowedByEveryWindowThatShowsIt)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString plan = notebook(work, QStringLiteral("Plan.vsk"));
    write_settings({work}, {work});
    make_window();
    window->open_notebook(plan);

    // A second window of the process holds the same file, with edits.
    auto other = std::make_unique<NotebookWindow>(nullptr);
    // This window is not made by the fixture's make_window(), so it needs a scripted prompter of
    // its own.
    other->set_prompter(std::make_unique<ScriptedPrompter>());
    other->open_notebook(plan);
    other->current_text()->setFocus();
    QTest::keyClicks(other->current_text(), QStringLiteral("theirs"));

    // Called directly, without the editor, from the first window only. The second must learn of
    // the new path although it has unsaved edits.
    EXPECT_TRUE(commands().rename_notebook_file(plan, QStringLiteral("Plans")));
    const QString renamed = work + QStringLiteral("/Plans.vsk");
    EXPECT_EQ(window->document().path(), renamed);
    EXPECT_EQ(other->document().path(), renamed);
    EXPECT_EQ(window->windowTitle(), "Plans.vsk - Voskel");

    // The save proves that the second window really writes to the new path: had it kept the old
    // one, Plan.vsk would come back and Plans.vsk would lack its text.
    ASSERT_TRUE(other->document().save());
    EXPECT_FALSE(QFileInfo::exists(plan));
    EXPECT_TRUE(get(renamed).contains("theirs"));
    other.reset();
}

TEST_F(SidebarCommandsTest, MovingTheEditedOpenNotebookSavesItFirstAndKeepsItOpen)
{
    const QString from = folder(QStringLiteral("From"));
    const QString to = folder(QStringLiteral("To"));
    const QString plan = notebook(from, QStringLiteral("Plan.vsk"));
    CabinetMeta meta = load_cabinet(from);
    // The colour is kept in the folder's record and not with the path, so a move has to carry it
    // from one record to the other. The rest of the loaded record is left as it was.
    meta.files = {{QStringLiteral("Plan.vsk"), QStringLiteral("coral")}};
    save_cabinet(from, meta);
    // The target already holds a notebook, so that back() below also checks that the moved one is
    // listed last.
    notebook(to, QStringLiteral("There.vsk"));
    write_settings({from}, {from});
    make_window();
    window->open_notebook(plan);
    type_in_current_page(QStringLiteral("edited"));

    EXPECT_TRUE(commands().move_notebook_to_folder(plan, to));
    const QString moved = to + QStringLiteral("/Plan.vsk");
    EXPECT_FALSE(QFileInfo::exists(plan));
    EXPECT_TRUE(get(moved).contains("edited"));
    EXPECT_EQ(window->document().path(), moved);
    // The edits were written before the file moved, so they are found at the new place and nothing
    // is left pending.
    EXPECT_FALSE(window->is_dirty());
    EXPECT_EQ(entries(to).back(), (CabinetEntry {QStringLiteral("Plan.vsk"), QStringLiteral("coral")}));
    // Only From was in the settings; the move itself put the target among the sidebar's folders.
    EXPECT_TRUE(sidebar().state().cabinets.contains(to));

    // Back onto a folder that holds a file of that name: one message, nothing moved.
    notebook(from, QStringLiteral("Plan.vsk"));
    prompter->answer(OK);
    // Now the open notebook is sent to a folder where the name is in use again. Neither file may
    // be overwritten, so the command only reports and returns false.
    EXPECT_FALSE(commands().move_notebook_to_folder(moved, from));
    ASSERT_EQ(prompter->seen.size(), 1u);
    EXPECT_EQ(prompter->seen[0].text, "'Plan.vsk' is already in that folder.");
    EXPECT_TRUE(get(moved).contains("edited"));
}

TEST_F(SidebarCommandsTest, DeletingTheOpenNotebookTrashesItAndLeavesAFreshNotebook)
{
    const QString work = folder(QStringLiteral("Work"));
    // Two tabs, because the question names their number and the other window must still have both
    // afterwards.
    const QString plan = notebook(work, QStringLiteral("Plan.vsk"), {{"A", ""}, {"B", ""}});
    CabinetMeta meta = load_cabinet(work);
    meta.files = {{QStringLiteral("Plan.vsk"), QStringLiteral("pink")}};
    save_cabinet(work, meta);
    write_settings({work}, {work});
    make_window();
    window->open_notebook(plan);
    type_in_current_page(QStringLiteral("last words"));

    // Another window shows it too, unchanged.
    auto other = std::make_unique<NotebookWindow>(nullptr);
    // The window takes ownership of the prompter; the plain pointer is kept to queue replies and
    // read the messages, and is valid only until the window is reset.
    auto* other_prompter = new ScriptedPrompter;
    other->set_prompter(std::unique_ptr<Prompter>(other_prompter));
    other->open_notebook(plan);

    prompter->answer(true);
    EXPECT_TRUE(commands().delete_notebook(plan));
    EXPECT_EQ(prompter->seen[0].text,
              "Delete the notebook 'Plan.vsk'? It holds 2 tabs.\n\n"
              "It goes to the Recycle Bin, so it can be put back from there.");
    EXPECT_FALSE(QFileInfo::exists(plan));
    // The pending edits went with it into the trash.
    EXPECT_TRUE(get(trashed(QStringLiteral("Plan.vsk"))).contains("last words"));
    EXPECT_TRUE(entries(work).empty());
    // The path is an optional, empty when the window has no file; the window itself stays open
    // with one new page.
    EXPECT_FALSE(window->document().path());
    EXPECT_EQ(window->pages().size(), 1);
    EXPECT_FALSE(window->is_dirty());

    // The other window keeps its tabs, has no file, and asks before writing.
    EXPECT_FALSE(other->document().path());
    EXPECT_EQ(other->pages().size(), 2);
    // This window had no edits, but with its file gone its tabs exist only in memory, so it counts
    // as dirty.
    EXPECT_TRUE(other->is_dirty());
    // An empty optional is a file chooser that was cancelled: the save fails and the deleted file
    // is not written again.
    other_prompter->answer(std::optional<QString> {});
    EXPECT_FALSE(other->document().save());
    EXPECT_EQ(other_prompter->seen.back().kind, "save");
    EXPECT_FALSE(QFileInfo::exists(plan));
    // Closing a dirty window asks whether to save, so the No has to be queued before the reset.
    other_prompter->answer(Answer::No);
    other.reset();
}

// File names are bytes: "bad\xff.vsk", "bad\xfe.vsk" and the valid
// "bad\uFFFD.vsk" are three rows that look different, and each row opens,
// renames and deletes its own file.
TEST_F(SidebarCommandsTest, EachRowOfANameThatIsNoUtf8ActsOnItsOwnFile)
{
    const QString dir = folder(QStringLiteral("Dir"));
    // Paths are put together in bytes, since a byte such as 0xFF is no valid UTF-8 and ordinary
    // conversion to a QString would lose which byte it was.
    const QByteArray native = platform::encode_path(dir) + '/';
    // The third name is valid: its three bytes are the UTF-8 form of U+FFFD, the very character
    // that bad bytes are commonly replaced with. A reader that replaced them would give all three
    // files one name.
    const QByteArray names[] = {"bad\xff.vsk", "bad\xfe.vsk", "bad\xef\xbf\xbd.vsk"};
    for (int i = 0; i < 3; ++i) {
        // Each file holds one tab named after its index, T0 to T2, so its content tells which file
        // it is whatever it is called later.
        const QByteArray doc = R"({"format": "Voskel", "version": 2, "tabs": [{"name": "T)" + QByteArray::number(i) +
            R"(", "content": "x"}]})";
        platform::FileDescriptor fd = platform::create_new_file(native + names[i], 0644);
        ASSERT_TRUE(fd);
        ASSERT_EQ(platform::write_all(fd.get(), doc), 0);
    }
    // Qt cannot remove what it cannot name: the temporary folder is left
    // with no such name in it.
    const QByteArray trash = platform::encode_path(trashed(QString()));
    // Runs when the test is left in any way, a failed assertion included. A name may be in the
    // folder or in the trash by then, so both places are tried, and the trash's info entry too.
    const auto clean = qScopeGuard([&] {
        for (const QByteArray& name : names) {
            platform::remove_path(native + name);
            platform::remove_path(trash + name);
            platform::remove_path(trash + "../info/" + name + ".trashinfo");
        }
    });
    write_settings({dir}, {dir});
    make_window();
    // A bad byte is shown as \x and its value, while the real U+FFFD is shown as it is, so three
    // rows can be told apart.
    EXPECT_EQ(
        texts(files()),
        QStringList({"  Dir  (3)", "  bad\uFFFD.vsk", "  bad\\xFE.vsk", "  bad\\xFF.vsk", "  Unsaved notebook  (1)"}));
    // Finds a row by turning its path back into bytes and comparing those, so it tests that the
    // path kept the exact name and not just that the row looks right. Empty if no row matches.
    const auto row_path = [&](const QByteArray& name) {
        for (QTreeWidgetItem* row : files()->all_rows())
            if (SidebarTree::kind(row) == RowKind::Notebook &&
                platform::encode_path(SidebarTree::path(row)) == native + name)
                return SidebarTree::path(row);
        return QString();
    };
    const auto tab_in = [&](const QByteArray& name) {
        const auto bytes = platform::read_file(native + name, -1, nullptr);
        // Takes four bytes from the first "T: for the first file that is "T0" with its quotes. The
        // key "tabs" before it does not match, being in lower case. A file that cannot be read
        // gives an empty string.
        return bytes ? QString::fromUtf8(bytes->mid(bytes->indexOf("\"T"), 4)) : QString();
    };

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString path = row_path(names[i]);
        ASSERT_FALSE(path.isEmpty());
        window->open_notebook(path);
        ASSERT_EQ(window->pages().size(), 1);
        EXPECT_EQ(window->pages()[0]->name, QStringLiteral("T%1").arg(i));
        EXPECT_EQ(window->windowTitle(),
                  QString::fromUtf8(i == 0       ? "bad\\xFF.vsk - Voskel"
                                        : i == 1 ? "bad\\xFE.vsk - Voskel"
                                                 : "bad\uFFFD.vsk - Voskel"));
    }

    // The path is asked of the tree again and not kept from the loop, so that it belongs to the
    // rows as they are now.
    EXPECT_TRUE(commands().rename_notebook_file(row_path(names[0]), QStringLiteral("renamed")));
    EXPECT_EQ(tab_in("renamed.vsk"), QStringLiteral("\"T0\""));
    EXPECT_FALSE(platform::entry_exists(native + names[0]));
    EXPECT_EQ(tab_in(names[1]), QStringLiteral("\"T1\""));
    EXPECT_EQ(tab_in(names[2]), QStringLiteral("\"T2\""));

    prompter->answer(true);
    EXPECT_TRUE(commands().delete_notebook(row_path(names[1])));
    // The question shows the name with its backslash doubled, where the row and the title show a
    // single one.
    EXPECT_TRUE(
        prompter->seen.back().text.startsWith(QStringLiteral("Delete the notebook 'bad\\\\xFE.vsk'? It holds 1 tab.")))
        << prompter->seen.back().text.toStdString();
    EXPECT_FALSE(platform::entry_exists(native + names[1]));
    // The trash keeps the file under its exact bytes, which is also why the guard above has to
    // clear it there.
    EXPECT_TRUE(platform::entry_exists(trash + names[1]));
    EXPECT_EQ(tab_in(names[2]), QStringLiteral("\"T2\""));
    EXPECT_EQ(tab_in("renamed.vsk"), QStringLiteral("\"T0\""));
}

// Where no trash can be made, a notebook goes for good only when the user
// says so; an empty folder, already agreed to, goes for good at once.
TEST_F(SidebarCommandsTest, WithoutATrashDeletingAsksWhetherToDeleteForGood)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString plan = notebook(work, QStringLiteral("Plan.vsk"));
    const QString old = folder(QStringLiteral("Old"));
    // Writes the folder's record into it. A folder that holds nothing but this record still counts
    // as empty.
    save_cabinet(old, load_cabinet(old));
    CabinetMeta meta = load_cabinet(work);
    meta.files = {{QStringLiteral("Plan.vsk"), QStringLiteral("pink")}};
    save_cabinet(work, meta);
    write_settings({work, old}, {work});
    make_window();
    // A plain file where the trash would be made; Qt would then use the
    // working folder, which must stay as it is.
    ASSERT_TRUE(QDir(env.file(QStringLiteral("data"))).removeRecursively());
    put(env.file(QStringLiteral("data")), "not a folder");
    const QString cwd = QDir::currentPath();
    const QString scratch = folder(QStringLiteral("cwd"));
    // The working folder is moved to a new, empty one, so that anything a failed attempt at the
    // trash leaves behind can be seen at the end.
    ASSERT_TRUE(QDir::setCurrent(scratch));
    const auto back = qScopeGuard([&cwd] { QDir::setCurrent(cwd); });
    const QString question =
        QStringLiteral("The Recycle Bin would not take 'Plan.vsk'. Delete it permanently instead?");

    // Two questions come in turn: Yes to deleting at all, then No to deleting for good. Both the
    // file and its entry in the record must survive that.
    prompter->answer(true);
    prompter->answer(false);
    EXPECT_FALSE(commands().delete_notebook(plan));
    EXPECT_EQ(prompter->kinds(), QStringList({"yes_no", "yes_no"}));
    EXPECT_EQ(prompter->seen.back().text, question);
    EXPECT_TRUE(QFileInfo::exists(plan));
    EXPECT_EQ(entries(work).size(), 1u);

    prompter->answer(true);
    prompter->answer(true);
    EXPECT_TRUE(commands().delete_notebook(plan));
    EXPECT_EQ(prompter->seen.back().text, question);
    EXPECT_FALSE(QFileInfo::exists(plan));
    EXPECT_TRUE(entries(work).empty());
    EXPECT_FALSE(texts(files()).join(u'|').contains(QStringLiteral("Plan")));

    // One reply only: for an empty folder no second question follows when the trash is refused.
    prompter->answer(true);
    EXPECT_TRUE(commands().delete_cabinet(old));
    EXPECT_EQ(prompter->seen.back().text, "Delete the empty folder 'Old'?");
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(WindowSettings().cabinets(), QStringList({work}));
    EXPECT_TRUE(QDir(scratch).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(SidebarCommandsTest, CloseNotebookWritesPendingEditsAndKeepsTheFile)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString plan = notebook(work, QStringLiteral("Plan.vsk"));
    write_settings({work}, {work});
    make_window();
    window->open_notebook(plan);
    type_in_current_page(QStringLiteral("kept"));
    // A path the window does not show is turned down, and the notebook that is open stays open for
    // the next call.
    EXPECT_FALSE(commands().close_notebook(work + QStringLiteral("/Other.vsk")));
    EXPECT_TRUE(commands().close_notebook(plan));
    EXPECT_TRUE(get(plan).contains("kept"));
    EXPECT_FALSE(window->document().path());
    EXPECT_EQ(window->windowTitle(), "Untitled - Voskel");
}

TEST_F(SidebarCommandsTest, FolderIsDeletedToTheTrashOnlyWhenEmpty)
{
    const QString old = folder(QStringLiteral("Old"));
    save_cabinet(old, load_cabinet(old));
    // A leftover temporary file counts as an item although the record beside it does not, hence "1
    // item" in the message.
    put(old + QStringLiteral("/voskel-folder.json.tmp"), "x");
    write_settings({old}, {});
    make_window();

    prompter->answer(OK);
    EXPECT_FALSE(commands().delete_cabinet(old));
    EXPECT_EQ(prompter->seen[0].kind, "info");
    EXPECT_EQ(prompter->seen[0].text,
              "'Old' still holds 1 item. Delete or move them first, then the folder can go.\n\n"
              "To take it off the sidebar without deleting anything, use Remove from sidebar.");

    QFile::remove(old + QStringLiteral("/voskel-folder.json.tmp"));
    // With the file gone the question is put at last; a No leaves the folder where it is.
    prompter->answer(false);
    EXPECT_FALSE(commands().delete_cabinet(old));
    EXPECT_EQ(prompter->seen[1].text, "Delete the empty folder 'Old'?");
    EXPECT_TRUE(QFileInfo(old).isDir());

    prompter->answer(true);
    EXPECT_TRUE(commands().delete_cabinet(old));
    EXPECT_FALSE(QFileInfo::exists(old));
    // The record goes into the trash inside its folder, so a folder put back has its colour and
    // entries again.
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("Old/voskel-folder.json"))));
    EXPECT_TRUE(WindowSettings().cabinets().isEmpty());
    EXPECT_FALSE(texts(folders()).contains(QStringLiteral("Old")));
}

TEST_F(SidebarCommandsTest, NewNotebookOpensAndOffersItsNameForEditing)
{
    const QString work = folder(QStringLiteral("Work"));
    write_settings({work}, {work});
    make_window();
    const auto made = commands().new_notebook_file();
    ASSERT_EQ(made, work + QStringLiteral("/New notebook.vsk"));
    // The notebook is on disk and open before its name is settled, so ending the edit is an
    // ordinary rename of an open file.
    EXPECT_EQ(window->document().path(), made);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "New notebook.vsk");
    type_and(QStringLiteral("Ideas"), Qt::Key_Return);
    EXPECT_FALSE(QFileInfo::exists(*made));
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/Ideas.vsk")));
    EXPECT_EQ(window->document().path(), work + QStringLiteral("/Ideas.vsk"));
    EXPECT_TRUE(prompter->seen.empty());
}

// The new notebook's page builds its editor a turn later, and that editor
// asks for the focus: the name field must keep it until the user ends it.
TEST_F(SidebarCommandsTest, NewNotebooksNameFieldOutlivesTheEventLoopsNextTurns)
{
    const QString work = folder(QStringLiteral("Work"));
    write_settings({work}, {work});
    make_window();
    // Keyboard focus is only given within an active window. Without this the page's editor could
    // not take it, and the test would show nothing.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    const auto made = commands().new_notebook_file();
    ASSERT_TRUE(made);
    ASSERT_TRUE(wait_until([this] { return window->current_page() && window->current_page()->has_editor(); }));
    // The page's editor exists by now, but its wish for the focus may still be queued; a few more
    // turns let it arrive while the name field is open.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    // Had the focus been taken, the field would have committed and closed, as it does whenever it
    // loses the focus.
    ASSERT_NE(editor(), nullptr) << "the name field closed by itself";
    EXPECT_TRUE(editor()->hasFocus());
    EXPECT_TRUE(QFileInfo::exists(*made));

    QTest::keyClick(editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor(), QStringLiteral("Ideas"));
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(wait_until([this] { return editor() == nullptr; }));
    EXPECT_FALSE(QFileInfo::exists(*made));
    EXPECT_EQ(window->document().path(), work + QStringLiteral("/Ideas.vsk"));
    EXPECT_TRUE(prompter->seen.empty());
}

TEST_F(SidebarCommandsTest, CategoryRenamedInPlaceOrRefusedWithOneMessage)
{
    const QString work = folder(QStringLiteral("Work"));
    // Each category is used by one page, so Later is a name already taken and a rename of Ideas
    // must show on the first page.
    const QString plan = notebook(work, QStringLiteral("Plan.vsk"), {{"A", "Ideas"}, {"B", "Later"}},
                                  {{"Ideas", "blue"}, {"Later", "grey"}});
    write_settings({work}, {work});
    make_window();
    window->open_notebook(plan);
    auto rename_category = [this, plan](const QString& typed) {
        // Looked up at each call, since a rename may rebuild the tree and leave an old row pointer
        // dangling.
        QTreeWidgetItem* row = sidebar().category_row(plan, QStringLiteral("Ideas"));
        ASSERT_NE(row, nullptr);
        commands()._begin_node_rename(files(), row, RowKind::Category, QStringLiteral("Ideas"));
        ASSERT_NE(editor(), nullptr);
        EXPECT_EQ(editor()->text(), "Ideas");
        type_and(typed, Qt::Key_Return);
    };

    prompter->answer(OK);
    rename_category(QStringLiteral("Later"));
    ASSERT_EQ(prompter->kinds(), QStringList {"error"});
    EXPECT_EQ(prompter->seen[0].text, "That name is already taken.");
    // A refused name must not touch the document; only the accepted one below makes it dirty.
    EXPECT_FALSE(window->is_dirty());

    rename_category(QStringLiteral("Thoughts"));
    // Still the one message from before: the accepted name asked and reported nothing.
    EXPECT_EQ(prompter->seen.size(), 1u);
    EXPECT_EQ(window->pages().constFirst()->category, QStringLiteral("Thoughts"));
    EXPECT_NE(sidebar().category_row(plan, QStringLiteral("Thoughts")), nullptr);
    EXPECT_TRUE(window->is_dirty());
}

TEST_F(SidebarCommandsTest, ExistingFolderIsAddedFromTheChooser)
{
    make_window();
    const QString shelf = folder(QStringLiteral("Shelf"));
    // An empty optional is a cancelled chooser, after which nothing is remembered.
    prompter->answer(std::optional<QString> {});
    commands().add_existing_folder();
    EXPECT_TRUE(WindowSettings().cabinets().isEmpty());
    prompter->answer(std::optional<QString> {shelf});
    commands().add_existing_folder();
    EXPECT_EQ(prompter->seen[1].kind, "folder");
    EXPECT_EQ(prompter->seen[1].title, "Add an existing folder");
    EXPECT_EQ(WindowSettings().cabinets(), QStringList {shelf});
    EXPECT_NE(sidebar().folder_row(shelf), nullptr);
    // Nothing is written into it until the sidebar gives it a colour.
    commands().forget_cabinet(shelf);
    // Forgetting takes away the stored path and the row only; the folder on disk stays.
    EXPECT_TRUE(WindowSettings().cabinets().isEmpty());
    EXPECT_EQ(sidebar().folder_row(shelf), nullptr);
    EXPECT_TRUE(QFileInfo(shelf).isDir());
}

}  // namespace
}  // namespace voskel::testing
