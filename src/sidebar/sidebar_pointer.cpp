/*
 * Turns presses, moves, releases and keys in the sidebar into changes of folder order, notebook
 * order, category filter and export marks. A press notes the path of the held row, a move marks
 * the gesture as a drag and highlights the row under the pointer, and the release first tries to
 * finish a drag and acts as a click only if there was none. Held rows are kept as paths, but drop
 * targets are bare row pointers, so forget_rows() must run whenever the lists are refilled. Work
 * on disk or in menus goes out through SidebarActions, whose callbacks are tested before each call
 * because they may be unset.
 */
#include "sidebar/sidebar_pointer.h"

#include "categories/category_commands.h"
#include "core/constants.h"
#include "document/notebook_document.h"
#include "platform/platform.h"
#include "sidebar/sidebar_lists.h"
#include "sidebar/sidebar_panel.h"
#include "sidebar/sidebar_state.h"
#include "sidebar/sidebar_tree.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>

namespace voskel {
namespace {

QPoint global_of(const QMouseEvent* event)
{
    return event->globalPosition().toPoint();
}

QString folder_of_notebook(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

}  // namespace

SidebarPointer::SidebarPointer(SidebarPanel& panel, SidebarLists& lists, SidebarState& state,
                               NotebookDocument& document, TabDeck& deck, CategoryCommands& categories,
                               SidebarActions& actions, std::function<void()> refresh_sidebar)
    : _panel(panel), _lists(lists), _state(state), _document(document), _deck(deck), _categories(categories),
      _actions(actions), _refresh(std::move(refresh_sidebar))
{}

void SidebarPointer::forget_rows()
{
    // The pointers are dropped without restoring the rows, which may already be deleted. A drag
    // under way goes on, because the held row is known by its path.
    _folder_drop = _file_drop = _drop_target = nullptr;
}

QTreeWidgetItem* SidebarPointer::_folder_row_at(const QPoint& global) const
{
    QTreeWidgetItem* row = _panel.folder_tree->row_at_global(global);
    return row && SidebarTree::kind(row) == RowKind::Folder ? row : nullptr;
}

QTreeWidgetItem* SidebarPointer::_file_row_at(const QPoint& global) const
{
    QTreeWidgetItem* row = _panel.file_tree->row_at_global(global);
    if (!row)
        return nullptr;
    const RowKind kind = SidebarTree::kind(row);
    // Category rows give null, so a dragged notebook cannot be dropped on one.
    return kind == RowKind::Notebook || kind == RowKind::Unsaved || kind == RowKind::Heading ? row : nullptr;
}

void SidebarPointer::_clear_folder_highlight()
{
    _panel.folder_tree->restore(_folder_drop);
    _folder_drop = nullptr;
}

void SidebarPointer::_restore_file_row(QTreeWidgetItem* row)
{
    _panel.file_tree->restore(row);
}

// ---- the folder list -----------------------------------------------------------

void SidebarPointer::_on_folder_press(QMouseEvent* event)
{
    _dragging = false;
    QTreeWidgetItem* row = _folder_row_at(global_of(event));
    // A press on empty space leaves nothing held, and the moves that follow are ignored.
    _drag_folder = row ? std::optional<QString>(SidebarTree::path(row)) : std::nullopt;
}

void SidebarPointer::_on_folder_drag(QMouseEvent* event)
{
    if (!_drag_folder)
        return;
    _dragging = true;
    QTreeWidgetItem* candidate = _folder_row_at(global_of(event));
    // A folder cannot be dropped on itself, so its own row gets no highlight.
    if (candidate && SidebarTree::path(candidate) == *_drag_folder)
        candidate = nullptr;
    // Rows are repainted only when the target changes, not on every move within one row.
    if (candidate != _folder_drop) {
        _clear_folder_highlight();
        _folder_drop = candidate;
        _panel.folder_tree->highlight(candidate);
    }
}

// Returns true when the release ended a drag, even one that changed nothing, so that the caller
// does not also treat it as a click. The drag state is cleared first, so row_pressed() is already
// false when _refresh() runs.
bool SidebarPointer::_finish_folder_drag(QMouseEvent*)
{
    const std::optional<QString> folder = _drag_folder;
    const bool dragging = _dragging;
    _drag_folder.reset();
    _dragging = false;
    QTreeWidgetItem* target = _folder_drop;
    const QString target_folder = target ? SidebarTree::path(target) : QString();
    _clear_folder_highlight();
    if (!folder || !dragging)
        return false;
    // A folder can be listed just because it holds the open notebook; it has no place in cabinets,
    // and dragging it changes nothing.
    if (target && target_folder != *folder && _state.cabinets.contains(*folder)) {
        _state.cabinets.removeAll(*folder);
        // Looked up after the removal, so the folder lands just above its target: with A, B, C,
        // dragging A onto C gives B, A, C, and C onto A gives C, A, B. A target that is not in
        // cabinets sends it to the end.
        const qsizetype at = _state.cabinets.indexOf(target_folder);
        _state.cabinets.insert(at < 0 ? _state.cabinets.size() : at, *folder);
        _state.save_cabinets();
        _refresh();
    }
    return true;
}

void SidebarPointer::_on_folder_click(QMouseEvent* event)
{
    // A notebook drag can also end with a release reported by the folder list, and must then
    // finish as a notebook drag.
    if (_drag_file && _dragging) {
        _finish_file_drag(event);
        return;
    }
    if (_finish_folder_drag(event))
        return;
    if (QTreeWidgetItem* row = _folder_row_at(global_of(event)); row && _actions.toggle_folder)
        _actions.toggle_folder(SidebarTree::path(row));
}

void SidebarPointer::_on_folder_double(QMouseEvent* event)
{
    if (QTreeWidgetItem* row = _folder_row_at(global_of(event)); row && _actions.rename_cabinet)
        _actions.rename_cabinet(SidebarTree::path(row));
}

void SidebarPointer::_on_folder_right(QMouseEvent* event)
{
    QTreeWidgetItem* row = _folder_row_at(global_of(event));
    // A click beside the rows still asks for a menu, with no folder.
    if (_actions.folder_menu)
        _actions.folder_menu(row ? std::optional<QString>(SidebarTree::path(row)) : std::nullopt, global_of(event));
}

void SidebarPointer::_on_folder_key(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    QTreeWidgetItem* row = _panel.folder_tree->currentItem();
    if (row && SidebarTree::kind(row) == RowKind::Folder && _actions.toggle_folder)
        _actions.toggle_folder(SidebarTree::path(row));
    // Enter is used up even when no folder row is current.
    event->accept();
}

// ---- the notebook list ---------------------------------------------------------

void SidebarPointer::_on_file_press(QMouseEvent* event)
{
    _dragging = false;
    QTreeWidgetItem* row = _file_row_at(global_of(event));
    // Only saved notebooks can be dragged; categories, headings and the unsaved notebook leave
    // nothing held.
    _drag_file = row && SidebarTree::kind(row) == RowKind::Notebook ? std::optional<QString>(SidebarTree::path(row))
                                                                    : std::nullopt;
}

void SidebarPointer::_on_file_drag(QMouseEvent* event)
{
    if (!_drag_file)
        return;
    _dragging = true;
    const QPoint global = global_of(event);
    // Both lists are tested on each move, since a notebook may be dropped on a folder in the upper
    // list or on a row of its own list.
    QTreeWidgetItem* folder = _folder_row_at(global);
    if (folder != _folder_drop) {
        _clear_folder_highlight();
        _folder_drop = folder;
        _panel.folder_tree->highlight(folder);
    }
    QTreeWidgetItem* row = _file_row_at(global);
    // The unsaved notebook and the dragged row itself are no targets; headings and other notebooks
    // are.
    if (row &&
        (SidebarTree::kind(row) == RowKind::Unsaved ||
         (SidebarTree::kind(row) == RowKind::Notebook && SidebarTree::path(row) == *_drag_file)))
        row = nullptr;
    if (row != _file_drop) {
        _restore_file_row(_file_drop);
        _file_drop = row;
        _panel.file_tree->highlight(row);
    }
}

bool SidebarPointer::_finish_file_drag(QMouseEvent*)
{
    const std::optional<QString> dragged = _drag_file;
    const bool dragging = _dragging;
    _drag_file.reset();
    _dragging = false;
    // The targets are copied out of the rows before the highlights are cleared, because the
    // pointers are null afterwards.
    const std::optional<QString> folder_target =
        _folder_drop ? std::optional<QString>(SidebarTree::path(_folder_drop)) : std::nullopt;
    std::optional<std::pair<RowKind, QString>> file_target;
    if (_file_drop)
        file_target.emplace(SidebarTree::kind(_file_drop), SidebarTree::path(_file_drop));
    _clear_folder_highlight();
    _restore_file_row(_file_drop);
    _file_drop = nullptr;
    if (!dragged || !dragging)
        return false;
    // A row in the folder list wins over one in the notebook list. A heading's path is its folder,
    // so dropping there also means a move.
    std::optional<QString> destination = folder_target;
    if (file_target && file_target->first == RowKind::Heading && !destination)
        destination = file_target->second;
    if (destination) {
        // Dropping a notebook on the folder it is already in does nothing, but still counts as a
        // drag.
        if (!platform::same_path(folder_of_notebook(*dragged), *destination) && _actions.move_notebook_to_folder)
            _actions.move_notebook_to_folder(*dragged, *destination);
    } else if (file_target && file_target->first == RowKind::Notebook) {
        reorder_notebook(*dragged, file_target->second);
    }
    return true;
}

// Tells whether the row is a named category of the notebook open in this window. While that
// notebook is unsaved there is no path to compare, and its categories are known by their empty
// path.
bool SidebarPointer::_is_window_category(QTreeWidgetItem* row) const
{
    if (SidebarTree::kind(row) != RowKind::Category || SidebarTree::name(row).isEmpty())
        return false;
    const auto own = _lists.notebook_path();
    return own ? SidebarTree::path(row) == *own : SidebarTree::path(row).isEmpty();
}

void SidebarPointer::_on_file_click(QMouseEvent* event)
{
    if (_finish_file_drag(event))
        return;
    SidebarTree* tree = _panel.file_tree;
    // The fold sign and the tick box are tested in viewport coordinates, the row in screen
    // coordinates.
    const QPoint pos = tree->viewport()->mapFromGlobal(global_of(event));
    QTreeWidgetItem* row = tree->row_at_global(global_of(event));
    if (!row || tree->over_fold_indicator(row, pos))
        return;
    _click_file_row(row, tree->_hit_box(row, pos), event->modifiers() & Qt::ControlModifier);
}

// Shared by mouse and keyboard: a click on the tick box and the space bar both set on_box, a click
// elsewhere and Enter do not.
void SidebarPointer::_click_file_row(QTreeWidgetItem* row, bool on_box, bool control)
{
    const QString path = SidebarTree::path(row);
    switch (SidebarTree::kind(row)) {
    case RowKind::Category:
        if (on_box)
            _toggle_export_mark(SidebarState::_cat_export_key(SidebarTree::name(row), path));
        else
            _click_category(path, SidebarTree::name(row), control);
        return;
    case RowKind::Notebook:
        if (on_box)
            _toggle_export_mark(SidebarState::notebook_mark(path));
        else if (!_lists.is_window_notebook(path))
            _open(path);
        else
            _categories.set_all_categories(true);
        return;
    case RowKind::Unsaved:
        // The unsaved notebook has no path to serve as a mark, so its box does nothing.
        if (!on_box)
            _categories.set_all_categories(true);
        return;
    default: return;
    }
}

void SidebarPointer::_click_category(const QString& path, const QString& name, bool control)
{
    // An empty path is the unsaved notebook's own category.
    if (!path.isEmpty() && !_lists.is_window_notebook(path)) {
        _open(path);
        // Opening was refused or failed: the filter stays on this notebook.
        if (!_lists.is_window_notebook(path))
            return;
    }
    CategoryModel& model = _document.categories();
    // A plain click clears the selection and leaves just this category; with Control the category
    // is switched on or off and the others stay as they are.
    if (!control) {
        model.set_all(false, as_filed(_deck.pages()));
        model.select(name);
    } else if (model.is_selected(name)) {
        model.deselect(name);
    } else {
        model.select(name);
    }
    _categories.apply_category_filter();
}

void SidebarPointer::_open(const QString& path)
{
    if (_actions.open_notebook)
        _actions.open_notebook(path);
    // The editor gets the focus whether or not the notebook was opened.
    _focus_editor();
}

void SidebarPointer::_focus_editor()
{
    if (TabPage* page = _deck.current())
        page->focus_editor();
}

void SidebarPointer::_on_file_double(QMouseEvent* event)
{
    QTreeWidgetItem* row = _panel.file_tree->row_at_global(global_of(event));
    if (!row)
        return;
    // Only categories of the open notebook can be renamed here; a double click on another
    // notebook's category does nothing.
    if (_is_window_category(row)) {
        if (_actions.rename_category)
            _actions.rename_category(SidebarTree::name(row));
    } else if (SidebarTree::kind(row) == RowKind::Notebook && _actions.rename_notebook) {
        _actions.rename_notebook(SidebarTree::path(row));
    }
}

void SidebarPointer::_on_file_right(QMouseEvent* event)
{
    QTreeWidgetItem* row = _panel.file_tree->row_at_global(global_of(event));
    if (row && _is_window_category(row)) {
        if (_actions.category_menu)
            _actions.category_menu(SidebarTree::name(row), global_of(event));
        return;
    }
    // Headings, other notebooks' categories and empty space all get the notebook menu without a
    // notebook.
    std::optional<QString> notebook;
    if (row && SidebarTree::kind(row) == RowKind::Notebook)
        notebook = SidebarTree::path(row);
    if (_actions.notebook_menu)
        _actions.notebook_menu(notebook, global_of(event));
}

void SidebarPointer::_on_file_key(QKeyEvent* event)
{
    QTreeWidgetItem* row = _panel.file_tree->currentItem();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((!enter && event->key() != Qt::Key_Space) || !row)
        return;
    // Space acts like a click on the tick box, Enter like one on the row.
    _click_file_row(row, event->key() == Qt::Key_Space, event->modifiers() & Qt::ControlModifier);
    event->accept();
}

// Expects two different notebooks; the drag ensures this by refusing the held row as a target.
// Across folders it only moves the notebook and leaves its position there to the move.
bool SidebarPointer::reorder_notebook(const QString& dragged, const QString& before)
{
    const QString folder = folder_of_notebook(before);
    if (!platform::same_path(folder_of_notebook(dragged), folder)) {
        return _actions.move_notebook_to_folder && _actions.move_notebook_to_folder(dragged, folder);
    }
    CabinetMeta& meta = _state.meta(folder);
    QStringList order = _state.notebooks_of(folder);
    const QString name = QFileInfo(dragged).fileName();
    const QString target = QFileInfo(before).fileName();
    // Both names must be listed, or the position looked up below would not exist.
    if (!order.contains(name) || !order.contains(target))
        return false;
    order.removeAll(name);
    // Looked up after the removal: with a, b, c, moving c before a gives c, a, b, and moving a
    // before c gives b, a, c.
    order.insert(order.indexOf(target), name);
    // A name entered twice keeps the colour of its last entry.
    QHash<QString, QString> colours;
    colours.reserve(qsizetype(meta.files.size()));
    for (const CabinetEntry& entry : meta.files)
        colours.insert(entry.file, entry.color);
    std::vector<CabinetEntry> files;
    files.reserve(std::size_t(order.size()));
    // The entries are rebuilt from the full listing, so a notebook that had none gets one with the
    // default colour.
    for (const QString& file : order)
        files.push_back({file, colours.value(file, DEFAULT_CATEGORY_COLOR)});
    // This changes the cached metadata itself; notebooks_of() compares its stored order with it
    // and so lists the folder afresh.
    meta.files = std::move(files);
    // A folder the user cannot write to keeps the new order for this window.
    save_cabinet(folder, meta);
    _refresh();
    return true;
}

void SidebarPointer::_toggle_export_mark(const QString& mark)
{
    _state.toggle_mark(mark);
    _lists.refill_notebooks();
}

// ---- the loose row ---------------------------------------------------------------

void SidebarPointer::_on_loose_click(QMouseEvent* event)
{
    const QList<TabPage*> pages = _deck.pages();
    // With every page filed under a category there are no loose notes to show, and the click is
    // ignored.
    if (std::none_of(pages.begin(), pages.end(), [](const TabPage* p) { return !p->has_category(); }))
        return;
    CategoryModel& model = _document.categories();
    if (!(event->modifiers() & Qt::ControlModifier)) {
        model.set_all(false, as_filed(pages));
        // A missing name stands for the pages without a category. The choice then works as in
        // _click_category(), with Control adding or removing it.
        model.select(std::nullopt);
    } else if (model.is_selected(std::nullopt)) {
        model.deselect(std::nullopt);
    } else {
        model.select(std::nullopt);
    }
    _categories.apply_category_filter();
}

void SidebarPointer::_on_loose_right(QMouseEvent* event)
{
    if (_actions.loose_menu)
        _actions.loose_menu(global_of(event));
}

// ---- tabs dragged out of the strip ---------------------------------------------

std::pair<QTreeWidgetItem*, std::optional<QString>> SidebarPointer::_category_row_at(const QPoint& global) const
{
    QTreeWidgetItem* row = _panel.file_tree->row_at_global(global);
    if (!row || SidebarTree::kind(row) != RowKind::Category)
        return {nullptr, std::nullopt};
    return {row, SidebarTree::name(row)};
}

void SidebarPointer::tab_dragged_out(TabPage* page, const QPoint& global)
{
    // Without a page there is no target, so a call with null just clears the highlight;
    // tab_dropped_out() uses it that way.
    QTreeWidgetItem* target = page ? _category_row_at(global).first : nullptr;
    if (target == _drop_target)
        return;
    _panel.file_tree->restore(_drop_target);
    _drop_target = target;
    _panel.file_tree->highlight(target);
}

void SidebarPointer::tab_dropped_out(TabPage* page, const QPoint& global)
{
    const auto [row, name] = _category_row_at(global);
    tab_dragged_out(nullptr, global);
    if (!row || !page)
        return;
    // Dropping a page on the category it already has leaves the filter untouched.
    if (category_ref(page->category) == category_ref(name))
        return;
    // Selected before the page is filed, so that its new category is already part of the filter.
    _document.categories().select(name);
    _move_tab_to(page, name);
}

void SidebarPointer::_move_tab_to(TabPage* page, const std::optional<QString>& category)
{
    // A page that is not in this window's deck is ignored.
    if (!_deck.pages().contains(page))
        return;
    _categories.file_pages({page}, category);
}

}  // namespace voskel
