// Importing files as tabs and exporting tabs, through the File menu's
// entries with scripted file dialogs.

#include "app/notebook_window.h"
#include "app/status_bar.h"
#include "commands/command_table.h"
#include "commands/mnemonics.h"
#include "core/markdown.h"
#include "document/import_export.h"
#include "document/notebook_document.h"
#include "editor/note_editor.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "tabs/deck_sync.h"
#include "tabs/tab_deck.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace voskel {
namespace {

using testing::script_prompts;
using testing::ScriptedPrompter;
// Reply for a box that has nothing to choose, such as the error box: it carries no value, but it
// still has to be queued in its turn after the file dialog's reply.
const ScriptedPrompter::Reply OK = std::monostate {};

// A fresh window per test, with its dialogs answered from a queue. Replies go in before choose(),
// in the order the prompts will come, because the whole command, dialogs included, has run by the
// time choose() returns and the checks follow at once.
class ImportExportTest : public ::testing::Test {
public:
    void SetUp() override
    {
        window = std::make_unique<NotebookWindow>(nullptr);
        prompter = script_prompts(*window);
    }
    // A reply left over means a prompt the test counted on never came, which the other checks
    // could miss.
    void TearDown() override { EXPECT_TRUE(prompter->replies.empty()) << "scripted answers left unused"; }

    // The window shown and active, with the keyboard in its current editor.
    void show_with_the_editor_focused(NoteEditor*& editor)
    {
        // The editor goes out through a reference because ASSERT macros need a function returning
        // void. They leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
        // as well.
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        editor = window->current_text();
        editor->setFocus();
        ASSERT_TRUE(testing::wait_until([&] { return QApplication::focusWidget() == editor; }));
    }

    // Runs a File menu entry as a click on it would, submenus included.
    void choose(const QStringList& labels)
    {
        // Walks down from the File menu: a label with a submenu moves the search into it, one
        // without is triggered. {"Markdown", "Export notebook as Markdown..."} thus takes one step
        // down and one trigger. Labels must match exactly once the mnemonic is removed, dots
        // included, and the triggered entry belongs last in the list.
        QMenu* menu = nullptr;
        for (QAction* top : window->menuBar()->actions())
            if (without_mnemonic(top->text()) == QLatin1String("File"))
                menu = top->menu();
        ASSERT_NE(menu, nullptr);
        for (const QString& label : labels) {
            QAction* found = nullptr;
            for (QAction* action : menu->actions())
                if (without_mnemonic(action->text()) == label)
                    found = action;
            // Ends choose() but not the calling test, which goes on to its own checks with the
            // command never run.
            ASSERT_NE(found, nullptr) << label.toStdString();
            if (found->menu())
                menu = found->menu();
            else
                found->trigger();
        }
    }

    // The file closes as it goes out of scope, so its bytes are written out before a command reads
    // them. A folder in the name has to exist already, since opening a file doesn't make one.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(env.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // An unreadable file and an empty one both give empty bytes, so callers compare with
        // contents that are not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList names() const
    {
        QStringList out;
        for (TabPage* page : window->pages())
            out.append(page->name);
        return out;
    }

    // Declared before the window so that it is destroyed after it: members go in reverse order.
    testing::TempEnv env;
    std::unique_ptr<NotebookWindow> window;
    ScriptedPrompter* prompter = nullptr;
};

TEST_F(ImportExportTest, ImportTextMakesAUniquelyNamedCurrentTabDecodedAsOpeningDoes)
{
    window->pages()[0]->name = QStringLiteral("todo");
    // Three cases in one file: a CRLF and a lone CR, which both become \n, and a byte that is
    // never valid in UTF-8, which becomes U+FFFD.
    const QString path = write("todo.txt", QByteArray("one\r\ntwo\rthree\xff"));
    prompter->answer(std::optional(path));
    choose({"Import file as new tab..."});
    EXPECT_EQ(prompter->seen.back().title, QStringLiteral("Import file as new tab"));
    EXPECT_EQ(prompter->seen.back().filters.first(), QStringLiteral("Text and markdown (*.txt *.md *.markdown *.log)"));
    ASSERT_EQ(names(), QStringList({"todo", "todo 2"}));
    EXPECT_EQ(window->current_page(), window->pages()[1]);
    EXPECT_EQ(window->pages()[1]->get_content(), QStringLiteral("one\ntwo\nthree\uFFFD"));
    // The new tab has no edits of its own, yet the notebook has gained a tab, so the window is
    // dirty while the page is not.
    EXPECT_FALSE(window->pages()[1]->dirty());
    EXPECT_FALSE(window->pages()[1]->has_category());
    EXPECT_TRUE(window->is_dirty());
    // An import must not adopt the imported file as the notebook's own path, or the next save
    // would write over it.
    EXPECT_FALSE(window->document().path());
}

TEST_F(ImportExportTest, UnreadableImportSaysSoAndAddsNothing)
{
    prompter->answer(std::optional(env.file("missing.txt")));
    prompter->answer(OK);
    choose({"Import file as new tab..."});
    EXPECT_EQ(prompter->kinds(), QStringList({"open", "error"}));
    EXPECT_TRUE(prompter->seen.back().text.startsWith(QStringLiteral("Could not read file:\n")));
    EXPECT_EQ(window->pages().size(), 1);
    EXPECT_FALSE(window->is_dirty());

    // A pipe is refused as opening refuses it, instead of hanging.
    const QString fifo = env.file("pipe.txt");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait forever
    // and the test with it.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    prompter->answer(std::optional(fifo));
    prompter->answer(OK);
    choose({"Import file as new tab..."});
    EXPECT_EQ(prompter->seen.back().kind, QStringLiteral("error"));
    EXPECT_EQ(window->pages().size(), 1);
}

TEST_F(ImportExportTest, AHugeImportIsReadOnlyWhenTheUserAgrees)
{
    // The limits are shared by the whole process. The guard puts the old value back even when an
    // ASSERT leaves the test early, so later tests don't inherit a limit of 4 bytes.
    const qint64 limit = open_limits().ask_above;
    const auto restore = qScopeGuard([limit] { open_limits().ask_above = limit; });
    open_limits().ask_above = 4;
    const QString big = env.file("big.txt");
    testing::put(big, QByteArray("more than four bytes"));
    prompter->answer(std::optional(big));
    prompter->answer(false);
    choose({"Import file as new tab..."});
    EXPECT_EQ(prompter->kinds(), QStringList({"open", "yes_no"}));
    // The 20 bytes written are over the limit of 4, so the question comes, and it gives their size
    // in whole megabytes: 0.
    EXPECT_TRUE(prompter->seen.back().text.startsWith(QStringLiteral("big.txt is 0 MB.")));
    EXPECT_EQ(window->pages().size(), 1);
    prompter->answer(std::optional(big));
    prompter->answer(true);
    choose({"Import file as new tab..."});
    ASSERT_EQ(window->pages().size(), 2);
    EXPECT_EQ(window->pages()[1]->get_content(), QStringLiteral("more than four bytes"));
}

TEST_F(ImportExportTest, MarkdownSplitByHeadingsOrMarkersWithUniqueNames)
{
    // With "Notes" taken by the open tab, the file's two equal headings must avoid it and each
    // other: "Notes 2", then "Notes 3".
    window->pages()[0]->name = QStringLiteral("Notes");
    prompter->answer(std::optional(write("two.md", "# Notes\nfirst\n# Notes\nsecond\n")));
    choose({"Markdown", "Import Markdown, split by headings..."});
    EXPECT_EQ(prompter->seen.back().title, QStringLiteral("Import markdown, split by headings"));
    EXPECT_EQ(names(), QStringList({"Notes", "Notes 2", "Notes 3"}));
    EXPECT_EQ(window->current_page(), window->pages()[0]) << "split tabs come in without being made current";
    EXPECT_TRUE(window->is_dirty());

    // A file of markers, categories and all: its tabs, loose, no information box.
    TabRecords tabs(3);
    for (int i = 0; i < 3; ++i) {
        tabs[std::size_t(i)].name = QStringLiteral("T%1").arg(i);
        tabs[std::size_t(i)].content = QStringLiteral("body %1").arg(i);
        tabs[std::size_t(i)].category = QStringLiteral("Work");
    }
    prompter->answer(std::optional(write("marked.md", markdown_from_tabs(tabs).toUtf8())));
    choose({"Markdown", "Import Markdown, split by headings..."});
    // The first three names are those from the import above, so T0 to T2 sit at indexes 3 to 5 and
    // pages()[4] below is T1.
    EXPECT_EQ(names().mid(3), QStringList({"T0", "T1", "T2"}));
    EXPECT_EQ(window->pages()[4]->get_content(), QStringLiteral("body 1"));
    EXPECT_FALSE(window->pages()[4]->has_category());

    // No heading: the box, then one tab named after the file with the whole text.
    prompter->answer(std::optional(write("plain.md", "just text\n")));
    prompter->answer(OK);
    choose({"Markdown", "Import Markdown, split by headings..."});
    EXPECT_EQ(prompter->seen.back().text,
              QStringLiteral("No headings found to split on, so this came in as a single tab."));
    EXPECT_EQ(window->pages().back()->name, QStringLiteral("plain"));
    // The final newline stays here because the text is taken whole; a section split off at a
    // heading loses its own, as the slow import test shows with "second".
    EXPECT_EQ(window->pages().back()->get_content(), QStringLiteral("just text\n"));
}

// Holds the thread that reads a file (between chunks) until it is opened;
// it outlives any thread that still holds a copy.
struct ReadGate {
    // Shared, not plain members, because the hook below keeps copies: a reading thread can still
    // test the flag after the gate itself is destroyed.
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> chunks = std::make_shared<std::atomic<int>>(0);
    ReadGate()
    {
        // No delay before the progress dialog, so even a tiny file held at the gate shows one.
        open_limits().progress_after_ms = 0;
        open_limits().between_chunks = [open = open, chunks = chunks] {
            // Counted before the wait, so a reader being held already shows as 1.
            ++*chunks;
            while (!*open)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    // The flag is set before the limits are reset, so a reader still waiting can leave its loop
    // instead of spinning on after the test.
    ~ReadGate()
    {
        *open = true;
        open_limits() = OpenLimits();
    }
};

// Both imports read off the window's thread: a slow one shows its progress
// over a window that goes on painting, and its Cancel brings nothing in and
// gives the keys back to the editor.
TEST_F(ImportExportTest, ASlowImportShowsProgressAndCancelBringsNothingIn)
{
    NoteEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(show_with_the_editor_focused(editor));
    const QString path = write("slow.md", "# One\nfirst\n# Two\nsecond\n");

    const QStringList commands[] = {{"Import file as new tab..."},
                                    {"Markdown", "Import Markdown, split by headings..."}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(u'/').toStdString());
        // A new gate for each command, shut and with its count at 0. It has to exist before
        // choose(), since the read begins in there.
        ReadGate gate;
        QString label;
        // Queued before choose() because that call doesn't return until the import ends; the timer
        // fires from the events handled meanwhile, which is why it can press Escape on a running
        // import.
        QTimer::singleShot(0, window.get(), [&] {
            QProgressDialog* progress = nullptr;
            ASSERT_TRUE(testing::wait_until([&] {
                progress = window->findChild<QProgressDialog*>();
                return progress && progress->isVisible();
            }));
            // Copied now, since the dialog no longer exists once the import has returned.
            label = progress->labelText();
            // Escape cancels a QProgressDialog. The gate opens only afterwards, so the read cannot
            // finish before the cancel.
            QTest::keyClick(progress, Qt::Key_Escape);
            *gate.open = true;
        });
        prompter->answer(std::optional(path));
        choose(command);
        EXPECT_EQ(label, QStringLiteral("Importing slow.md..."));
        // Shows that the read did reach the gate, so it was a running import that was cancelled.
        EXPECT_EQ(gate.chunks->load(), 1);
        // The file dialog is still the last prompt: a cancel is not reported as an error.
        EXPECT_EQ(prompter->kinds().back(), QStringLiteral("open"));
        EXPECT_EQ(names(), QStringList({"Note1"}));
        EXPECT_FALSE(window->is_dirty());
        EXPECT_EQ(window->findChild<QProgressDialog*>(), nullptr);
        EXPECT_TRUE(testing::wait_until([&] { return QApplication::focusWidget() == editor; }));
    }

    // Let through, the same import brings its sections in.
    ReadGate gate;
    *gate.open = true;
    prompter->answer(std::optional(path));
    choose({"Markdown", "Import Markdown, split by headings..."});
    EXPECT_EQ(names(), QStringList({"Note1", "One", "Two"}));
    EXPECT_EQ(window->pages()[2]->get_content(), QStringLiteral("second"));
}

// Outside the fixture because this window deletes itself after closing, and a unique_ptr would
// delete it a second time. The QPointers turn null when their widgets go.
TEST(ImportClose, ClosingTheWindowDuringAnImportStopsItAndCloses)
{
    testing::TempEnv env;
    QPointer<QWidget> root = new QWidget;
    QPointer<NotebookWindow> w = new NotebookWindow(root);
    ScriptedPrompter* prompter = script_prompts(*w);
    const QString file = env.file(QStringLiteral("slow.txt"));
    testing::put(file, "text");
    ReadGate gate;
    QTimer::singleShot(0, w, [&] {
        ASSERT_TRUE(testing::wait_until([&] { return w->findChild<QProgressDialog*>() != nullptr; }));
        // Closes the window while import_text() is still on the stack below this timer.
        w->close();
        *gate.open = true;
    });
    prompter->answer(std::optional(file));
    w->import_export().import_text();
    // The window must outlive the call running inside it; its deletion comes later, from the event
    // loop, which the wait below lets run.
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->pages().size(), 1);
    EXPECT_TRUE(testing::wait_until([&] { return w.isNull(); }));
    delete root.data();  // gone with its last window, normally
}

TEST_F(ImportExportTest, ExportsLeaveThePathDirtyMarkAndRecentFilesAlone)
{
    window->current_text()->insert_text(QStringLiteral("alpha"));
    window->deck_sync().add_note(QStringLiteral("Plan"), QStringLiteral("beta\n"), true);
    ASSERT_TRUE(window->is_dirty());
    const QString md = env.file("out.md");
    prompter->answer(std::optional(md));
    choose({"Markdown", "Export notebook as Markdown..."});
    EXPECT_EQ(prompter->seen.back().title, QStringLiteral("Export notebook as markdown"));
    EXPECT_TRUE(prompter->seen.back().text.endsWith(QStringLiteral("/notebook.md")));
    EXPECT_EQ(prompter->seen.back().default_ext, QStringLiteral(".md"));
    // Reads the export back through the parser, so the check is on the tabs that survive the round
    // trip and not on the markup.
    const auto back = tabs_from_markdown(QString::fromUtf8(read(md)));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[1].name, QStringLiteral("Plan"));
    EXPECT_EQ(window->status_bar().left()->text(), QStringLiteral("Exported 2 tabs to out.md"));

    // The current tab as plain text, whatever the target's extension.
    const QString txt = env.file("plan.md");
    // A .md target on purpose: the bytes must be the note's text alone, with none of the markdown
    // export's markup.
    prompter->answer(std::optional(txt));
    choose({"Export current tab..."});
    EXPECT_TRUE(prompter->seen.back().text.endsWith(QStringLiteral("/Plan.txt")));
    EXPECT_EQ(read(txt), QByteArray("beta\n"));

    EXPECT_TRUE(window->is_dirty());
    EXPECT_TRUE(window->windowTitle().startsWith(u'*'));
    EXPECT_FALSE(window->document().path());
    EXPECT_TRUE(window->recent().isEmpty());
}

TEST_F(ImportExportTest, ExportingATabSuggestsAFileInTheDialogsFolderWhateverItsName)
{
    // Only the slash and the null character, which no Unix file name can hold, become underscores;
    // backslash, colon, star and question mark stay. The null is joined on as a QChar because a
    // plain literal would end there.
    const std::pair<QString, QString> rows[] = {
        {"Plans/2024", "Plans_2024.txt"},
        {"../../etc/passwd", ".._.._etc_passwd.txt"},
        {QStringLiteral("a") + QChar(0) + "b", "a_b.txt"},
        {"Ärger: \\ * ?", "Ärger: \\ * ?.txt"},
    };
    // An empty optional is a cancelled dialog. This first one only serves to learn the folder that
    // every later suggestion must share, "../../etc/passwd" included.
    prompter->answer(std::optional<QString>());
    choose({"Export current tab..."});
    const QString folder = QFileInfo(prompter->seen.back().text).absolutePath();
    for (const auto& [name, suggested] : rows) {
        window->deck_sync().add_note(name, QStringLiteral("text"));
        prompter->answer(std::optional<QString>());
        choose({"Export current tab..."});
        const QString shown = prompter->seen.back().text;
        EXPECT_EQ(QFileInfo(shown).fileName(), suggested) << shown.toStdString();
        EXPECT_EQ(QFileInfo(shown).absolutePath(), folder) << shown.toStdString();
    }
}

// The window comes back from the save dialog: the editor takes the focus
// again and receives the release of the key that closed the dialog. Neither
// is the user's doing, so the export's message stays, whole; the next key or
// click in the editor hands the status bar back to the page.
TEST_F(ImportExportTest, AnExportsMessageStaysWholeUntilTheNextKeyOrClickInTheEditor)
{
    NoteEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(show_with_the_editor_focused(editor));
    QLabel* left = window->status_bar().left();

    // Long enough that the label has to grow to show the message, which the width check below
    // relies on.
    const QString name = QStringLiteral("A rather long name for a notebook of many exported notes");
    const QString message = QStringLiteral("Exported 1 tab to ") + name + QStringLiteral(".md");
    auto export_and_come_back = [&] {
        prompter->answer(std::optional(env.file(name + QStringLiteral(".md"))));
        choose({"Markdown", "Export notebook as Markdown..."});
        EXPECT_EQ(left->text(), message);
        // Plays the return from a real save dialog, which the scripted one never opens: the window
        // loses and regains activation, then the editor gets a key release with no press before
        // it.
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(window.get());
        editor->setFocus();
        QTest::keyRelease(editor, Qt::Key_Return);
        // Twice, so that work queued by the first round also runs before the message is checked.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(left->text(), message);
        EXPECT_GE(left->width(), left->sizeHint().width()) << "the message is clipped";
    };

    export_and_come_back();
    QTest::keyClick(editor, Qt::Key_X);
    // One character typed into an empty note puts the caret at column 2 with one character and one
    // word counted.
    EXPECT_TRUE(testing::wait_until([&] { return left->text() == QStringLiteral("Ln 1, Col 2    1 chars, 1 words"); }))
        << left->text().toStdString();

    // Exports again because the key press has already replaced the first message.
    export_and_come_back();
    // Sent to the viewport, the part of a scroll area that receives mouse events. The column is
    // left open below, as it depends on where the click lands.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(testing::wait_until([&] { return left->text().startsWith(QStringLiteral("Ln 1, Col ")); }))
        << left->text().toStdString();
}

TEST_F(ImportExportTest, FailedExportShowsTheSaveMessageAndKeepsTheTarget)
{
    // Permissions don't hold root back, so the export would succeed and the test would fail for no
    // fault of the code.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QDir(env.file("")).mkpath(QStringLiteral("locked"));
    const QString target = write("locked/keep.txt", "old");
    // Takes away writing to the folder, not to keep.txt, so nothing can be created or replaced
    // beside the target.
    ASSERT_TRUE(QFile::setPermissions(env.file("locked"), QFile::ReadOwner | QFile::ExeOwner));
    prompter->answer(std::optional(target));
    prompter->answer(OK);
    choose({"Export current tab..."});
    // Given back before the checks, so that the folder's contents can be deleted again whatever
    // they find.
    QFile::setPermissions(env.file("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(prompter->kinds(), QStringList({"save", "error"}));
    EXPECT_TRUE(prompter->seen.back().text.startsWith(QStringLiteral("Could not save file:\n")));
    EXPECT_EQ(read(target), QByteArray("old"));
}

}  // namespace
}  // namespace voskel
