#pragma once
// The sidebar's folder and notebook-file commands: new, add, rename,
// recolour, move, close, remove and delete, and the in-place editor that
// every sidebar rename goes through. The disk work is the library's; this
// class asks and tells the user, keeps the sidebar's state and the windows
// that show a notebook in step with the disk, and owns only the open editor.

#include "library/library_ops.h"
#include "library_ui/node_rename.h"
#include "sidebar/sidebar_tree.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QTreeWidgetItem;

namespace voskel {

class CategoryCommands;
class CommandTable;
class NotebookDocument;
class Sidebar;
class SidebarMenus;
class TabCommands;
class TabDeck;
class WindowServices;
class Theme;

// The notebook documents of every window of this process (this one's
// included), so that a file renamed, moved or deleted here is followed by
// every window that shows it. The window answers from its registry.
using OpenDocuments = std::function<QList<NotebookDocument*>()>;

// The ids of the commands declare_commands adds: entries of the library's
// list menus.
namespace library_ids {
inline constexpr char NEW_CABINET[] = "new_cabinet";
inline constexpr char ADD_FOLDER[] = "add_folder";
inline constexpr char REFRESH_FROM_DISK[] = "refresh_from_disk";
inline constexpr char NEW_NOTEBOOK_FILE[] = "new_notebook_file";
}  // namespace library_ids

class SidebarCommands {
public:
    SidebarCommands(Sidebar& sidebar, NotebookDocument& document, TabDeck& deck, CategoryCommands& categories,
                    WindowServices& services, const Theme& theme, OpenDocuments open_documents);
    ~SidebarCommands();

    void declare_commands(CommandTable& table);
    // Gives the sidebar's rows, buttons and keys their commands: these, the
    // menus', the categories' and the tabs'.
    void wire_actions(SidebarMenus& menus, TabCommands& tabs);

    // Where new folders and notebooks go: the focused folder row's folder,
    // the focused notebook row's folder, the window's notebook's folder, the
    // first remembered folder, or the empty text.
    QString _target_cabinet() const;

    std::optional<QString> new_cabinet(const std::optional<QString>& parent = std::nullopt);
    void add_existing_folder();
    void forget_cabinet(const QString& folder);
    bool delete_cabinet(const QString& folder);
    void set_cabinet_color(const QString& folder, const QString& colour);
    bool rename_cabinet(const QString& folder, const QString& name);

    std::optional<QString> new_notebook_file(const std::optional<QString>& folder = std::nullopt);
    void set_file_color(const QString& path, const QString& colour);
    bool rename_notebook_file(const QString& path, const QString& name);
    bool move_notebook_to_folder(const QString& path, const QString& folder);
    bool close_notebook(const std::optional<QString>& path = std::nullopt);
    bool delete_notebook(const QString& path);

    // Opens the in-place editor on the folder row or notebook row of that
    // path, once the lists show it.
    void _rename_row_for(RowKind kind, const QString& path);
    // Opens the in-place editor on a row: `reference` is the folder path,
    // the notebook path or the category name.
    void _begin_node_rename(SidebarTree* list, QTreeWidgetItem* row, RowKind kind, const QString& reference);
    // The open editor, if any.
    NodeRename* rename_box() const { return _rename; }

private:
    // Shows a refusal's message, if it has one; true when it showed one.
    bool _report(const LibraryResult& result);
    bool _apply_cabinet_rename(const QString& folder, const QString& name, bool* told);
    bool _is_window_notebook(const QString& path) const;
    // The documents of every window, this one's included.
    QList<NotebookDocument*> _all_documents() const;
    // Every document whose file was `from` or lay inside it follows it to `to`.
    void _follow(const QString& from, const QString& to);
    void _after_change();

    Sidebar& _sidebar;
    NotebookDocument& _document;
    TabDeck& _deck;
    CategoryCommands& _categories;
    WindowServices& _services;
    const Theme& _theme;
    OpenDocuments _open_documents;
    QPointer<NodeRename> _rename;
};

}  // namespace voskel
