// The sidebar driven with real pointer events at row coordinates: clicks
// that choose the folder in view, open notebooks, filter and tick; drags
// that reorder folders and notebooks and move notebooks; and tabs dragged
// out of the strip onto category rows.

#include "editor/note_editor.h"
#include "library/cabinet.h"
#include "notebook/category_model.h"
#include "sidebar_fixture.h"

#include <QFileInfo>

namespace voskel {
namespace {

using testing::SidebarTest;

// Sends presses, moves and releases to the sidebar's lists and the tab strip at points worked out
// from live rows, then checks the resulting state, metadata files and window. A drag stays
// addressed to the widget that took the press, with the target mapped through global coordinates
// into that widget's own. Where only the issuing of a command matters, a callback in
// sidebar().actions is replaced by one that records it, before the gesture is made. Tab drags
// build on an open notebook and a closed one beside it, and the last test checks the hit test's
// edges on a plain widget.
class SidebarPointerTest : public SidebarTest {
public:
    // The row is looked up anew on each call, so it stays right after the list is rebuilt; an
    // index past the end gives null.
    QTreeWidgetItem* folder_row(int i) { return folders()->topLevelItem(i); }
    // Reads the order from the sidebar's state, not from the rows, so a test can check the two
    // apart.
    QStringList cabinet_names()
    {
        QStringList out;
        for (const QString& f : sidebar().state().cabinets)
            out.append(QFileInfo(f).fileName());
        return out;
    }
    // Loads the metadata from disk on each call, so it shows what a drag has saved and not what
    // the window holds in memory.
    QStringList order_of(const QString& dir) { return cabinet_files(dir, load_cabinet(dir)); }
    CategoryModel& model() { return window->categories(); }
};

TEST_F(SidebarPointerTest, ClickOnAFolderPutsItInViewButADragThatEndsThereDoesNot)
{
    const QString a = folder(QStringLiteral("A")), b = folder(QStringLiteral("B"));
    notebook(b, QStringLiteral("n.vsk"));
    write_settings({a, b}, {a});
    make_window();
    // Press, move away and back, release on the same row: no click.
    QTest::mousePress(folders()->viewport(), Qt::LeftButton, {}, at_text(folders(), folder_row(1)));
    // Reaching the other row makes this a drag, and coming back to the starting row must not turn
    // it into a click again.
    QTest::mouseMove(folders()->viewport(), at_text(folders(), folder_row(0)));
    QTest::mouseMove(folders()->viewport(), at_text(folders(), folder_row(1)));
    QTest::mouseRelease(folders()->viewport(), Qt::LeftButton, {}, at_text(folders(), folder_row(1)));
    // A was in view from the settings and has to stay so; the order is checked as well, since the
    // drag ended on the row it began on.
    EXPECT_EQ(sidebar().state().selected_folders, QStringList({a}));
    EXPECT_EQ(cabinet_names(), QStringList({"A", "B"}));

    click(folders(), at_text(folders(), folder_row(1)));
    // A plain click replaces the folder in view, so A is gone from the selection and not joined by
    // B.
    EXPECT_EQ(sidebar().state().selected_folders, QStringList({b}));
    EXPECT_EQ(texts(files()), QStringList({"  B  (1)", "  n.vsk", "  Unsaved notebook  (1)"}));
    // The choice is in the settings file right after the click, while the window is still open.
    EXPECT_EQ(setting::text_list(saved_settings(), setting::OPEN_FOLDERS), QStringList({b}));
}

TEST_F(SidebarPointerTest, DraggedFolderLandsAboveTheFolderItWasDroppedOn)
{
    QStringList dirs;
    for (const char* name : {"P", "Q", "R", "S"})
        dirs.append(folder(QLatin1String(name)));
    write_settings(dirs, {});
    make_window();
    // Both indexes count rows as they stand at the time of the call, so each drag starts from the
    // order the one before it left.
    auto drag_rows = [&](int from, int onto) {
        drag(folders()->viewport(), at_text(folders(), folder_row(from)), folders()->viewport(),
             at_text(folders(), folder_row(onto)));
    };
    // P leaves P Q R S and goes in above R, which gives Q P R S: it lands at index 1, not 2,
    // because its own removal moves R up by one.
    drag_rows(0, 2);
    EXPECT_EQ(cabinet_names(), QStringList({"Q", "P", "R", "S"}));
    // Dragged upwards, S goes in above Q at index 0 and the others move down by one.
    drag_rows(3, 0);
    EXPECT_EQ(cabinet_names(), QStringList({"S", "Q", "P", "R"}));
    // Row 1 is Q by now, and dropping it on itself leaves the order as it was.
    drag_rows(1, 1);
    EXPECT_EQ(cabinet_names(), QStringList({"S", "Q", "P", "R"}));
    EXPECT_EQ(texts(folders()), QStringList({"  S", "  Q", "  P", "  R"}));
    // State and settings both hold full paths, so the saved list has to match in order and in
    // spelling.
    EXPECT_EQ(setting::text_list(saved_settings(), setting::CABINETS), sidebar().state().cabinets);
    // No row is left highlighted, and no drag left its folder in view.
    for (QTreeWidgetItem* row : folders()->all_rows())
        EXPECT_EQ(SidebarTree::style(row), SidebarTree::own_style(row));
    EXPECT_TRUE(sidebar().state().selected_folders.isEmpty());
}

TEST_F(SidebarPointerTest, DraggedNotebookLandsAboveTheNotebookItWasDroppedOn)
{
    const QString dir = folder(QStringLiteral("D"));
    for (const char* name : {"a.vsk", "b.vsk", "c.vsk", "d.vsk"})
        notebook(dir, QLatin1String(name));
    CabinetMeta meta = load_cabinet(dir);
    // b.vsk is listed twice with different colours, and c.vsk and d.vsk are not listed at all. The
    // order below takes b.vsk once, at its first place, and puts the unlisted notebooks after the
    // listed ones by name.
    meta.files = {{"b.vsk", "pink"}, {"a.vsk", "grey"}, {"b.vsk", "blue"}};
    meta.color = "green";
    ASSERT_TRUE(save_cabinet(dir, meta));
    write_settings({dir}, {dir});
    make_window();
    EXPECT_EQ(order_of(dir), QStringList({"b.vsk", "a.vsk", "c.vsk", "d.vsk"}));
    drag(files()->viewport(), at_text(files(), sidebar().notebook_row(dir + "/d.vsk")), files()->viewport(),
         at_text(files(), sidebar().notebook_row(dir + "/b.vsk")));
    // d.vsk goes in above b.vsk, so b a c d becomes d b a c. The drop also writes entries for
    // c.vsk and d.vsk, which had none; they come out as teal.
    EXPECT_EQ(order_of(dir), QStringList({"d.vsk", "b.vsk", "a.vsk", "c.vsk"}));
    // Every notebook named once, with the colour of its last entry.
    EXPECT_EQ(load_cabinet(dir).files,
              (std::vector<CabinetEntry> {{"d.vsk", "teal"}, {"b.vsk", "blue"}, {"a.vsk", "grey"}, {"c.vsk", "teal"}}));
    // The slice skips the heading at index 0 and the unsaved notebook after the four files.
    EXPECT_EQ(texts(files()).mid(1, 4), QStringList({"  d.vsk", "  b.vsk", "  a.vsk", "  c.vsk"}));
    // Nothing was opened by the drag.
    EXPECT_FALSE(window->document().path());
}

TEST_F(SidebarPointerTest, NotebookDroppedOnAFolderGoesThroughTheMoveCommand)
{
    const QString from = folder(QStringLiteral("From")), to = folder(QStringLiteral("To"));
    const QString nb = notebook(from, QStringLiteral("n.vsk"));
    write_settings({from, to}, {from});
    make_window();
    std::vector<std::pair<QString, QString>> moves;
    sidebar().actions.move_notebook_to_folder = [&](const QString& n, const QString& f) {
        moves.emplace_back(n, f);
        return true;
    };
    QTreeWidgetItem* row = sidebar().notebook_row(nb);
    // While the notebook is over the folder row, that row is the target.
    QTest::mousePress(files()->viewport(), Qt::LeftButton, {}, at_text(files(), row));
    // The point lies on the To row but is given in the file list's coordinates, because the list
    // that was pressed receives the rest of the drag.
    const QPoint over_to =
        files()->viewport()->mapFromGlobal(folders()->viewport()->mapToGlobal(at_text(folders(), folder_row(1))));
    QTest::mouseMove(files()->viewport(), over_to);
    EXPECT_EQ(SidebarTree::style(folder_row(1)), QStringLiteral("droptarget"));
    QTest::mouseRelease(files()->viewport(), Qt::LeftButton, {}, over_to);
    // The command gets the notebook's full path and the target folder, once for the one drop.
    EXPECT_EQ(moves, (std::vector<std::pair<QString, QString>> {{nb, to}}));
    // The highlight has to go with the release, leaving the row in its normal style.
    EXPECT_EQ(SidebarTree::style(folder_row(1)), SidebarTree::own_style(folder_row(1)));

    // Onto its own folder's row or heading: nothing.
    drag(files()->viewport(), at_text(files(), sidebar().notebook_row(nb)), folders()->viewport(),
         at_text(folders(), folder_row(0)));
    drag(files()->viewport(), at_text(files(), sidebar().notebook_row(nb)), files()->viewport(),
         at_text(files(), files()->topLevelItem(0)));
    // Still the one move from before: a drop on the folder the notebook is already in must not
    // reach the command.
    EXPECT_EQ(moves.size(), 1u);
}

TEST_F(SidebarPointerTest, NotebookDraggedOntoTheUnsavedRowOrOutOfTheListsDoesNothing)
{
    const QString dir = folder(QStringLiteral("D"));
    const QString nb = notebook(dir, QStringLiteral("n.vsk"));
    notebook(dir, QStringLiteral("m.vsk"));
    write_settings({dir}, {dir});
    make_window();
    int moves = 0;
    // Counts the calls and returns true, since the counter is above zero after the increment.
    sidebar().actions.move_notebook_to_folder = [&](const QString&, const QString&) { return bool(++moves); };
    QTreeWidgetItem* unsaved = files()->topLevelItem(files()->topLevelItemCount() - 1);
    // The unsaved notebook is expected in the last row; if that changes, the test stops here and
    // does not drag onto some other row.
    ASSERT_EQ(SidebarTree::kind(unsaved), RowKind::Unsaved);
    QTest::mousePress(files()->viewport(), Qt::LeftButton, {}, at_text(files(), sidebar().notebook_row(nb)));
    QTest::mouseMove(files()->viewport(), at_text(files(), unsaved));
    // A row that takes no drop must not light up, or it would promise something the release does
    // not do.
    EXPECT_EQ(SidebarTree::style(unsaved), SidebarTree::own_style(unsaved));
    // Released far outside the window.
    QTest::mouseMove(files()->viewport(), QPoint(2000, 2000));
    // The list still gets this release although the pointer is outside, because it took the press.
    QTest::mouseRelease(files()->viewport(), Qt::LeftButton, {}, QPoint(2000, 2000));
    EXPECT_EQ(moves, 0);
    EXPECT_FALSE(window->document().path());
    // The folder has no saved order, so the notebooks stay in order of name, m before n.
    EXPECT_EQ(order_of(dir), QStringList({"m.vsk", "n.vsk"}));
    // The press has to be forgotten even when the release misses every row, or a later move could
    // carry on the old drag.
    EXPECT_FALSE(sidebar().pointer().row_pressed());
}

TEST_F(SidebarPointerTest, TickBoxMarksWithoutOpeningAndLeavesTheFolderList)
{
    const QString dir = folder(QStringLiteral("D"));
    const QString nb = notebook(dir, QStringLiteral("n.vsk"));
    write_settings({dir}, {dir});
    make_window();
    // Kept to compare pointers later: the same item means that the folder list was not rebuilt for
    // a mere mark.
    QTreeWidgetItem* folder_before = folder_row(0);
    click(files(), at_box(files(), sidebar().notebook_row(nb)));
    // Marks are held by absolute path, so the expected path is made absolute as well.
    EXPECT_EQ(sidebar().state().marked_notebooks(), QStringList({QFileInfo(nb).absoluteFilePath()}));
    EXPECT_FALSE(window->document().path());
    EXPECT_EQ(folder_row(0), folder_before);
    // The same box takes the mark off again. The row is looked up anew, since marking may have
    // rebuilt the file list.
    click(files(), at_box(files(), sidebar().notebook_row(nb)));
    EXPECT_TRUE(sidebar().state().marked_notebooks().isEmpty());
}

TEST_F(SidebarPointerTest, ClickOpensANotebookAndGivesItsEditorTheFocus)
{
    const QString dir = folder(QStringLiteral("D"));
    const QString nb = notebook(dir, QStringLiteral("n.vsk"), {{"one", ""}, {"two", ""}});
    write_settings({dir}, {dir});
    make_window();
    // Keyboard focus goes only to a widget in the active window, so the window has to be active
    // before the click.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    click(files(), at_text(files(), sidebar().notebook_row(nb)));
    ASSERT_EQ(window->document().path(), std::optional<QString>(QFileInfo(nb).absoluteFilePath()));
    // The focus may arrive after the click has been handled, so it is waited for.
    EXPECT_TRUE(testing::wait_until([&] { return QApplication::focusWidget() == window->current_text(); }));
    // The row of the open notebook shows its number of tabs, here 2, while a closed one shows its
    // name alone.
    EXPECT_EQ(texts(files()), QStringList({"  D  (1)", "  n.vsk  (2)"}));
}

TEST_F(SidebarPointerTest, CategoryClicksFilterAndOpen)
{
    const QString dir = folder(QStringLiteral("D"));
    // One tab each in Work, in Home and loose, so the number of visible tabs tells how many of the
    // three groups are in view.
    const QString open = notebook(dir, QStringLiteral("a.vsk"), {{"w", "Work"}, {"h", "Home"}, {"l", ""}},
                                  {{"Work", "blue"}, {"Home", "green"}});
    const QString other = notebook(dir, QStringLiteral("b.vsk"), {{"x", "Far"}}, {{"Far", "pink"}});
    write_settings({dir}, {dir});
    make_window();
    window->open_notebook(open);
    const QString open_abs = QFileInfo(open).absoluteFilePath();
    // A plain click shows this category alone, which leaves 1 of the 3 tabs.
    click(files(), at_text(files(), sidebar().category_row(open_abs, "Work")));
    EXPECT_TRUE(model().is_selected(QStringLiteral("Work")));
    EXPECT_FALSE(model().is_selected(QStringLiteral("Home")));
    EXPECT_EQ(window->deck().visible().size(), 1);
    EXPECT_EQ(SidebarTree::style(sidebar().category_row(open_abs, "Work")), QStringLiteral("viewed"));
    EXPECT_EQ(SidebarTree::style(sidebar().category_row(open_abs, "Home")), QStringLiteral("tint_green"));
    // With Ctrl the category joins those already in view, so Work and Home together show 2 tabs.
    click(files(), at_text(files(), sidebar().category_row(open_abs, "Home")), Qt::ControlModifier);
    EXPECT_TRUE(model().is_selected(QStringLiteral("Home")));
    EXPECT_EQ(window->deck().visible().size(), 2);
    // With Ctrl on a category in view it is taken out again, and Home stays.
    click(files(), at_text(files(), sidebar().category_row(open_abs, "Work")), Qt::ControlModifier);
    EXPECT_FALSE(model().is_selected(QStringLiteral("Work")));

    // The loose row shows the loose tabs alone and lights up.
    QTest::mouseClick(sidebar().panel()->loose_row, Qt::LeftButton);
    EXPECT_EQ(window->deck().visible().size(), 1);
    EXPECT_EQ(sidebar().panel()->loose_row->palette().color(QPalette::Window), palette_color("accent_soft"));

    // A click on the own notebook's row puts everything in view again.
    click(files(), at_text(files(), sidebar().notebook_row(open)));
    EXPECT_EQ(window->deck().visible().size(), 3);

    // A category of another notebook: that notebook opens with only it in view.
    QTreeWidgetItem* other_row = sidebar().notebook_row(other);
    // The categories of a closed notebook come from its file, which is read in the background, so
    // the row for Far can be looked up only after the wait below.
    other_row->setExpanded(true);
    ASSERT_TRUE(categories_read());
    click(files(), at_text(files(), sidebar().category_row(QFileInfo(other).absoluteFilePath(), "Far")));
    EXPECT_EQ(window->document().path(), std::optional<QString>(QFileInfo(other).absoluteFilePath()));
    EXPECT_TRUE(model().is_selected(QStringLiteral("Far")));
    // Opening b.vsk this way must not bring in its other tabs, so exactly one category is
    // selected.
    EXPECT_EQ(model().selected_count(), 1);
}

TEST_F(SidebarPointerTest, LooseRowWithoutLooseTabsDoesNothing)
{
    const QString dir = folder(QStringLiteral("D"));
    // The only tab is in Work, so showing the loose tabs alone would leave the strip empty.
    const QString nb = notebook(dir, QStringLiteral("a.vsk"), {{"w", "Work"}}, {{"Work", "blue"}});
    write_settings({dir}, {dir});
    make_window();
    window->open_notebook(nb);
    // The count is taken before the click, so the test does not depend on what a freshly opened
    // notebook selects.
    const int before = model().selected_count();
    QTest::mouseClick(sidebar().panel()->loose_row, Qt::LeftButton);
    EXPECT_EQ(model().selected_count(), before);
    EXPECT_TRUE(model().is_selected(QStringLiteral("Work")));
}

TEST_F(SidebarPointerTest, DoubleClicksOpenRenamesOnlyOnTheWindowsOwnCategories)
{
    const QString dir = folder(QStringLiteral("D"));
    const QString open = notebook(dir, QStringLiteral("a.vsk"), {{"w", "Work"}}, {{"Work", "blue"}});
    const QString other = notebook(dir, QStringLiteral("b.vsk"), {{"x", "Far"}}, {{"Far", "pink"}});
    write_settings({dir}, {dir});
    make_window();
    window->open_notebook(open);
    QStringList renames;
    sidebar().actions.rename_category = [&](const QString& n) { renames.append("category " + n); };
    sidebar().actions.rename_notebook = [&](const QString& p) {
        renames.append("notebook " + QFileInfo(p).fileName());
    };
    sidebar().actions.rename_cabinet = [&](const QString& f) { renames.append("folder " + QFileInfo(f).fileName()); };
    sidebar().notebook_row(other)->setExpanded(true);
    ASSERT_TRUE(categories_read());
    // Far belongs to the closed notebook and must add nothing to the list.
    QTest::mouseDClick(files()->viewport(), Qt::LeftButton, {},
                       at_text(files(), sidebar().category_row(QFileInfo(other).absoluteFilePath(), "Far")));
    sidebar().notebook_row(open)->setExpanded(true);
    QTest::mouseDClick(files()->viewport(), Qt::LeftButton, {},
                       at_text(files(), sidebar().category_row(QFileInfo(open).absoluteFilePath(), "Work")));
    QTest::mouseDClick(files()->viewport(), Qt::LeftButton, {}, at_text(files(), sidebar().notebook_row(other)));
    QTest::mouseDClick(folders()->viewport(), Qt::LeftButton, {}, at_text(folders(), folder_row(0)));
    // Four double-clicks give three entries, the one on Far being left out.
    EXPECT_EQ(renames, QStringList({"category Work", "notebook b.vsk", "folder D"}));
}

TEST_F(SidebarPointerTest, KeysMoveBetweenRowsAndReturnOpens)
{
    const QString dir = folder(QStringLiteral("D"));
    notebook(dir, QStringLiteral("a.vsk"));
    const QString b = notebook(dir, QStringLiteral("b.vsk"));
    write_settings({dir}, {dir});
    make_window();
    files()->setFocus();
    // Starting on the heading, two presses of Down pass a.vsk and stop on b.vsk.
    files()->setCurrentItem(files()->topLevelItem(0));
    QTest::keyClick(files(), Qt::Key_Down);
    QTest::keyClick(files(), Qt::Key_Down);
    // Space and Return act on the current row, so the test stops here if the keys ended up
    // elsewhere.
    ASSERT_EQ(files()->currentItem(), sidebar().notebook_row(b));
    QTest::keyClick(files(), Qt::Key_Space);
    EXPECT_EQ(sidebar().state().marked_notebooks(), QStringList({QFileInfo(b).absoluteFilePath()}));
    // This relies on b.vsk still being the current row after Space has changed its mark.
    QTest::keyClick(files(), Qt::Key_Return);
    EXPECT_EQ(window->document().path(), std::optional<QString>(QFileInfo(b).absoluteFilePath()));
}

// ---- tabs dragged out of the strip ---------------------------------------------

class TabDropTest : public SidebarPointerTest {
public:
    // Opens a.vsk and leaves b.vsk closed beside it in the same folder. Both paths are made
    // absolute at the end, because the category rows are looked up by absolute path.
    void SetUp() override
    {
        const QString dir = folder(QStringLiteral("D"));
        // Pages 0, 1 and 2 are the loose tab, the one in Work and the one in Home. Idle has no
        // tabs, so an empty category is among the drop targets too.
        open = notebook(dir, QStringLiteral("a.vsk"), {{"loose", ""}, {"w", "Work"}, {"h", "Home"}},
                        {{"Work", "blue"}, {"Home", "green"}, {"Idle", "grey"}});
        other = notebook(dir, QStringLiteral("b.vsk"), {{"x", "Far"}}, {{"Far", "pink"}});
        write_settings({dir}, {dir});
        make_window();
        window->open_notebook(open);
        open = QFileInfo(open).absoluteFilePath();
        other = QFileInfo(other).absoluteFilePath();
    }
    QWidget* strip() { return window->deck().strip(); }
    // The middle of a tab's chip in the strip: a span from 10 to 50 gives x = 30, at half the
    // strip's height. A page without a span marks the test as failed but still returns (0, 0), so
    // the caller goes on.
    QPoint chip(TabPage* page)
    {
        for (const auto& [p, span] : window->deck().spans())
            if (p == page)
                return QPoint((span.x0 + span.x1) / 2, strip()->height() / 2);
        ADD_FAILURE() << "no chip";
        return {};
    }
    // A file-tree point in the strip's coordinates.
    QPoint on_tree(const QPoint& tree_point)
    {
        // The strip takes the press, so every later point of the drag has to be in its
        // coordinates, even over the sidebar.
        return strip()->mapFromGlobal(files()->viewport()->mapToGlobal(tree_point));
    }
    // Looks the row up by path and name on each call, as a pointer kept across a change could
    // outlive its row.
    QTreeWidgetItem* cat(const QString& path, const char* name) { return sidebar().category_row(path, name); }
    // The index is not checked, so it must be 0, 1 or 2 for the notebook opened in SetUp().
    TabPage* page(int i) { return window->pages()[i]; }

    QString open, other;
};

TEST_F(TabDropTest, DraggedTabHighlightsEachCategoryRowInTurn)
{
    // One press carries the whole test: the pointer goes over three rows and back without a
    // release in between.
    QTest::mousePress(strip(), Qt::LeftButton, {}, chip(page(0)));
    for (const char* name : {"Work", "Home", "Idle"}) {
        QTest::mouseMove(strip(), on_tree(at_text(files(), cat(open, name))));
        // All three rows are checked after every move, so a highlight left behind on the previous
        // row is caught as well as a missing one.
        for (const char* each : {"Work", "Home", "Idle"}) {
            QTreeWidgetItem* row = cat(open, each);
            EXPECT_EQ(SidebarTree::style(row),
                      each == name ? QStringLiteral("droptarget") : SidebarTree::own_style(row))
                << name << " " << each;
        }
    }
    // Back into the strip: no highlight, and a release there files nothing.
    QTest::mouseMove(strip(), chip(page(0)));
    // Idle was the last row under the pointer, so it is the one that could have stayed lit.
    EXPECT_EQ(SidebarTree::style(cat(open, "Idle")), SidebarTree::own_style(cat(open, "Idle")));
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, chip(page(0)));
    EXPECT_FALSE(page(0)->has_category());
    // A drag that files nothing must not leave the notebook marked as changed.
    EXPECT_FALSE(window->is_dirty());
}

TEST_F(TabDropTest, LooseTabDroppedOnACategoryIsFiledAndStaysInView)
{
    // The point is worked out before the loose row is clicked and used after it, so it holds only
    // because that click leaves the category rows in their places.
    const QPoint work = on_tree(at_text(files(), cat(open, "Work")));
    // Only the loose tabs in view first: the tab must still show once filed.
    QTest::mouseClick(sidebar().panel()->loose_row, Qt::LeftButton);
    // Work has to be out of view at this point, or the later check that the drop brought it into
    // view would prove nothing.
    ASSERT_FALSE(window->categories().is_selected(QStringLiteral("Work")));
    QTest::mousePress(strip(), Qt::LeftButton, {}, chip(page(0)));
    QTest::mouseMove(strip(), work);
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, work);
    EXPECT_EQ(page(0)->category, std::optional<QString>(QStringLiteral("Work")));
    EXPECT_TRUE(window->categories().is_selected(QStringLiteral("Work")));
    // The filed tab stays current, so the user does not lose the page that was dragged.
    EXPECT_EQ(window->current_page(), page(0));
    EXPECT_TRUE(window->deck().shown(page(0)));
    EXPECT_TRUE(window->is_dirty());
    // Work had one tab, and the filed one makes 2; the row shows the new count right after the
    // drop.
    EXPECT_EQ(cat(open, "Work")->text(0), QStringLiteral("  Work (2)"));
}

TEST_F(TabDropTest, DropOnItsOwnCategoryChangesNothing)
{
    const QPoint work = on_tree(at_text(files(), cat(open, "Work")));
    // Page 1 is already in Work, so this drop has a valid target but nothing to change.
    QTest::mousePress(strip(), Qt::LeftButton, {}, chip(page(1)));
    QTest::mouseMove(strip(), work);
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, work);
    EXPECT_EQ(page(1)->category, std::optional<QString>(QStringLiteral("Work")));
    // Filing a tab where it already is must not count as an edit, or the notebook would ask to be
    // saved for nothing.
    EXPECT_FALSE(window->is_dirty());
}

TEST_F(TabDropTest, DropOnAnotherNotebooksCategoryAddsItToThisNotebook)
{
    sidebar().notebook_row(other)->setExpanded(true);
    ASSERT_TRUE(categories_read());
    // This has to follow the wait, since b.vsk is closed and its category rows come only once its
    // file has been read.
    const QPoint far = on_tree(at_text(files(), cat(other, "Far")));
    QTest::mousePress(strip(), Qt::LeftButton, {}, chip(page(0)));
    QTest::mouseMove(strip(), far);
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, far);
    EXPECT_EQ(page(0)->category, std::optional<QString>(QStringLiteral("Far")));
    // Far did not exist in the open notebook, so the drop adds it, after Work, Home and Idle.
    EXPECT_EQ(window->categories().categories.back().name, QStringLiteral("Far"));
    // The other notebook stays closed.
    EXPECT_EQ(window->document().path(), std::optional<QString>(open));
}

TEST_F(TabDropTest, ReleaseOffCategoryRowsFilesNothing)
{
    QTreeWidgetItem* heading = files()->topLevelItem(0);
    // Four places that are no category row: the folder heading, a notebook's own row, the space
    // near the bottom of the list and the loose row below the lists. They are worked out once and
    // used for all four drags, which holds because none of the drops changes the rows.
    const QList<QPoint> places = {
        on_tree(at_text(files(), heading)),
        on_tree(at_text(files(), sidebar().notebook_row(other))),
        on_tree(QPoint(10, files()->viewport()->height() - 2)),
        strip()->mapFromGlobal(sidebar().panel()->loose_row->mapToGlobal(QPoint(5, 5))),
    };
    for (const QPoint& place : places) {
        QTest::mousePress(strip(), Qt::LeftButton, {}, chip(page(0)));
        QTest::mouseMove(strip(), place);
        QTest::mouseRelease(strip(), Qt::LeftButton, {}, place);
        // Checked after each drop, so a failure belongs to one place and cannot be undone by the
        // next drag.
        EXPECT_FALSE(page(0)->has_category());
    }
    // The pointer ended on or near several rows, so every row is checked for a highlight left
    // behind.
    for (QTreeWidgetItem* row : files()->all_rows())
        EXPECT_EQ(SidebarTree::style(row), SidebarTree::own_style(row));
    EXPECT_FALSE(window->is_dirty());
}

TEST(SidebarPointIn, RightAndBottomEdgesAreOff)
{
    QWidget w;
    // A width of 40 and a height of 30 put the last inside point at (39, 29), counted from the top
    // left corner.
    w.setGeometry(100, 50, 40, 30);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The corner is read back after the window is on screen, because the window system may place
    // it somewhere other than asked.
    const QPoint tl = w.mapToGlobal(QPoint(0, 0));
    EXPECT_TRUE(SidebarTree::_point_in(&w, tl));
    EXPECT_TRUE(SidebarTree::_point_in(&w, tl + QPoint(39, 29)));
    // x = 40 is the first column past the right edge and y = 30 the first row past the bottom.
    // Leaving both out means that two widgets side by side never claim the same point.
    EXPECT_FALSE(SidebarTree::_point_in(&w, tl + QPoint(40, 0)));
    EXPECT_FALSE(SidebarTree::_point_in(&w, tl + QPoint(0, 30)));
    EXPECT_FALSE(SidebarTree::_point_in(&w, tl - QPoint(1, 0)));
    // With no widget there is no area, so the answer is false for the same point that was inside
    // before.
    EXPECT_FALSE(SidebarTree::_point_in(nullptr, tl));
}

}  // namespace
}  // namespace voskel
