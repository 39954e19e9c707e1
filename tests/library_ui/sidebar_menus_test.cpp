// The sidebar's context menus, opened with real right presses on rows and
// empty space: their entries in order, what is disabled, and what an entry
// does on disk.

#include "sidebar/sidebar_fixture.h"

#include "library/cabinet.h"
#include "library_ui/sidebar_commands.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <functional>

namespace voskel::testing {
namespace {

// The entries of a menu: "-" for a separator, "label > [..]" for a submenu,
// "(label)" for a disabled entry.
QStringList entries(const QMenu* menu)
{
    QStringList out;
    // A submenu is written out by calling this function again, so a whole menu becomes one flat
    // list that can be compared in one go. A disabled submenu gets no parentheses, as only plain
    // entries are checked for that.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out.append(QStringLiteral("-"));
        else if (a->menu())
            out.append(a->text() + QStringLiteral(" > [") + entries(a->menu()).join(QStringLiteral(", ")) +
                       QStringLiteral("]"));
        else
            out.append(a->isEnabled() ? a->text() : QStringLiteral("(") + a->text() + QStringLiteral(")"));
    }
    return out;
}

// Searches depth first and returns the first entry with exactly this text, or null. Submenus are
// searched where they stand, so Coral is found inside Colour.
QAction* find_action(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = find_action(a->menu(), text))
                return inner;
    }
    return nullptr;
}

class SidebarMenusTest : public SidebarTest {
public:
    // Right-presses at a point of a list and hands the menu that pops up to
    // `act`, which may trigger an entry; the menu is closed after.
    void right_press(QWidget* where, const QPoint& pos, const std::function<void(QMenu*)>& act)
    {
        bool seen = false;
        // Queued before the press, because the press does not return while the menu is open: the
        // menu runs its own event loop, and this callback runs inside it. Queued afterwards, it
        // would never get its turn.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(wait_until([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            seen = true;
            act(menu);
            // Closing the menu ends its loop and lets the mouse press return.
            menu->close();
        });
        QTest::mousePress(where, Qt::RightButton, {}, pos);
        // An assertion that fails in the callback leaves only the callback, so this check is what
        // reports that no menu came.
        EXPECT_TRUE(seen) << "no menu popped up";
    }
    QStringList menu_at(QWidget* where, const QPoint& pos)
    {
        QStringList shown;
        right_press(where, pos, [&shown](QMenu* menu) { shown = entries(menu); });
        return shown;
    }
    // Three pixels above the lower edge of the list, which is empty space as long as the rows do
    // not reach down that far.
    static QPoint below_rows(SidebarTree* tree) { return QPoint(20, tree->viewport()->height() - 3); }
};

// Written in the form entries() gives a submenu. The order of the colours is part of the check.
const QString COLOURS = QStringLiteral("Colour > [Teal, Amber, Purple, Blue, Coral, Green, Pink, Grey]");

TEST_F(SidebarMenusTest, EachRowKindGetsItsPartThenTheListPart)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString open = notebook(work, QStringLiteral("Open.vsk"), {{"A", "Ideas"}}, {{"Ideas", "blue"}});
    const QString other = notebook(work, QStringLiteral("Other.vsk"), {{"A", "Later"}}, {{"Later", "green"}});
    write_settings({work}, {work});
    make_window();
    window->open_notebook(open);

    // No row is under the pointer, so the menu has no row part and begins with the separator of
    // the list part.
    EXPECT_EQ(menu_at(folders()->viewport(), below_rows(folders())),
              (QStringList {"-", "New folder", "Add existing folder...", "Refresh from disk"}));
    EXPECT_EQ(menu_at(folders()->viewport(), at_text(folders(), sidebar().folder_row(work))),
              (QStringList {"Rename folder", COLOURS, "-", "New folder inside", "-", "Remove from sidebar",
                            "Delete folder...", "-", "New folder", "Add existing folder...", "Refresh from disk"}));
    // The right press also makes its row the current one, so the entries act on the row the user
    // sees marked.
    EXPECT_EQ(folders()->currentItem(), sidebar().folder_row(work));

    const QStringList list_part {"-", "New notebook", "New category...", "New note"};
    EXPECT_EQ(menu_at(files()->viewport(), at_text(files(), files()->topLevelItem(0))), list_part);  // heading
    // This notebook is not the open one, so its Close entry is there but disabled; the open
    // notebook below has the same menu with the entry enabled.
    EXPECT_EQ(menu_at(files()->viewport(), at_text(files(), sidebar().notebook_row(other))),
              QStringList({"Rename notebook", COLOURS, "-", "(Close notebook)", "-", "Delete notebook..."}) +
                  list_part);
    EXPECT_EQ(files()->currentItem(), sidebar().notebook_row(other));
    EXPECT_EQ(menu_at(files()->viewport(), at_text(files(), sidebar().notebook_row(open))),
              QStringList({"Rename notebook", COLOURS, "-", "Close notebook", "-", "Delete notebook..."}) + list_part);

    QTreeWidgetItem* ideas = sidebar().category_row(open, QStringLiteral("Ideas"));
    ASSERT_NE(ideas, nullptr);
    // A category row may lie outside the visible part of the list, where a press at its position
    // would miss it.
    files()->scrollToItem(ideas);
    EXPECT_EQ(menu_at(files()->viewport(), at_text(files(), ideas)),
              QStringList({"Rename category", COLOURS, "-", "Delete category"}) + list_part);
}

TEST_F(SidebarMenusTest, CoralFromAFolderMenuIsStoredAndShown)
{
    const QString work = folder(QStringLiteral("Work"));
    write_settings({work}, {work});
    make_window();
    right_press(folders()->viewport(), at_text(folders(), sidebar().folder_row(work)), [](QMenu* menu) {
        QAction* coral = find_action(menu, QStringLiteral("Coral"));
        ASSERT_NE(coral, nullptr);
        EXPECT_FALSE(coral->icon().isNull());
        coral->trigger();
    });
    // Read back from disk, so the choice was stored and not only painted; the row's style is
    // checked separately.
    EXPECT_EQ(load_cabinet(work).color, "coral");
    EXPECT_EQ(SidebarTree::style(sidebar().folder_row(work)).contains(QStringLiteral("coral")), true);
}

TEST_F(SidebarMenusTest, RenameFromTheMenuOpensTheEditorOnThatRow)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString plan = notebook(work, QStringLiteral("Plan.vsk"));
    write_settings({work}, {work});
    make_window();
    // Chosen with the pointer, so that the menu closes and gives the focus
    // back before the entry runs, as it does for the user.
    right_press(files()->viewport(), at_text(files(), sidebar().notebook_row(plan)), [](QMenu* menu) {
        QAction* rename = find_action(menu, QStringLiteral("Rename notebook"));
        // Clicks the middle of the entry's own rectangle in the open menu. Calling trigger() would
        // run the entry while the menu still had the focus.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(rename).center());
    });
    NodeRename* box = window->sidebar_commands().rename_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->entry()->text(), "Plan.vsk");
    const QRect row = files()->visualItemRect(sidebar().notebook_row(plan));
    // The editor lies exactly over its row, with the same corner and height. The width is left
    // out, since the editor has a minimum width of its own.
    EXPECT_EQ(box->entry()->geometry().topLeft(), row.topLeft());
    EXPECT_EQ(box->entry()->height(), row.height());
    QTest::keyClick(box->entry(), Qt::Key_Escape);
    EXPECT_EQ(window->sidebar_commands().rename_box(), nullptr);
}

TEST_F(SidebarMenusTest, DoubleClickOpensTheEditorOnFoldersAndNotebooks)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString plan = notebook(work, QStringLiteral("Plan.vsk"));
    write_settings({work}, {work});
    make_window();
    SidebarCommands& commands = window->sidebar_commands();
    // The two lists have separate trees, so each row is paired with the one whose viewport has to
    // get the double click.
    const std::pair<SidebarTree*, QTreeWidgetItem*> rows[] = {{folders(), sidebar().folder_row(work)},
                                                              {files(), sidebar().notebook_row(plan)}};
    const char* names[] = {"Work", "Plan.vsk"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        auto [tree, row] = rows[i];
        ASSERT_NE(row, nullptr);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at_text(tree, row));
        // The editor may open only after the double click has been handled, so its arrival is
        // waited for.
        ASSERT_TRUE(wait_until([&commands] { return commands.rename_box() != nullptr; }));
        EXPECT_EQ(commands.rename_box()->entry()->text(), QString::fromUtf8(names[i]));
        // Escape closes the editor without a rename, so the second round starts with no edit open.
        QTest::keyClick(commands.rename_box()->entry(), Qt::Key_Escape);
        EXPECT_EQ(commands.rename_box(), nullptr);
    }
}

}  // namespace
}  // namespace voskel::testing
