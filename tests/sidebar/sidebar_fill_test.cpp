// What the sidebar's lists show: folders from the settings and the disk,
// the notebooks of the folder in view with their categories, the unsaved
// notebook, the loose row; and what follows the disk on a refresh.

#include "library/cabinet.h"
#include "library/disk_stamp.h"
#include "sidebar/sidebar_lists.h"
#include "sidebar_fixture.h"

#include "core/window_settings.h"
#include "document/notebook_document.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace voskel {
namespace {

using testing::SidebarTest;

// Checks the rows of the sidebar's two trees against what lies on disk and in the settings. A test
// first creates folders and notebooks and writes the settings, then makes the window, because its
// first fill reads both; later changes on disk show after a refresh or a return of the focus. The
// categories of a closed notebook are read by another thread once its row is unfolded, so tests
// wait for categories_read() before looking at them. ReadGate holds or counts those reads, and
// SettledDiskTest shortens the time after which a disk stamp is trusted.
TEST_F(SidebarTest, FreshWindowShowsRememberedFoldersAndTheUnsavedNotebook)
{
    const QString a = folder(QStringLiteral("Alpha")), b = folder(QStringLiteral("Beta")),
                  c = folder(QStringLiteral("Gamma"));
    notebook(b, QStringLiteral("b.vsk"));
    notebook(b, QStringLiteral("A.qlm"));
    // Left out of the heading's count: the 2 below stands for b.vsk and A.qlm.
    testing::put(b + QStringLiteral("/notes.txt"), "not a notebook");
    // The first list holds the remembered folders, the second those in view: three folders are
    // listed, but only Beta has its notebooks shown.
    write_settings({a, b, c}, {b});
    make_window();

    EXPECT_EQ(texts(folders()), QStringList({"  Alpha", "  Beta", "  Gamma"}));
    EXPECT_EQ(texts(files()), QStringList({"  Beta  (2)", "  A.qlm", "  b.vsk", "  Unsaved notebook  (1)"}));
    EXPECT_EQ(sidebar().panel()->path_label->text(), QStringLiteral("Beta"));
    EXPECT_EQ(sidebar().panel()->loose_row->text(), QStringLiteral("  Loose notes (1)"));
    // Each folder got its colour by position and a metadata file.
    EXPECT_EQ(load_cabinet(a).color, QStringLiteral("teal"));
    EXPECT_EQ(load_cabinet(b).color, QStringLiteral("amber"));
    EXPECT_EQ(load_cabinet(c).color, QStringLiteral("purple"));
    // Beta's amber appears in three styles: a tint in the folder list, a head for its heading and
    // a body for the notebooks under it.
    EXPECT_EQ(SidebarTree::style(folders()->topLevelItem(1)), QStringLiteral("tint_amber"));
    EXPECT_EQ(SidebarTree::style(files()->topLevelItem(0)), QStringLiteral("head_amber"));
    EXPECT_EQ(SidebarTree::style(files()->topLevelItem(1)), QStringLiteral("body_amber"));
}

TEST_F(SidebarTest, NoFolderInViewSaysSo)
{
    write_settings({folder(QStringLiteral("One"))}, {});
    make_window();
    EXPECT_EQ(sidebar().panel()->path_label->text(), QStringLiteral("no folder ticked"));
    EXPECT_EQ(texts(files()), QStringList({"  Unsaved notebook  (1)"}));
}

TEST_F(SidebarTest, FolderWithoutMetadataAtPositionNineIsAmber)
{
    QStringList all;
    for (int i = 0; i < 10; ++i)
        all.append(folder(QStringLiteral("f%1").arg(i)));
    write_settings(all, {});
    make_window();
    // The colours repeat after eight, so position 9 is given that of position 1, amber.
    EXPECT_EQ(load_cabinet(all[9]).color, QStringLiteral("amber"));
    EXPECT_TRUE(QFile::exists(all[9] + u'/' + CABINET_FILE));
    EXPECT_EQ(SidebarTree::style(folders()->topLevelItem(9)), QStringLiteral("tint_amber"));
}

TEST_F(SidebarTest, OpenNotebookShowsItsCategoriesAndCounts)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString path =
        notebook(work, QStringLiteral("plan.vsk"), {{"a", "Todo"}, {"b", "Todo"}, {"c", ""}, {"d", "Stray"}},
                 {{"Todo", "blue"}, {"Ideas", "green"}});
    notebook(work, QStringLiteral("other.vsk"));
    write_settings({}, {});
    NotebookWindow& w = make_window();
    w.open_notebook(path);

    // Opening remembered the folder and put it alone in view.
    EXPECT_EQ(sidebar().state().cabinets, QStringList({QFileInfo(work).absoluteFilePath()}));
    // The open notebook's row counts all 4 tabs. Ideas is listed though empty, Stray is appended
    // after the stored categories, and tab c is counted in the loose row instead. The closed
    // other.vsk has no count, and the unsaved notebook's row is gone because the window now holds
    // plan.vsk.
    EXPECT_EQ(
        texts(files()),
        QStringList({"  Work  (2)", "  other.vsk", "  plan.vsk  (4)", ">  Todo (2)", ">  Ideas (0)", ">  Stray (1)"}));
    QTreeWidgetItem* todo = sidebar().category_row(QFileInfo(path).absoluteFilePath(), QStringLiteral("Todo"));
    ASSERT_NE(todo, nullptr);
    // Every category is in view after an open.
    EXPECT_EQ(SidebarTree::style(todo), QStringLiteral("viewed"));
    EXPECT_EQ(sidebar().panel()->loose_row->text(), QStringLiteral("  Loose notes (1)"));
}

// Folders written into the settings by hand, or by another program, in
// another spelling of the same path: one folder, in view, whose notebooks
// stay listed after one of them is opened, and stored once.
TEST_F(SidebarTest, ARememberedFolderInAnotherSpellingIsOneFolder)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString path = notebook(work, QStringLiteral("plan.vsk"));
    notebook(work, QStringLiteral("other.vsk"));
    // Three spellings of one path, with a trailing slash, a dot step and a doubled slash; all must
    // come down to the plain path.
    write_settings({work + QStringLiteral("/"), work + QStringLiteral("/./")}, {work + QStringLiteral("//")});
    NotebookWindow& w = make_window();
    const QStringList listed = {"  Work  (2)", "  other.vsk", "  plan.vsk", "  Unsaved notebook  (1)"};
    EXPECT_EQ(texts(folders()), QStringList({"  Work"}));
    EXPECT_EQ(texts(files()), listed);

    w.open_notebook(path);
    EXPECT_EQ(texts(folders()), QStringList({"  Work"}));
    const QStringList after = texts(files());
    // The heading and other.vsk must stay as they were; the row of plan.vsk may gain a tab count
    // once it is open, so it is checked by its start.
    EXPECT_EQ(after.mid(0, 2), listed.mid(0, 2)) << after.join(u'|').toStdString();
    EXPECT_TRUE(after.value(2).startsWith(QStringLiteral("  plan.vsk"))) << after.join(u'|').toStdString();
    EXPECT_EQ(WindowSettings().cabinets(), QStringList({work}));
}

TEST_F(SidebarTest, ClosedNotebookCategoriesComeFromItsFile)
{
    const QString dir = folder(QStringLiteral("Dir"));
    const QString one = notebook(dir, QStringLiteral("one.vsk"), {{"a", "Lost"}, {"b", "Kept"}}, {{"Kept", "pink"}});
    const QString bad = dir + QStringLiteral("/bad.vsk");
    // A file with broken content is still listed: the row is there before anything has read the
    // notebook.
    testing::put(bad, "{ not json");
    write_settings({dir}, {dir});
    make_window();
    QTreeWidgetItem* row = sidebar().notebook_row(one);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isExpanded());
    row->setExpanded(true);
    ASSERT_TRUE(categories_read());
    // A category named by a tab but missing from the list is appended with
    // the colour of its position.
    EXPECT_EQ(
        texts(files()),
        QStringList({"  Dir  (2)", "  bad.vsk", "  one.vsk", ">  Kept (1)", ">  Lost (1)", "  Unsaved notebook  (1)"}));
    // Kept takes position 0, so Lost is at position 1 and gets amber.
    EXPECT_EQ(SidebarTree::style(row->child(1)), QStringLiteral("tint_amber"));

    // Unfolding another folds the first.
    sidebar().notebook_row(bad)->setExpanded(true);
    ASSERT_TRUE(categories_read());
    EXPECT_FALSE(sidebar().notebook_row(one)->isExpanded());
    // The folds survive a refill.
    sidebar().refresh_sidebar();
    EXPECT_FALSE(sidebar().notebook_row(one)->isExpanded());
}

// Holds the threads that read files (between chunks) until it is opened,
// counting the chunks; it outlives any thread that still holds a copy.
struct ReadGate {
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> chunks = std::make_shared<std::atomic<int>>(0);
    // With held true, readers wait inside the hook until the test opens the gate; with false their
    // chunks are merely counted.
    explicit ReadGate(bool held)
    {
        open->store(!held);
        // The hook captures copies of the two pointers and not the gate itself, so a reader still
        // inside it after the gate is gone has valid flags.
        open_limits().between_chunks = [open = open, chunks = chunks] {
            // Counted before waiting, so a test can see that a reader has arrived while it is
            // held.
            ++*chunks;
            while (!*open)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    // Opens before taking the hook away, so a waiting reader leaves its loop; the hook sits in the
    // shared limits and must not carry over into later tests.
    ~ReadGate()
    {
        *open = true;
        open_limits().between_chunks = {};
    }
};

TEST_F(SidebarTest, UnfoldingAClosedNotebookReadsItsFileOffTheWindowsThread)
{
    const QString dir = folder(QStringLiteral("Dir"));
    const QString one = notebook(dir, QStringLiteral("one.vsk"), {{"a", "Kept"}}, {{"Kept", "pink"}});
    write_settings({dir}, {dir});
    make_window();
    // Set after the window is made, so the start-up is not held, and before the unfolding that
    // starts the read.
    ReadGate gate(true);
    sidebar().notebook_row(one)->setExpanded(true);
    // The window goes on while the file is read; the row says it is coming.
    EXPECT_EQ(texts(files()), QStringList({"  Dir  (1)", "  one.vsk", ">  Loading…", "  Unsaved notebook  (1)"}));
    // Makes sure the read has begun and is held, so the refill really happens in the middle of it.
    ASSERT_TRUE(testing::wait_until([&] { return *gate.chunks > 0; }));
    sidebar().refresh_sidebar();
    EXPECT_EQ(texts(files()), QStringList({"  Dir  (1)", "  one.vsk", ">  Loading…", "  Unsaved notebook  (1)"}));
    *gate.open = true;
    ASSERT_TRUE(categories_read());
    EXPECT_EQ(texts(files()), QStringList({"  Dir  (1)", "  one.vsk", ">  Kept (1)", "  Unsaved notebook  (1)"}));
    // A refill while it was read started no second read.
    EXPECT_EQ(sidebar().lists().notebook_parses(), 1);
}

TEST_F(SidebarTest, ANotebookTooBigOrNoNotebookAtAllSaysSoUnderItsRow)
{
    const qint64 limit = open_limits().ask_above;
    // Runs even when an ASSERT leaves the test early, so the lowered limit does not reach later
    // tests.
    const auto restore = qScopeGuard([limit] { open_limits().ask_above = limit; });
    open_limits().ask_above = qint64(1) << 20;
    const QString dir = folder(QStringLiteral("Dir"));
    const QString big = dir + QStringLiteral("/big.vsk");
    // Just over 2 MB against a limit of 1 MB, and valid JSON with a category: if the size were not
    // checked, Hidden would be listed.
    testing::put(big,
                 R"({"categories": [{"name": "Hidden"}], "tabs": [], "pad": ")" + QByteArray(2 << 20, 'x') + R"("})");
    // Text of three chunks and more: the first one tells it is no notebook.
    const QString text = dir + QStringLiteral("/text.vsk");
    testing::put(text, QByteArray(768 << 10, 'w'));
    const QString bad = dir + QStringLiteral("/bad.vsk");
    testing::put(bad, "{ not json");
    write_settings({dir}, {dir});
    make_window();
    ReadGate gate(false);

    const struct {
        QString path;
        const char* shown;
        // Expected calls of the chunk hook: 0 shows that the big file is turned down by its size
        // without being read, 1 that the text file is given up after its first chunk.
        int chunks;
    } cases[] = {
        {big, "  Too big to list (2 MB)", 0},
        {text, "  Not a notebook file", 1},
        {bad, "  Not a notebook file", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        *gate.chunks = 0;
        QTreeWidgetItem* row = sidebar().notebook_row(c.path);
        ASSERT_NE(row, nullptr);
        row->setExpanded(true);
        ASSERT_TRUE(categories_read());
        // Looked up again, since the read may have refilled the list and replaced the rows.
        row = sidebar().notebook_row(c.path);
        ASSERT_EQ(row->childCount(), 1);
        EXPECT_EQ(row->child(0)->text(0), QString::fromUtf8(c.shown));
        EXPECT_EQ(SidebarTree::kind(row->child(0)), RowKind::Placeholder);
        EXPECT_EQ(gate.chunks->load(), c.chunks);
    }
}

TEST_F(SidebarTest, FolderGoneOnDiskLeavesOnFocus)
{
    const QString keep = folder(QStringLiteral("Keep")), gone = folder(QStringLiteral("Gone"));
    write_settings({keep, gone, keep}, {gone});
    make_window();
    // A folder written twice into the settings shows once.
    EXPECT_EQ(texts(folders()), QStringList({"  Keep", "  Gone"}));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    sidebar()._on_window_focus();
    EXPECT_EQ(texts(folders()), QStringList({"  Keep"}));
    // Gone was the sole folder in view, so nothing is ticked once it leaves; Keep, written twice,
    // is stored once.
    EXPECT_EQ(sidebar().panel()->path_label->text(), QStringLiteral("no folder ticked"));
    EXPECT_EQ(setting::text_list(saved_settings(), setting::CABINETS), QStringList({keep}));
}

// Fills skip what they read before while the disk stamps stay the same; the
// stamps must be older than the clock step for that (shortened here).
class SettledDiskTest : public SidebarTest {
public:
    // 100 ms in place of 2 s, so that settle() is short.
    void SetUp() override { settle_step_ns() = qint64(100) * 1000000; }
    void TearDown() override
    {
        // The step is shared by the whole program, so the 2 s are put back for the tests that
        // follow.
        settle_step_ns() = qint64(2) * 1000000000;
        SidebarTest::TearDown();
    }
    // Waits until every given file's stamp is trusted.
    static void settle(const QStringList& paths)
    {
        ASSERT_TRUE(testing::wait_until([&] {
            for (const QString& p : paths) {
                const auto stamp = platform::file_stamp(QFile::encodeName(p));
                // A path without a stamp, such as a missing file, does not hold up the wait.
                if (stamp && !is_settled(*stamp))
                    return false;
            }
            return true;
        }));
    }
};

TEST_F(SettledDiskTest, NotebookAddedOnDiskShowsAtTheNextFill)
{
    const QString dir = folder(QStringLiteral("D"));
    notebook(dir, QStringLiteral("a.vsk"));
    write_settings({dir}, {dir});
    make_window();
    // With unsettled stamps the fills would read the disk anyway, and the test would prove nothing
    // about skipping.
    settle({dir, dir + u'/' + CABINET_FILE});
    sidebar().refresh_sidebar();
    sidebar().refresh_sidebar();
    // Adding a file changes the folder's modification time, so the remembered listing must no
    // longer be used.
    notebook(dir, QStringLiteral("b.vsk"));
    sidebar().refresh_sidebar();
    EXPECT_EQ(texts(files()), QStringList({"  D  (2)", "  a.vsk", "  b.vsk", "  Unsaved notebook  (1)"}));
}

TEST_F(SettledDiskTest, UnfoldedNotebookIsReadAgainOnlyWhenItsFileChanged)
{
    const QString dir = folder(QStringLiteral("D"));
    const QString nb = notebook(dir, QStringLiteral("a.vsk"), {{"x", "One"}}, {{"One", "blue"}});
    write_settings({dir}, {dir});
    make_window();
    settle({dir, nb, dir + u'/' + CABINET_FILE});
    sidebar().notebook_row(nb)->setExpanded(true);
    ASSERT_TRUE(categories_read());
    // Taken after the first read, so the checks below measure additional reads.
    const int parses = sidebar().lists().notebook_parses();
    for (int i = 0; i < 3; ++i)
        sidebar().refresh_sidebar();
    window->refresh_status();
    EXPECT_EQ(sidebar().lists().notebook_parses(), parses);

    notebook(dir, QStringLiteral("a.vsk"), {{"x", "One"}, {"y", "Two"}}, {{"One", "blue"}});
    sidebar().refresh_sidebar();
    ASSERT_TRUE(categories_read());
    EXPECT_EQ(texts(files()),
              QStringList({"  D  (1)", "  a.vsk", ">  One (1)", ">  Two (1)", "  Unsaved notebook  (1)"}));
    EXPECT_EQ(sidebar().lists().notebook_parses(), parses + 1);
}

TEST_F(SidebarTest, WindowRegainingTheFocusReadsTheDiskUnlessARowIsHeld)
{
    const QString keep = folder(QStringLiteral("Keep")), gone = folder(QStringLiteral("Gone"));
    write_settings({keep, gone}, {keep});
    NotebookWindow& w = make_window();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // A second window to take the focus, so that the first can lose it and get it back.
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    notebook(keep, QStringLiteral("new.vsk"));
    ASSERT_TRUE(QDir(gone).removeRecursively());

    // While a folder row is held down, the focus changes nothing.
    QTest::mousePress(folders()->viewport(), Qt::LeftButton, {}, at_text(folders(), folders()->topLevelItem(0)));
    sidebar()._on_window_focus();
    EXPECT_EQ(texts(folders()), QStringList({"  Keep", "  Gone"}));
    // Released before the focus moves, or the held row would keep the lists from changing again.
    QTest::mouseRelease(folders()->viewport(), Qt::LeftButton, {}, at_text(folders(), folders()->topLevelItem(0)));

    // Away and back, so that the window's own activation brings the fill, without a direct call of
    // the handler.
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(texts(folders()), QStringList({"  Keep"}));
    EXPECT_EQ(texts(files()), QStringList({"  Keep  (1)", "  new.vsk", "  Unsaved notebook  (1)"}));
}

// A trailing slash is dropped, and the root stays a slash. Up to 26 characters pass whole; the
// name of 30 becomes three dots and its last 23 characters, 26 again.
TEST(SidebarShorten, KeepsTheLastComponentWithinTheLimit)
{
    EXPECT_EQ(SidebarLists::_shorten(QStringLiteral("/home/u/Work/")), QStringLiteral("Work"));
    EXPECT_EQ(SidebarLists::_shorten(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(SidebarLists::_shorten(QStringLiteral("/x/abcdefghijklmnopqrstuvwxyz0123")),
              QStringLiteral("...hijklmnopqrstuvwxyz0123"));
    EXPECT_EQ(SidebarLists::_shorten(QStringLiteral("/x/abcdefghijklmnopqrstuvwxyz")),
              QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
}

}  // namespace
}  // namespace voskel
