#pragma once
// A window's library sidebar: the folders it remembers, their notebooks and
// those notebooks' categories, the loose-notes row, and what the pointer does
// there. It owns its state, its widgets (placed by the window) and its
// pointer handling; the commands it runs but does not own come through
// `actions`, which the window wires.

#include "notebook/notebook_listener.h"
#include "sidebar/sidebar_actions.h"
#include "sidebar/sidebar_lists.h"
#include "sidebar/sidebar_panel.h"
#include "sidebar/sidebar_pointer.h"
#include "sidebar/sidebar_state.h"

#include <QObject>

#include <memory>

namespace voskel {

class CategoryCommands;
class NotebookDocument;
class TabDeck;
class Theme;
class WindowServices;
class WindowSettings;

class Sidebar : public QObject, private NotebookListener {
public:
    Sidebar(QWidget* parent, const Theme& theme, NotebookDocument& document, TabDeck& deck,
            CategoryCommands& categories, WindowSettings& settings, WindowServices& services);
    ~Sidebar() override;

    SidebarActions actions;

    SidebarPanel* panel() const { return _panel; }
    SidebarState& state() { return _state; }
    SidebarLists& lists() { return *_lists; }
    SidebarPointer& pointer() { return *_pointer; }
    SidebarTree* folder_tree() const { return _panel->folder_tree; }
    SidebarTree* file_tree() const { return _panel->file_tree; }

    // Refills both lists and the loose row now.
    void refresh_sidebar();
    // The same once control returns to the event loop; many requests before
    // then make one refill.
    void request_refresh();
    void refresh_from_disk();
    // The window itself gained the focus: read the disk again, unless rows
    // are being filled or anything is being dragged.
    void _on_window_focus();

    void remember_cabinet(const QString& folder);
    // A notebook was opened: its folder is remembered and alone in view.
    void notebook_opened(const QString& path);
    void toggle_folder(const QString& folder);
    void toggle_folders_pane() { _panel->toggle_folders_pane(); }

    // Rows by what they show (fresh after every fill).
    QTreeWidgetItem* folder_row(const QString& folder) const;
    QTreeWidgetItem* notebook_row(const QString& path) const;
    QTreeWidgetItem* category_row(const QString& notebook_path, const QString& name) const;

private:
    // What the lists show of the notebook follows its announcements.
    void note_added(Note&, int) override { request_refresh(); }
    void note_removed(Note&, int) override { request_refresh(); }
    void note_moved(Note&, int, int) override { request_refresh(); }
    void notes_cleared() override { request_refresh(); }
    void note_renamed(Note&) override { request_refresh(); }
    void note_dirty_changed(Note&) override { request_refresh(); }
    void structure_changed() override { request_refresh(); }

    NotebookDocument& _document;
    TabDeck& _deck;
    WindowServices& _services;
    SidebarState _state;
    SidebarPanel* _panel;
    std::unique_ptr<SidebarLists> _lists;
    std::unique_ptr<SidebarPointer> _pointer;
    bool _refresh_pending = false;
};

}  // namespace voskel
