/*
 * Joins the parts of one window's sidebar and decides when its lists are refilled. Tree and
 * loose-row events go to the pointer handler and button clicks to the window's actions, while
 * notebook announcements and scheme changes end in request_refresh(). That call raises a flag and
 * waits for the event loop, whereas refresh_sidebar() fills at once and lowers the flag, which
 * cancels a waiting refill. The row finders search whatever the last fill left in the trees.
 */
#include "sidebar/sidebar.h"

#include "categories/category_commands.h"
#include "dialogs/window_services.h"
#include "document/notebook_document.h"
#include "platform/platform.h"
#include "tabs/tab_deck.h"
#include "theme/theme.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

namespace voskel {

Sidebar::Sidebar(QWidget* parent, const Theme& theme, NotebookDocument& document, TabDeck& deck,
                 CategoryCommands& categories, WindowSettings& settings, WindowServices& services)
    : _document(document), _deck(deck), _services(services), _state(settings)
{
    _document.notebook().add_listener(this);
    _panel = new SidebarPanel(parent, theme, _state);
    _lists = std::make_unique<SidebarLists>(*_panel, _state, document, deck, theme);
    // Rows take the new scheme's tints and pictures at the next refresh.
    theme.on_scheme(_panel, [this] { request_refresh(); });
    // Comes after the panel and the lists because it takes both. It keeps a reference to
    // `actions`, so commands the window wires after construction still reach it.
    _pointer = std::make_unique<SidebarPointer>(*_panel, *_lists, _state, document, deck, categories, actions,
                                                [this] { refresh_sidebar(); });
    // The pointer handler keeps bare pointers to highlighted rows, which would dangle once a fill
    // destroys those rows.
    _lists->on_rows_replaced = [this] { _pointer->forget_rows(); };

    SidebarPointer* p = _pointer.get();
    // Releases in the two trees go to the click handlers, whereas the loose row below sends its
    // presses there.
    auto& folders = _panel->folder_tree->handlers;
    folders.press = [p](QMouseEvent* e) { p->_on_folder_press(e); };
    folders.drag = [p](QMouseEvent* e) { p->_on_folder_drag(e); };
    folders.release = [p](QMouseEvent* e) { p->_on_folder_click(e); };
    folders.double_click = [p](QMouseEvent* e) { p->_on_folder_double(e); };
    folders.right = [p](QMouseEvent* e) { p->_on_folder_right(e); };
    folders.key = [p](QKeyEvent* e) { p->_on_folder_key(e); };
    auto& files = _panel->file_tree->handlers;
    files.press = [p](QMouseEvent* e) { p->_on_file_press(e); };
    files.drag = [p](QMouseEvent* e) { p->_on_file_drag(e); };
    files.release = [p](QMouseEvent* e) { p->_on_file_click(e); };
    files.double_click = [p](QMouseEvent* e) { p->_on_file_double(e); };
    files.right = [p](QMouseEvent* e) { p->_on_file_right(e); };
    files.key = [p](QKeyEvent* e) { p->_on_file_key(e); };
    _panel->on_loose_press = [p](QMouseEvent* e) { p->_on_loose_click(e); };
    _panel->on_loose_right = [p](QMouseEvent* e) { p->_on_loose_right(e); };
    SidebarLists* lists = _lists.get();
    // Qt emits these two signals for folds set in code as well as for those the user makes.
    connect(_panel->file_tree, &QTreeWidget::itemExpanded, this,
            [lists](QTreeWidgetItem* row) { lists->_remember_file_fold(row, true); });
    connect(_panel->file_tree, &QTreeWidget::itemCollapsed, this,
            [lists](QTreeWidgetItem* row) { lists->_remember_file_fold(row, false); });

    // Each button looks its action up at click time, so one wired later works and an unset one is
    // skipped; calling an empty std::function would throw.
    connect(_panel->new_cabinet_button, &QPushButton::clicked, this, [this] {
        if (actions.new_cabinet)
            actions.new_cabinet();
    });
    connect(_panel->new_notebook_button, &QPushButton::clicked, this, [this] {
        if (actions.new_notebook_file)
            actions.new_notebook_file();
    });
    connect(_panel->new_category_button, &QPushButton::clicked, this, [this] {
        if (actions.new_category)
            actions.new_category();
    });
    connect(_panel->new_note_button, &QPushButton::clicked, this, [this] {
        if (actions.new_tab)
            actions.new_tab();
    });

    if (_state._folders_hidden) {
        // Folded once the window has its size, as the user left it. The
        // flag is cleared first: folding flips it.
        _state._folders_hidden = false;
        QTimer::singleShot(0, this, [this] { _panel->toggle_folders_pane(); });
    }
}

Sidebar::~Sidebar()
{
    // The notebook holds a bare pointer to this sidebar, so it must still exist here, and would
    // otherwise announce changes to a destroyed listener.
    _document.notebook().remove_listener(this);
}

void Sidebar::refresh_sidebar()
{
    // Lowered before the fill, so a request made during the fill queues another one instead of
    // being swallowed.
    _refresh_pending = false;
    _lists->refresh_sidebar();
}

void Sidebar::request_refresh()
{
    if (_refresh_pending)
        return;
    _refresh_pending = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is down if a direct refill came first. If a new request followed that refill,
        // two timers are queued: the first to fire fills, and the second finds nothing to do.
        if (_refresh_pending)
            refresh_sidebar();
    });
}

void Sidebar::refresh_from_disk()
{
    // Forgotten before the refill, so that the fill looks at the disk afresh.
    _state.forget_disk();
    refresh_sidebar();
    _services.refresh_status();
}

void Sidebar::_on_window_focus()
{
    // A refill may replace rows, which would pull them from under a running fill, a held row or a
    // dragged tab. The skipped refresh is not queued for later.
    if (_lists->syncing() || _pointer->row_pressed() || _deck.drag_source())
        return;
    refresh_from_disk();
}

void Sidebar::remember_cabinet(const QString& folder)
{
    _state.remember_cabinet(folder);
}

void Sidebar::notebook_opened(const QString& path)
{
    // For "/a/b/notes" this is the normalized form of "/a/b". The same spelling goes into the
    // remembered folders and the selection, and no refill is requested here.
    const QString folder = platform::normalize_path(QFileInfo(path).absolutePath());
    _state.remember_cabinet(folder);
    _state.selected_folders = {folder};
}

void Sidebar::toggle_folder(const QString& folder)
{
    _state.show_only_cabinet(folder);
    refresh_sidebar();
}

// Compares the path as an exact string, so pass the spelling the row carries. The result is null
// when no row matches, and a found row is good only until a fill replaces it.
QTreeWidgetItem* Sidebar::folder_row(const QString& folder) const
{
    for (QTreeWidgetItem* row : _panel->folder_tree->all_rows())
        if (SidebarTree::kind(row) == RowKind::Folder && SidebarTree::path(row) == folder)
            return row;
    return nullptr;
}

QTreeWidgetItem* Sidebar::notebook_row(const QString& path) const
{
    for (QTreeWidgetItem* row : _panel->file_tree->all_rows())
        if (SidebarTree::kind(row) == RowKind::Notebook && platform::same_path(SidebarTree::path(row), path))
            return row;
    return nullptr;
}

// Needs both path and name, since two notebooks can each have a category of the same name. Unlike
// notebook_row(), it wants the path spelled exactly as in the row.
QTreeWidgetItem* Sidebar::category_row(const QString& notebook_path, const QString& name) const
{
    for (QTreeWidgetItem* row : _panel->file_tree->all_rows())
        if (SidebarTree::kind(row) == RowKind::Category && SidebarTree::path(row) == notebook_path &&
            SidebarTree::name(row) == name)
            return row;
    return nullptr;
}

}  // namespace voskel
