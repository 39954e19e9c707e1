#pragma once
// The sidebar's context menus, built afresh for each right press: the part
// for the row under the pointer (a folder, a notebook or a category of the
// window's notebook), then the part for the list, and the loose row's menu.
// It owns nothing; each entry runs a command of its owner.

#include "sidebar/sidebar_tree.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QTreeWidgetItem;

namespace voskel {

class CategoryCommands;
class Sidebar;
class SidebarCommands;
class WindowServices;
class Theme;

// Adds the window's command of that id to a menu, by its label: the list
// entries ("New folder", "Refresh from disk", "New note", ...) are the
// window's commands and run through its command table.
using AddCommand = std::function<void(QMenu* menu, const QString& id)>;

class SidebarMenus {
public:
    SidebarMenus(Sidebar& sidebar, SidebarCommands& commands, CategoryCommands& categories, WindowServices& services,
                 const Theme& theme, AddCommand add_command);

    // The menu for `list` and the row under the pointer (null for none);
    // `reference` is the row's folder path, notebook path or category name,
    // nothing when the row has no menu part of its own. The caller owns it.
    QMenu* build_section_menu(SidebarTree* list, QTreeWidgetItem* row, RowKind kind,
                              const std::optional<QString>& reference);
    // Selects the row, then pops the menu up at a screen point.
    void _section_menu(const QPoint& global, SidebarTree* list, QTreeWidgetItem* row, RowKind kind,
                       const std::optional<QString>& reference);
    void _on_loose_right(const QPoint& global);

    // What the pointer code reports: the folder or notebook under a right
    // press (nothing for empty space, a heading or a row of no menu of its
    // own), or a category of the window's notebook.
    void folder_menu(const std::optional<QString>& folder, const QPoint& global);
    void notebook_menu(const std::optional<QString>& notebook, const QPoint& global);
    void category_menu(const QString& name, const QPoint& global);

private:
    void _add_colours(QMenu* menu, const std::function<void(const QString&)>& choose);
    void _popup(QMenu* menu, const QPoint& global);

    Sidebar& _sidebar;
    SidebarCommands& _commands;
    CategoryCommands& _categories;
    WindowServices& _services;
    const Theme& _theme;
    AddCommand _add_command;
};

// "teal" as a menu shows it: "Teal".
QString colour_label(const QString& colour);

}  // namespace voskel
