#pragma once
// What the pointer and the keys do in the sidebar's lists and loose row:
// clicks that choose the folder in view, open notebooks, filter by category
// and tick export marks; drags that reorder folders and notebooks and move
// notebooks between folders; and tabs dragged out of the strip onto a
// category row. It owns the drag state and the drop highlights.

#include "sidebar/sidebar_actions.h"
#include "tabs/tab_drop_target.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QMouseEvent;
class QTreeWidgetItem;

namespace voskel {

class CategoryCommands;
class NotebookDocument;
class SidebarLists;
class SidebarPanel;
class SidebarState;
class SidebarTree;
class TabDeck;

class SidebarPointer : public TabDropTarget {
public:
    SidebarPointer(SidebarPanel& panel, SidebarLists& lists, SidebarState& state, NotebookDocument& document,
                   TabDeck& deck, CategoryCommands& categories, SidebarActions& actions,
                   std::function<void()> refresh_sidebar);

    // Drag state.
    std::optional<QString> _drag_folder;
    std::optional<QString> _drag_file;
    bool _dragging = false;
    QTreeWidgetItem* _folder_drop = nullptr;
    QTreeWidgetItem* _file_drop = nullptr;
    QTreeWidgetItem* _drop_target = nullptr;

    // A row of either list is held down (press to release).
    bool row_pressed() const { return _drag_folder.has_value() || _drag_file.has_value(); }
    // The lists were refilled: highlighted rows are gone.
    void forget_rows();

    void _on_folder_press(QMouseEvent* event);
    void _on_folder_drag(QMouseEvent* event);
    void _on_folder_click(QMouseEvent* event);
    void _on_folder_double(QMouseEvent* event);
    void _on_folder_right(QMouseEvent* event);
    void _on_file_press(QMouseEvent* event);
    void _on_file_drag(QMouseEvent* event);
    void _on_file_click(QMouseEvent* event);
    void _on_file_double(QMouseEvent* event);
    void _on_file_right(QMouseEvent* event);
    void _on_loose_click(QMouseEvent* event);
    void _on_loose_right(QMouseEvent* event);
    void _on_folder_key(QKeyEvent* event);
    void _on_file_key(QKeyEvent* event);

    // Moves a notebook just above another of its folder (or into the
    // other's folder); true on success.
    bool reorder_notebook(const QString& dragged, const QString& before);
    void _toggle_export_mark(const QString& mark);

    // Tabs dragged out of the strip.
    void tab_dragged_out(TabPage* page, const QPoint& global) override;
    void tab_dropped_out(TabPage* page, const QPoint& global) override;
    // The category row under a screen point, with its name.
    std::pair<QTreeWidgetItem*, std::optional<QString>> _category_row_at(const QPoint& global) const;
    void _move_tab_to(TabPage* page, const std::optional<QString>& category);

    QTreeWidgetItem* _folder_row_at(const QPoint& global) const;
    QTreeWidgetItem* _file_row_at(const QPoint& global) const;

private:
    void _clear_folder_highlight();
    void _restore_file_row(QTreeWidgetItem* row);
    bool _finish_folder_drag(QMouseEvent* event);
    bool _finish_file_drag(QMouseEvent* event);
    void _click_file_row(QTreeWidgetItem* row, bool on_box, bool control);
    void _click_category(const QString& path, const QString& name, bool control);
    void _open(const QString& path);
    void _focus_editor();
    bool _is_window_category(QTreeWidgetItem* row) const;

    SidebarPanel& _panel;
    SidebarLists& _lists;
    SidebarState& _state;
    NotebookDocument& _document;
    TabDeck& _deck;
    CategoryCommands& _categories;
    SidebarActions& _actions;
    std::function<void()> _refresh;
};

}  // namespace voskel
