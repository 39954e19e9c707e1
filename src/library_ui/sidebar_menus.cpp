/*
 * Turns a right press in the sidebar into a menu, runs it and destroys it before returning. The
 * folder, notebook and category entry points look up the row for what was pressed and pass it to
 * _section_menu, which selects it, has build_section_menu fill the menu and hands the result to
 * _popup. A row that cannot be found leaves just the entries that belong to the list. Row entries
 * carry a path or a name, so what they run depends on that text and not on the row still existing.
 */
#include "library_ui/sidebar_menus.h"

#include "categories/category_commands.h"
#include "core/constants.h"
#include "dialogs/window_services.h"
#include "library_ui/sidebar_commands.h"
#include "platform/platform.h"
#include "sidebar/sidebar.h"
#include "tabs/tab_commands.h"
#include "theme/theme.h"

#include <QMenu>

namespace voskel {

QString colour_label(const QString& colour)
{
    // Just the first character is raised and the rest is kept as it stands; empty text comes back
    // empty.
    return colour.left(1).toUpper() + colour.mid(1);
}

SidebarMenus::SidebarMenus(Sidebar& sidebar, SidebarCommands& commands, CategoryCommands& categories,
                           WindowServices& services, const Theme& theme, AddCommand add_command)
    : _sidebar(sidebar), _commands(commands), _categories(categories), _services(services), _theme(theme),
      _add_command(std::move(add_command))
{}

// The callback receives the plain colour name, not the capitalised label, so one submenu serves
// folders, notebooks and categories alike.
void SidebarMenus::_add_colours(QMenu* menu, const std::function<void(const QString&)>& choose)
{
    QMenu* colours = _theme.styled_menu(menu);
    colours->setTitle(QStringLiteral("Colour"));
    for (const NamedColor& c : CATEGORY_COLORS) {
        const QString name = QString::fromLatin1(c.name);
        QAction* entry = colours->addAction(_theme.images().swatch_icon(name), colour_label(name));
        // Both captures are copies, because the caller's callback may be a temporary and `name`
        // ends with this pass of the loop, while the click comes later. With the menu as context,
        // the connection ends when the menu does.
        QObject::connect(entry, &QAction::triggered, menu, [choose, name] { choose(name); });
    }
    menu->addMenu(colours);
}

QMenu* SidebarMenus::build_section_menu(SidebarTree* list, QTreeWidgetItem* row, RowKind kind,
                                        const std::optional<QString>& reference)
{
    QMenu* menu = _theme.styled_menu(_services.host_widget());
    // Entries look the row up again when chosen: a command run meanwhile
    // (or the focus refresh) may have refilled the lists.
    if (row && reference) {
        // A copy for the entries to capture, so they stay valid after the caller's optional is
        // gone.
        const QString ref = *reference;
        switch (kind) {
        case RowKind::Folder:
            QObject::connect(menu->addAction(QStringLiteral("Rename folder")), &QAction::triggered, menu,
                             [this, ref] { _commands._rename_row_for(RowKind::Folder, ref); });
            _add_colours(menu, [this, ref](const QString& c) { _commands.set_cabinet_color(ref, c); });
            menu->addSeparator();
            QObject::connect(menu->addAction(QStringLiteral("New folder inside")), &QAction::triggered, menu,
                             [this, ref] { _commands.new_cabinet(ref); });
            menu->addSeparator();
            QObject::connect(menu->addAction(QStringLiteral("Remove from sidebar")), &QAction::triggered, menu,
                             [this, ref] { _commands.forget_cabinet(ref); });
            QObject::connect(menu->addAction(QStringLiteral("Delete folder...")), &QAction::triggered, menu,
                             [this, ref] { _commands.delete_cabinet(ref); });
            break;
        case RowKind::Notebook: {
            QObject::connect(menu->addAction(QStringLiteral("Rename notebook")), &QAction::triggered, menu,
                             [this, ref] { _commands._rename_row_for(RowKind::Notebook, ref); });
            _add_colours(menu, [this, ref](const QString& c) { _commands.set_file_color(ref, c); });
            menu->addSeparator();
            QAction* close = menu->addAction(QStringLiteral("Close notebook"));
            // Closing is greyed out, not left out, for a notebook that is not the window's; the
            // state is settled once, when the menu is built.
            close->setEnabled(_sidebar.lists().is_window_notebook(ref));
            QObject::connect(close, &QAction::triggered, menu, [this, ref] { _commands.close_notebook(ref); });
            menu->addSeparator();
            QObject::connect(menu->addAction(QStringLiteral("Delete notebook...")), &QAction::triggered, menu,
                             [this, ref] { _commands.delete_notebook(ref); });
            break;
        }
        case RowKind::Category: {
            // Read while the row is still known to exist: finding it again later takes the
            // notebook's path as well as the category name.
            const QString notebook = SidebarTree::path(row);
            QObject::connect(
                menu->addAction(QStringLiteral("Rename category")), &QAction::triggered, menu, [this, ref, notebook] {
                    _commands._begin_node_rename(_sidebar.file_tree(), _sidebar.category_row(notebook, ref),
                                                 RowKind::Category, ref);
                });
            _add_colours(menu, [this, ref](const QString& c) {
                // The lists are refilled only when the recolouring reports success.
                if (_categories.set_category_color(ref, c))
                    _sidebar.refresh_sidebar();
            });
            menu->addSeparator();
            QObject::connect(menu->addAction(QStringLiteral("Delete category")), &QAction::triggered, menu,
                             [this, ref] {
                                 // The refresh after a deletion is unconditional, unlike the one
                                 // after a recolour.
                                 _categories._delete_category(ref);
                                 _sidebar.refresh_sidebar();
                             });
            break;
        }
        // Other row kinds add nothing of their own, even when a reference is given.
        default: break;
        }
    }
    menu->addSeparator();
    // Any list other than the folder tree gets the notebook list's entries.
    const QStringList list_part = list == _sidebar.folder_tree()
        ? QStringList {library_ids::NEW_CABINET, library_ids::ADD_FOLDER, library_ids::REFRESH_FROM_DISK}
        : QStringList {library_ids::NEW_NOTEBOOK_FILE, category_ids::NEW_CATEGORY, tab_ids::NEW_NOTE};
    for (const QString& id : list_part)
        _add_command(menu, id);
    return menu;
}

void SidebarMenus::_popup(QMenu* menu, const QPoint& global)
{
    // exec blocks until the menu closes, and the chosen entry's command runs before it returns, so
    // the menu can be deleted only afterwards.
    menu->exec(global);
    delete menu;
}

void SidebarMenus::_section_menu(const QPoint& global, SidebarTree* list, QTreeWidgetItem* row, RowKind kind,
                                 const std::optional<QString>& reference)
{
    // Selecting first makes the highlight show what the entries act on; a press with no row leaves
    // the selection alone.
    if (row)
        list->setCurrentItem(row);
    _popup(build_section_menu(list, row, kind, reference), global);
}

void SidebarMenus::_on_loose_right(const QPoint& global)
{
    QMenu* menu = _theme.styled_menu(_services.host_widget());
    _add_command(menu, tab_ids::NEW_LOOSE_NOTE);
    _popup(menu, global);
}

void SidebarMenus::folder_menu(const std::optional<QString>& folder, const QPoint& global)
{
    QTreeWidgetItem* row = folder ? _sidebar.folder_row(*folder) : nullptr;
    // The reference is dropped together with a missing row, so a folder that is no longer listed
    // gives the same menu as empty space.
    _section_menu(global, _sidebar.folder_tree(), row, RowKind::Folder, row ? folder : std::nullopt);
}

void SidebarMenus::notebook_menu(const std::optional<QString>& notebook, const QPoint& global)
{
    QTreeWidgetItem* row = notebook ? _sidebar.notebook_row(*notebook) : nullptr;
    _section_menu(global, _sidebar.file_tree(), row, RowKind::Notebook, row ? notebook : std::nullopt);
}

void SidebarMenus::category_menu(const QString& name, const QPoint& global)
{
    const auto notebook = _sidebar.lists().notebook_path();
    // The lookup takes a notebook path besides the name, here the path of the window's own
    // notebook.
    QTreeWidgetItem* row = _sidebar.category_row(notebook.value_or(QString()), name);
    _section_menu(global, _sidebar.file_tree(), row, RowKind::Category, row ? std::optional(name) : std::nullopt);
}

}  // namespace voskel
