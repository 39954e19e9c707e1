// The sidebar's split and folded folder list, a picture of the whole sidebar
// kept as a test artefact, and input that is bad or changes under it.

#include "library/cabinet.h"
#include "sidebar_fixture.h"
#include "support/dirs.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSplitter>

#include <cstdio>

#include <unistd.h>

namespace voskel {
namespace {

using testing::SidebarTest;

// Each test builds folders and notebooks on disk, writes a settings file that names them, opens a
// window and checks the row texts, styles, handle position and saved settings that come out. The
// order matters: the settings must be on disk before make_window() builds the window. Where a
// click leads to a message, the scripted answer has to be queued before the click, and only there,
// because the fixture's teardown fails a test that leaves an answer unused. Rows in the file list
// count from a heading at index 0, with the notebooks after it and the unsaved notebook last.
TEST_F(SidebarTest, SplitHandleStopsAtTheFloorUnlessTheListIsFolded)
{
    write_settings({folder(QStringLiteral("A"))}, {});
    make_window();
    SidebarPanel* panel = sidebar().panel();
    const int floor = panel->_folders_floor();
    EXPECT_GE(floor, 30);
    // Position 0 lies under the floor, so the enforcing call has to raise the handle to at least
    // the floor.
    panel->_set_sash(0);
    panel->_enforce_sash_floor();
    // A missing position reads as 0 here and fails the next check, since the floor is expected to
    // be 30 or more.
    const int lowest = panel->sash().value_or(0);
    EXPECT_GE(lowest, floor);

    panel->toggle_folders_pane();
    EXPECT_TRUE(panel->folder_tree->isHidden());
    EXPECT_EQ(panel->folders_toggle->text(), QStringLiteral("+"));
    const int folded = *panel->sash();
    EXPECT_LT(folded, floor);
    // The call that raised the handle above must leave a folded list alone, or it would push the
    // pane open again.
    panel->_enforce_sash_floor();
    EXPECT_EQ(panel->sash(), std::optional<int>(folded));
    EXPECT_TRUE(setting::flag(saved_settings(), setting::FOLDERS_HIDDEN, false));

    // Unfolding goes back to where the handle was.
    panel->toggle_folders_pane();
    EXPECT_FALSE(panel->folder_tree->isHidden());
    EXPECT_EQ(panel->folders_toggle->text(), QStringLiteral("−"));
    // The position that comes back is the one after the floor was enforced, not the 0 asked for at
    // first.
    EXPECT_EQ(panel->sash(), std::optional<int>(lowest));
    EXPECT_FALSE(setting::flag(saved_settings(), setting::FOLDERS_HIDDEN, false));
}

TEST_F(SidebarTest, FoldedListStaysFoldedInTheNextWindow)
{
    write_settings({folder(QStringLiteral("A"))}, {}, true);
    make_window();
    // The fold is waited for, as it may take effect only once the shown window has handled some
    // events.
    ASSERT_TRUE(testing::wait_until([&] { return sidebar().panel()->folder_tree->isHidden(); }));
    EXPECT_TRUE(sidebar().state()._folders_hidden);
    // A press on the toggle unfolds it.
    QTest::mouseClick(sidebar().panel()->folders_toggle, Qt::LeftButton);
    EXPECT_FALSE(sidebar().panel()->folder_tree->isHidden());
}

TEST_F(SidebarTest, RenderedSidebarIsKeptAsAnArtefact)
{
    const QString work = folder(QStringLiteral("Work")), home = folder(QStringLiteral("Home"));
    const QString plan =
        notebook(work, QStringLiteral("plan.vsk"), {{"a", "Todo"}, {"b", "Todo"}, {"c", ""}, {"d", "Done"}},
                 {{"Todo", "blue"}, {"Done", "green"}});
    const QString ideas = notebook(work, QStringLiteral("ideas.vsk"));
    const QString journal = notebook(work, QStringLiteral("journal.vsk"));
    CabinetMeta meta = load_cabinet(work);
    meta.color = QStringLiteral("coral");
    // journal.vsk gets no entry, so its row shows how a notebook without a colour of its own is
    // drawn in this folder.
    meta.files = {{"plan.vsk", "purple"}, {"ideas.vsk", "pink"}};
    ASSERT_TRUE(save_cabinet(work, meta));
    write_settings({home, work}, {});
    NotebookWindow& w = make_window();
    w.open_notebook(plan);
    const QString open = QFileInfo(plan).absoluteFilePath();
    // Only Todo in view: Todo is viewed, Done keeps its tint.
    click(files(), at_text(files(), sidebar().category_row(open, QStringLiteral("Todo"))));
    click(files(), at_box(files(), sidebar().notebook_row(ideas)));
    // A notebook held over the Home folder: its row is the drop target.
    QTest::mousePress(files()->viewport(), Qt::LeftButton, {}, at_text(files(), sidebar().notebook_row(ideas)));
    QTreeWidgetItem* home_row = sidebar().folder_row(home);
    // The widget that took the press keeps getting the moves, so the point on the folder list goes
    // through global coordinates into the file list's own, where it lies outside the viewport.
    QTest::mouseMove(
        files()->viewport(),
        files()->viewport()->mapFromGlobal(folders()->viewport()->mapToGlobal(at_text(folders(), home_row))));
    ASSERT_EQ(SidebarTree::style(home_row), QStringLiteral("droptarget"));

    // The picture is taken with the button still down, because the drop highlight on Home lasts
    // only as long as the drag.
    const QImage image = sidebar().panel()->grab().toImage();
    const QString dir = testing::binary_dir() + QStringLiteral("/test-artifacts");
    // QImage::save() makes no folders, so the path has to exist first.
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + QStringLiteral("/sidebar.png")));

    // Samples a row's background 4 pixels in from the right edge at half the row's height, away
    // from the start of the text. The point is mapped to the panel because the picture was grabbed
    // from it; the two match pixel for pixel at a device pixel ratio of 1.
    auto colour_at = [&](SidebarTree* tree, QTreeWidgetItem* row) {
        const QPoint p = tree->viewport()->mapTo(
            sidebar().panel(), QPoint(tree->viewport()->width() - 4, tree->visualItemRect(row).center().y()));
        return QColor(image.pixel(p)).name();
    };
    EXPECT_EQ(colour_at(folders(), home_row), palette_hex("accent_soft"));
    EXPECT_EQ(colour_at(files(), sidebar().category_row(open, QStringLiteral("Todo"))), palette_hex("accent_soft"));
    // The literal values are the tints as drawn, so a change to those colours has to be made here
    // too.
    EXPECT_EQ(colour_at(files(), sidebar().category_row(open, QStringLiteral("Done"))), QStringLiteral("#e9f0e0"));
    EXPECT_EQ(colour_at(files(), files()->topLevelItem(0)), QStringLiteral("#f0c0b0"));
    EXPECT_EQ(colour_at(files(), sidebar().notebook_row(journal)), QStringLiteral("#fbeeea"));
    // Without a position the release lands in the middle of the file list, so the drag does not
    // end on Home.
    QTest::mouseRelease(files()->viewport(), Qt::LeftButton);
}

// ---- bad input -----------------------------------------------------------------

TEST_F(SidebarTest, OddNotebookNamesShowOnOneLineEach)
{
    const QString dir = folder(QStringLiteral("Odd"));
    notebook(dir, QStringLiteral("two\nlines.vsk"));
    // 240 letters and the ending make 244 bytes, just within the 255 that common file systems
    // allow for a name.
    notebook(dir, QString(240, u'x') + QStringLiteral(".vsk"));
    // A name that is no UTF-8 at all.
    const QByteArray raw = QFile::encodeName(dir) + QByteArray("/bad\xff\xfe.vsk");
    // The file is made with fopen() because it takes the bytes as they are, while a QString cannot
    // carry the two invalid ones. The lambda runs only when no such file exists yet.
    ASSERT_TRUE(QFile(QString::fromLocal8Bit(raw)).exists() || [&] {
        FILE* f = std::fopen(raw.constData(), "w");
        return f && std::fclose(f) == 0;
    }());
    // Qt cannot remove a name it cannot read back: the test folder would stay.
    const auto clean = qScopeGuard([&raw] { std::remove(raw.constData()); });
    write_settings({dir}, {dir});
    make_window();
    const QStringList rows = texts(files());
    // Five rows are the heading, three notebooks and the unsaved one, which is why the loop below
    // runs from 1 to 3.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows.contains(QStringLiteral("  two lines.vsk")));
    EXPECT_TRUE(rows.contains(QStringLiteral("  ") + QString(240, u'x') + QStringLiteral(".vsk")));
    // Clicking each opens it or says why not; nothing else happens.
    for (int i = 1; i < 4; ++i) {
        QTreeWidgetItem* row = files()->topLevelItem(i);
        // The replacement character marks the name that could not be decoded. Opening it fails
        // with a message, so only this row gets an answer queued.
        if (row->text(0).contains(u'\uFFFD'))
            prompter->answer(std::monostate {});
        click(files(), at_text(files(), row));
    }
}

TEST_F(SidebarTest, LinkedFoldersAndNotebooksShow)
{
    const QString real = folder(QStringLiteral("Real"));
    notebook(real, QStringLiteral("r.vsk"));
    const QString linked = env.file(QStringLiteral("lib/Linked"));
    ASSERT_TRUE(QFile::link(real, linked));
    ASSERT_TRUE(QFile::link(real + QStringLiteral("/r.vsk"), real + QStringLiteral("/alias.vsk")));
    // A symbolic link can be made without its target, so this one points at nothing.
    ASSERT_TRUE(QFile::link(real + QStringLiteral("/gone.vsk"), real + QStringLiteral("/dangling.vsk")));
    write_settings({linked}, {linked});
    make_window();
    EXPECT_EQ(texts(folders()), QStringList({"  Linked"}));
    // The heading counts the dangling link too: alias, dangling and r make 3.
    EXPECT_EQ(texts(files()),
              QStringList({"  Linked  (3)", "  alias.vsk", "  dangling.vsk", "  r.vsk", "  Unsaved notebook  (1)"}));
    sidebar().notebook_row(linked + QStringLiteral("/dangling.vsk"))->setExpanded(true);
    EXPECT_EQ(sidebar().notebook_row(linked + QStringLiteral("/dangling.vsk"))->childCount(), 0);
}

TEST_F(SidebarTest, DamagedMetadataKeepsTheFolderListed)
{
    const QString deep = folder(QStringLiteral("Deep")), huge = folder(QStringLiteral("Huge"));
    // The brackets balance, so this is well-formed JSON nested 100000 deep, enough to exhaust the
    // stack of a parser that recurses per level.
    testing::put(deep + u'/' + CABINET_FILE, QByteArray(100000, '[') + QByteArray(100000, ']'));
    // The padding alone is as long as the size limit, so the text around it takes the file over.
    testing::put(huge + u'/' + CABINET_FILE,
                 "{\"format\": \"VoskelCabinet\", \"files\": [" + QByteArray(MAX_CABINET_FILE_SIZE, ' ') + "]}");
    notebook(deep, QStringLiteral("n.vsk"));
    write_settings({deep, huge}, {deep});
    make_window();
    EXPECT_EQ(texts(folders()), QStringList({"  Deep", "  Huge"}));
    EXPECT_EQ(texts(files()).mid(0, 2), QStringList({"  Deep  (1)", "  n.vsk"}));
}

TEST_F(SidebarTest, FolderThatVanishesWhileShownLeavesNoRowsBehind)
{
    const QString a = folder(QStringLiteral("A")), b = folder(QStringLiteral("B"));
    notebook(b, QStringLiteral("n.vsk"));
    write_settings({a, b}, {b});
    make_window();
    // The rows for B and its notebook still stand in the window after this, pointing at paths that
    // are gone.
    ASSERT_TRUE(QDir(b).removeRecursively());
    // Clicks on its rows before the window hears of it: the notebook cannot
    // be opened, and says so.
    prompter->answer(std::monostate {});
    click(files(), at_text(files(), files()->topLevelItem(1)));
    EXPECT_TRUE(prompter->seen.back().text.startsWith(QStringLiteral("Could not open file:")));
    click(folders(), at_text(folders(), folders()->topLevelItem(1)));
    // The two refreshes differ: this one keeps B in view as an empty heading, while
    // refresh_from_disk() drops it from the folder list and from view.
    sidebar().refresh_sidebar();
    EXPECT_EQ(texts(files()).mid(0, 1), QStringList({"  B  (0)"}));
    sidebar().refresh_from_disk();
    EXPECT_EQ(texts(folders()), QStringList({"  A"}));
    EXPECT_EQ(sidebar().panel()->path_label->text(), QStringLiteral("no folder ticked"));
}

TEST_F(SidebarTest, FolderTheUserCannotWriteToStillShows)
{
    // Permission bits do not hold the superuser back, so the folder would not be locked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes anywhere";
    const QString locked = folder(QStringLiteral("Locked"));
    notebook(locked, QStringLiteral("n.vsk"));
    // Read and execute let the folder be listed and its files opened, but no file can be made in
    // it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    write_settings({folder(QStringLiteral("Other")), locked}, {locked});
    make_window();
    EXPECT_EQ(texts(folders()), QStringList({"  Other", "  Locked"}));
    // The row has a colour even though no metadata file could be written to keep it.
    EXPECT_EQ(SidebarTree::style(folders()->topLevelItem(1)), QStringLiteral("tint_amber"));
    EXPECT_FALSE(QFile::exists(locked + u'/' + CABINET_FILE));
    EXPECT_EQ(texts(files()).mid(0, 2), QStringList({"  Locked  (1)", "  n.vsk"}));
    // Deleting a folder's contents needs write permission on it, so the bit goes back before the
    // private library is cleared away.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace voskel
