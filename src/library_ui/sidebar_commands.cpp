/*
 * Carries out the sidebar's commands on folders and notebooks. A command typically does its disk
 * work first through a library function, reports a failed LibraryResult, and only on success
 * updates the remembered folders, the metadata kept in memory, the open documents and the rows, so
 * a failure leaves that state alone. In-place renaming runs through one NodeRename field at a
 * time: ending it clears the field and refills the lists, and only then does its commit enter the
 * rename methods here. Paths, not row pointers, identify things across a refresh.
 */
#include "library_ui/sidebar_commands.h"

#include "categories/category_commands.h"
#include "commands/command_table.h"
#include "core/constants.h"
#include "core/text.h"
#include "dialogs/prompter.h"
#include "dialogs/window_services.h"
#include "document/notebook_document.h"
#include "library_ui/sidebar_menus.h"
#include "platform/platform.h"
#include "platform/posix_file.h"
#include "sidebar/sidebar.h"
#include "tabs/tab_commands.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"

#include <QFileInfo>

namespace voskel {
namespace {

// For in-place renames that fail without a message: a quiet folder refusal, or a category rename,
// which answers only true or false.
const QString NAME_TAKEN = QStringLiteral("That name is already taken.");

// Works on the path text and does not require the file to exist, so it still gives the old folder
// after a notebook has been moved or renamed.
QString folder_of(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

}  // namespace

// The references are kept, not copied, so all of these objects must outlive this one. An empty
// `open_documents` is allowed; _all_documents then answers with this window's document alone.
SidebarCommands::SidebarCommands(Sidebar& sidebar, NotebookDocument& document, TabDeck& deck,
                                 CategoryCommands& categories, WindowServices& services, const Theme& theme,
                                 OpenDocuments open_documents)
    : _sidebar(sidebar), _document(document), _deck(deck), _categories(categories), _services(services), _theme(theme),
      _open_documents(std::move(open_documents))
{}

// NodeRename's destructor marks itself done before it drops the field, so neither callback, both
// of which capture `this`, runs from here.
SidebarCommands::~SidebarCommands()
{
    // The field belongs to the list; one still open goes without renaming.
    delete _rename.data();
}

// Picks the folder for a new item when the caller names none: the current folder row, then the
// current notebook's folder, then the open notebook's folder, then the first remembered folder. An
// empty answer means none of these exists, and callers turn it into default_root().
QString SidebarCommands::_target_cabinet() const
{
    if (const QTreeWidgetItem* row = _sidebar.folder_tree()->currentItem();
        row && SidebarTree::kind(row) == RowKind::Folder)
        return SidebarTree::path(row);
    // This list has category rows too. With one of those current, the kind test fails and the open
    // notebook's folder is tried next.
    if (const QTreeWidgetItem* row = _sidebar.file_tree()->currentItem();
        row && SidebarTree::kind(row) == RowKind::Notebook)
        return folder_of(SidebarTree::path(row));
    if (_document.path())
        return folder_of(*_document.path());
    if (!_sidebar.state().cabinets.isEmpty())
        return _sidebar.state().cabinets.constFirst();
    return {};
}

// Returns whether a message was shown, not whether the operation worked: false comes back for
// success and for a quiet refusal alike. Callers therefore test ok() first.
bool SidebarCommands::_report(const LibraryResult& result)
{
    const QString text = result.message();
    if (text.isEmpty())
        return false;
    if (result.is_notice())
        _services.prompter().info(_services.host_widget(), APP_NAME, text);
    else
        _services.prompter().error(_services.host_widget(), APP_NAME, text);
    return true;
}

// The actions capture `this`, `menus` and `tabs` by reference, so all three must live as long as
// the sidebar can call them. Actions without a path argument leave the choice of place to
// _target_cabinet.
void SidebarCommands::wire_actions(SidebarMenus& menus, TabCommands& tabs)
{
    SidebarActions& actions = _sidebar.actions;
    actions.open_notebook = [this](const QString& path) { _document.open_notebook(path); };
    actions.toggle_folder = [this](const QString& folder) { _sidebar.toggle_folder(folder); };
    actions.move_notebook_to_folder = [this](const QString& notebook, const QString& folder) {
        return move_notebook_to_folder(notebook, folder);
    };
    actions.new_cabinet = [this] { new_cabinet(); };
    actions.new_notebook_file = [this] { new_notebook_file(); };
    actions.new_category = [this] { _categories.new_category(); };
    actions.new_tab = [&tabs] { tabs.new_tab(); };
    actions.rename_cabinet = [this](const QString& folder) {
        _begin_node_rename(_sidebar.folder_tree(), _sidebar.folder_row(folder), RowKind::Folder, folder);
    };
    actions.rename_notebook = [this](const QString& notebook) {
        _begin_node_rename(_sidebar.file_tree(), _sidebar.notebook_row(notebook), RowKind::Notebook, notebook);
    };
    actions.rename_category = [this](const QString& name) {
        const auto notebook = _sidebar.lists().notebook_path();
        // The row is looked up under the open notebook's path, but the reference handed on is the
        // category's name, since a category has no path of its own. A null row simply opens no
        // field.
        _begin_node_rename(_sidebar.file_tree(), _sidebar.category_row(notebook.value_or(QString()), name),
                           RowKind::Category, name);
    };
    actions.folder_menu = [&menus](const std::optional<QString>& folder, const QPoint& at) {
        menus.folder_menu(folder, at);
    };
    actions.notebook_menu = [&menus](const std::optional<QString>& notebook, const QPoint& at) {
        menus.notebook_menu(notebook, at);
    };
    actions.category_menu = [&menus](const QString& name, const QPoint& at) { menus.category_menu(name, at); };
    actions.loose_menu = [&menus](const QPoint& at) { menus._on_loose_right(at); };
}

// Call it last, once the sidebar's state and the documents' paths are up to date.
void SidebarCommands::_after_change()
{
    _sidebar.refresh_sidebar();
    _services.refresh_status();
}

// Compares with same_path rather than as strings, as the same file can be spelled in different
// ways. False when the window has no file.
bool SidebarCommands::_is_window_notebook(const QString& path) const
{
    return _document.path() && platform::same_path(*_document.path(), path);
}

// Adds this window's document if the callback is unset or its list lacks it, so following a move
// or detaching a deleted file cannot miss this window.
QList<NotebookDocument*> SidebarCommands::_all_documents() const
{
    QList<NotebookDocument*> documents = _open_documents ? _open_documents() : QList<NotebookDocument*> {};
    if (!documents.contains(&_document))
        documents.append(&_document);
    return documents;
}

// Points open documents at their new place after a move on disk. With `from` /a/Old and `to`
// /a/New, a document at /a/Old/x.vsk is retargeted to /a/New/x.vsk; one at /b/y.vsk gives no moved
// path and stays as it is. For a single notebook, `from` is the file itself.
void SidebarCommands::_follow(const QString& from, const QString& to)
{
    for (NotebookDocument* document : _all_documents())
        if (document->path())
            if (const auto moved = moved_path(*document->path(), from, to))
                document->retarget(*moved);
}

// The returned path is the one the folder was created under; a name typed into the field
// afterwards is applied later and does not show in it.
std::optional<QString> SidebarCommands::new_cabinet(const std::optional<QString>& parent)
{
    QString place = parent ? *parent : _target_cabinet();
    if (place.isEmpty())
        place = default_root();
    // Counted before the new folder is remembered, so with three folders remembered the fourth
    // gets the colour at index 3.
    const auto remembered = std::size_t(_sidebar.state().cabinets.size());
    const LibraryResult made = create_cabinet(place, category_color_at(remembered));
    if (!made.ok()) {
        _report(made);
        return std::nullopt;
    }
    // Remember, then refresh, then rename: the field needs a row to lie over, and the row has to
    // be in the list before it can be found.
    _sidebar.remember_cabinet(made.path);
    _sidebar.refresh_sidebar();
    _rename_row_for(RowKind::Folder, made.path);
    return made.path;
}

void SidebarCommands::add_existing_folder()
{
    const auto chosen = _services.prompter().choose_folder(
        _services.host_widget(), QStringLiteral("Add an existing folder"), platform::home_dir());
    if (!chosen)
        return;
    _sidebar.remember_cabinet(*chosen);
    _sidebar.refresh_sidebar();
}

// Entries are matched by their exact text, and duplicates go together. The cached metadata goes
// too, so a folder added again later does not start from the old copy.
void SidebarCommands::forget_cabinet(const QString& folder)
{
    SidebarState& state = _sidebar.state();
    state.cabinets.removeAll(folder);
    state.save_cabinets();
    state.forget_meta(folder);
    _sidebar.refresh_sidebar();
}

// Leftovers are checked before the question, so the user is never asked about a folder that cannot
// go. Each false return leaves the folder remembered.
bool SidebarCommands::delete_cabinet(const QString& folder)
{
    const LibraryResult left = cabinet_leftovers(folder);
    if (!left.ok()) {
        _report(left);
        return false;
    }
    if (!_services.prompter().ask_yes_no(_services.host_widget(), APP_NAME, delete_cabinet_question(folder)))
        return false;
    // It holds nothing but its metadata, so where no trash takes it, it goes
    // for good as the user just agreed.
    if (!trash_cabinet(folder).ok()) {
        // The folder must still be empty apart from its metadata, so an item that arrived after
        // the check makes this fail instead of being deleted.
        const LibraryResult deleted = delete_cabinet_for_good(folder);
        if (!deleted.ok()) {
            _report(deleted);
            return false;
        }
    }
    forget_cabinet(folder);
    return true;
}

void SidebarCommands::set_cabinet_color(const QString& folder, const QString& colour)
{
    // A reference into the sidebar's state, so the colour is changed there before anything is
    // written.
    CabinetMeta& meta = _sidebar.state().meta(folder);
    set_meta_color(meta, colour);
    // Housekeeping: in a folder that cannot be written the colour lasts as
    // long as the window.
    save_cabinet(folder, meta);
    _sidebar.refresh_sidebar();
}

bool SidebarCommands::rename_cabinet(const QString& folder, const QString& name)
{
    return _apply_cabinet_rename(folder, name, nullptr);
}

// On failure `told`, when given, receives whether a message was shown, so that the in-place field
// can add one after a quiet refusal. It is left untouched on success.
bool SidebarCommands::_apply_cabinet_rename(const QString& folder, const QString& name, bool* told)
{
    const LibraryResult renamed = rename_cabinet_on_disk(folder, name);
    if (!renamed.ok()) {
        const bool shown = _report(renamed);
        if (told)
            *told = shown;
        return false;
    }
    // The name did not change, so there is nothing to follow.
    if (platform::same_path(renamed.path, folder))
        return true;
    // Remembered folders inside the renamed one move with it too, or the
    // next look at the disk would drop them from the sidebar.
    SidebarState& state = _sidebar.state();
    for (QString& entry : state.cabinets)
        if (const auto moved = moved_path(entry, folder, renamed.path)) {
            // Must come before the entry is overwritten, as the metadata is kept under the old
            // path. For a rename of /a/Old to /a/New, the entry /a/Old/Sub is forgotten and then
            // becomes /a/New/Sub.
            state.forget_meta(entry);
            entry = *moved;
        }
    state.save_cabinets();
    // The loop reaches only remembered entries; this covers a renamed folder that is not one of
    // them.
    state.forget_meta(folder);
    // The selection holds paths as well, and would otherwise go on naming a folder that is gone.
    for (QString& shown : state.selected_folders)
        if (const auto moved = moved_path(shown, folder, renamed.path))
            shown = *moved;
    _follow(folder, renamed.path);
    _after_change();
    return true;
}

// As with a new folder, the result is the path before any name is typed into the field.
std::optional<QString> SidebarCommands::new_notebook_file(const std::optional<QString>& folder)
{
    QString place = folder ? *folder : _target_cabinet();
    if (place.isEmpty())
        place = default_root();
    const LibraryResult made = create_notebook_file(place);
    if (!made.ok()) {
        _report(made);
        return std::nullopt;
    }
    _sidebar.remember_cabinet(folder_of(made.path));
    _document.open_notebook(made.path);
    // The page would build its editor on the next turn and hand it the
    // focus, which would end the name field as soon as it opened.
    if (TabPage* page = _deck.current())
        page->text();
    _sidebar.refresh_sidebar();
    _rename_row_for(RowKind::Notebook, made.path);
    return made.path;
}

void SidebarCommands::set_file_color(const QString& path, const QString& colour)
{
    // Colours are stored per folder under the bare file name, so the path is split into the folder
    // whose metadata is changed and the name of the entry.
    const QString folder = folder_of(path);
    CabinetMeta& meta = _sidebar.state().meta(folder);
    set_meta_file_color(meta, file_name(path), colour);
    save_cabinet(folder, meta);
    _sidebar.refresh_sidebar();
}

bool SidebarCommands::rename_notebook_file(const QString& path, const QString& name)
{
    const LibraryResult renamed = rename_notebook_on_disk(path, name);
    if (!renamed.ok()) {
        _report(renamed);
        return false;
    }
    if (platform::same_path(renamed.path, path))
        return true;
    // The rename rewrote the entries in the metadata file on disk; the copy in memory still has
    // the old name and would put it back at the next save.
    _sidebar.state().forget_meta(folder_of(path));
    _follow(path, renamed.path);
    _after_change();
    return true;
}

bool SidebarCommands::move_notebook_to_folder(const QString& path, const QString& folder)
{
    // Settled before the move, while the document and the file still share the old path.
    const bool open_here = _is_window_notebook(path);
    // Pending edits go into the file before it moves, so that no window is
    // left holding edits for a place the file has left.
    const LibraryResult moved =
        move_notebook_on_disk(path, folder, [this, open_here] { return !open_here || _document.save_before_switch(); });
    if (!moved.ok()) {
        _report(moved);
        return false;
    }
    SidebarState& state = _sidebar.state();
    // The notebook's colour went from one metadata file to the other, so the copies of both
    // folders are stale.
    state.forget_meta(folder_of(path));
    state.forget_meta(folder);
    _follow(path, moved.path);
    _sidebar.remember_cabinet(folder);
    _after_change();
    return true;
}

// Without a path it closes whatever the window holds; with one, only if that is the window's
// notebook. False also when close_file does not go through.
bool SidebarCommands::close_notebook(const std::optional<QString>& path)
{
    if (!_document.path())
        return false;
    if (path && !_is_window_notebook(*path))
        return false;
    if (!_document.close_file())
        return false;
    _after_change();
    return true;
}

bool SidebarCommands::delete_notebook(const QString& path)
{
    const QString absolute = platform::normalize_path(path);
    // Asked by its bytes: Qt would ask about another file for a name that is
    // not valid UTF-8.
    if (const auto stamp = platform::file_stamp(platform::encode_path(absolute)); !stamp || stamp->is_dir)
        return false;
    if (!_services.prompter().ask_yes_no(_services.host_widget(), APP_NAME, delete_notebook_question(absolute)))
        return false;
    // Closed only after the user's yes, so a refusal of the first question leaves the notebook
    // open.
    if (_is_window_notebook(absolute))
        _document.close_file();
    if (!trash_notebook(absolute).ok()) {
        // No trash takes it (none can be made, or another file system
        // without one): the user decides whether it goes for good.
        if (!_services.prompter().ask_yes_no(_services.host_widget(), APP_NAME, delete_for_good_question(absolute)))
            return false;
        const LibraryResult deleted = delete_notebook_for_good(absolute);
        if (!deleted.ok()) {
            _report(deleted);
            return false;
        }
    }
    // Any window still holding the file (this one, when its last save
    // failed, and any other) keeps its tabs but no longer writes there.
    for (NotebookDocument* document : _all_documents())
        if (document->path() && platform::same_path(*document->path(), absolute))
            document->detach_file();
    _sidebar.refresh_from_disk();
    return true;
}

// Opens the name field over the row of a newly made item. If the refreshed list has no such row,
// nothing happens and the item keeps its default name.
void SidebarCommands::_rename_row_for(RowKind kind, const QString& path)
{
    SidebarTree* list = kind == RowKind::Folder ? _sidebar.folder_tree() : _sidebar.file_tree();
    for (QTreeWidgetItem* row : list->all_rows())
        if (SidebarTree::kind(row) == kind && platform::same_path(SidebarTree::path(row), path)) {
            // _begin_node_rename turns down a row outside the visible area, so it is scrolled into
            // view first.
            list->scrollToItem(row);
            _begin_node_rename(list, row, kind, SidebarTree::path(row));
            return;
        }
}

void SidebarCommands::_begin_node_rename(SidebarTree* list, QTreeWidgetItem* row, RowKind kind,
                                         const QString& reference)
{
    // One editor at a time. Ending the open one may refill the lists, so
    // the row is looked at only after.
    if (_rename)
        _rename->finish(true);
    // `row` may have been deleted by that refill, so holds() has to pass before the pointer is
    // used.
    if (!list || !row || !list->holds(row) || !list->isVisible())
        return;
    // The view lays out pending rows before it answers.
    const QRect box = list->visualItemRect(row);
    // A row with no box, or one scrolled out of view, gives the field no place to lie.
    if (box.isEmpty() || !list->viewport()->rect().intersects(box))
        return;
    QString name;
    switch (kind) {
    case RowKind::Folder: name = cabinet_name(reference); break;
    case RowKind::Notebook: name = file_name(reference); break;
    case RowKind::Category: name = reference; break;
    default: return;
    }

    // Everything is captured by value: the commit runs long after this call has returned, and
    // after the row it began from may be gone.
    auto commit = [this, kind, reference, name](const QString& text) {
        switch (kind) {
        case RowKind::Folder: {
            bool told = false;
            // `told` keeps this to one message: a failure already explained by _report is not
            // followed by a second box.
            if (!_apply_cabinet_rename(reference, text, &told) && !told)
                _services.prompter().error(_services.host_widget(), APP_NAME, NAME_TAKEN);
            break;
        }
        case RowKind::Notebook: rename_notebook_file(reference, text); break;
        case RowKind::Category:
            if (_categories.rename_category(name, text)) {
                _deck.refresh();
                _sidebar.refresh_sidebar();
            } else {
                _services.prompter().error(_services.host_widget(), APP_NAME, NAME_TAKEN);
            }
            break;
        default: break;
        }
    };
    // NodeRename calls this before the commit. Clearing _rename here means that a rename which
    // refreshes or shows a message finds no open field, and deleteLater is needed because finish()
    // is still running on the object.
    auto ended = [this] {
        if (_rename)
            _rename->deleteLater();
        _rename = nullptr;
        _sidebar.refresh_sidebar();
    };
    // The parent is the viewport, not the list, because visualItemRect answers in viewport
    // coordinates.
    _rename = new NodeRename(list->viewport(), box, _theme.ui_font, name, std::move(commit), std::move(ended));
}

// The commands capture `this`, so the table must not run them after this object is gone. New
// folders and notebooks made from here get their place from _target_cabinet.
void SidebarCommands::declare_commands(CommandTable& table)
{
    using namespace library_ids;
    // clang-format off
    table.add({.id = NEW_CABINET, .label = "New folder", .run = [this] { new_cabinet(); }});
    table.add({.id = ADD_FOLDER, .label = "Add existing folder...", .run = [this] { add_existing_folder(); }});
    table.add({.id = REFRESH_FROM_DISK, .label = "Refresh from disk", .run = [this] { _sidebar.refresh_from_disk(); }});
    table.add({.id = NEW_NOTEBOOK_FILE, .label = "New notebook", .run = [this] { new_notebook_file(); }});
    // clang-format on
}

}  // namespace voskel
