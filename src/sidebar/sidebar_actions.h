#pragma once
// The commands that the sidebar's rows, buttons and keys run but do not own:
// opening a notebook, the folder and notebook-file commands, the category
// and tab commands, renames in place and the context menus. The window wires
// each; one left unset does nothing (and a move reports failure).

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

namespace voskel {

struct SidebarActions {
    std::function<void(const QString& path)> open_notebook;
    // Puts the folder alone in view.
    std::function<void(const QString& folder)> toggle_folder;
    // Moves a notebook file into a folder; true when it moved.
    std::function<bool(const QString& notebook, const QString& folder)> move_notebook_to_folder;

    // The four buttons.
    std::function<void()> new_cabinet;
    std::function<void()> new_notebook_file;
    std::function<void()> new_category;
    std::function<void()> new_tab;

    // Double clicks open the in-place editor on a row.
    std::function<void(const QString& folder)> rename_cabinet;
    std::function<void(const QString& notebook)> rename_notebook;
    std::function<void(const QString& category)> rename_category;

    // Right clicks, at a screen point: the row's folder or notebook, or
    // nothing for empty space, headings and other notebooks' categories.
    std::function<void(const std::optional<QString>& folder, const QPoint& global)> folder_menu;
    std::function<void(const std::optional<QString>& notebook, const QPoint& global)> notebook_menu;
    std::function<void(const QString& category, const QPoint& global)> category_menu;
    std::function<void(const QPoint& global)> loose_menu;
};

}  // namespace voskel
