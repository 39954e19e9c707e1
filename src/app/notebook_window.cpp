/*
 * Builds one notebook window and ties its parts together: document, tab deck, sidebar, commands,
 * search panel, updates, journal and status bar. The parts are linked through callbacks and
 * services set up here, so construction has a fixed order in which later steps use what earlier
 * ones made. User actions arrive through the command table or the deck's callbacks and are passed
 * to the part that carries them out. Windows find one another through the window registry, which
 * keeps shared choices equal and lets them close together. Closing by command asks about unsaved
 * work before tearing anything down.
 */
#include "app/notebook_window.h"

#include "app/last_windows.h"
#include "app/recent_menu.h"
#include "app/status_bar.h"
#include "app/status_follower.h"
#include "app/window_registry.h"
#include "archive_ui/archive_commands.h"
#include "categories/category_commands.h"
#include "core/constants.h"
#include "dialogs/prompter.h"
#include "document/document_commands.h"
#include "document/import_export.h"
#include "editor/note_editor.h"
#include "journal/journal_files.h"
#include "journal/journal_reader.h"
#include "journal/journal_recorder.h"
#include "library_ui/sidebar_commands.h"
#include "library_ui/sidebar_menus.h"
#include "notebook/text_position.h"
#include "platform/posix_file.h"
#include "search_ui/library_search_panel.h"
#include "sidebar/sidebar.h"
#include "switcher/command_source.h"
#include "switcher/go_to_source.h"
#include "switcher/switcher_box.h"
#include "tabs/closed_tabs_menu.h"
#include "tabs/deck_sync.h"
#include "tabs/edit_commands.h"
#include "tabs/spelling_commands.h"
#include "tabs/tab_commands.h"
#include "tabs/tab_deck.h"
#include "tabs/view_commands.h"
#include "theme/theme.h"
#include "update_ui/update_controller.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace voskel {

namespace {
constexpr int JOURNAL_WARNING_MS = 8000;
}  // namespace

NotebookWindow::NotebookWindow(QWidget* root, const std::optional<QString>& initial_path)
    : QMainWindow(root, Qt::Window), _root(root), _theme(Theme::ensure()), _prompter(std::make_unique<QtPrompter>())
{
    // A close event is only a request here, which the user may still refuse. _close_and_destroy
    // decides when the object goes, so Qt must not delete it on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(APP_NAME);
    resize(1000, 700);
    setMinimumSize(560, 340);
    _theme.follow_role(this, QPalette::Window, "window");

    // The toolbar, the main area and the status bar are appended to this column through
    // parent->layout(), so the order in which their builders are called is their order from top to
    // bottom.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);
    // The main area: the sidebar, a vertical rule, the tab area.
    auto* main_area = new QWidget(central);
    auto* area = new QWidget(main_area);

    // Each part is built on those before it; the commands are declared once
    // every part that owns some exists, and the menus, toolbar and keys are
    // built from them. The toolbar's widgets come after the parts' then, but
    // none of them takes the focus, so the focus moves in the parts' order.
    _build_document(area);
    _build_sidebar(main_area);
    _build_search(area);
    _build_updates();
    _declare_commands();
    _build_menu();
    _build_toolbar(central);
    _place_main_area(central, main_area, area);
    _build_statusbar(central);
    _switcher = new SwitcherBox(this);
    _spelling->start();
    // The editors keep the clipboard keys as Qt's own text fields do.
    _commands.bind_keys(this, [](const QWidget* w) { return is_text_field(w) || dynamic_cast<const NoteEditor*>(w); });

    // The recorder exists before the first note is added, and the window is registered before a
    // file is opened, so windows_snapshot() already lists this window while the open is running.
    _build_journal();
    register_window(this);
    _updates->start();

    // One note is added before the path is looked at, so the deck has a page whichever branch
    // follows. A path that gives no stamp, or that names a folder, is passed over without a
    // message from here: the window starts untitled, and clear_dirty keeps that first note from
    // counting as an unsaved change.
    _sync->add_note(std::nullopt);
    if (const auto stamp = initial_path ? platform::file_stamp(platform::encode_path(*initial_path)) : std::nullopt;
        stamp && !stamp->is_dir) {
        open_notebook(*initial_path);
    } else {
        show_all_categories();
        _document->clear_dirty();
    }
    refresh_status();
}

NotebookWindow::~NotebookWindow()
{
    // After _close_and_destroy the window is already unregistered. This call covers a window that
    // is destroyed another way, for instance together with its parent.
    unregister_window(this);
    // Unsaved work still journaled stays so: this window goes without a
    // question only when the program is replaced under it.
    // Notes and their pages go first, while the window they report to is
    // still whole.
    _document->notebook().clear_notes();
}

void NotebookWindow::set_prompter(std::unique_ptr<Prompter> prompter)
{
    _prompter = std::move(prompter);
}

// ---- building ------------------------------------------------------------

void NotebookWindow::_build_document(QWidget* area)
{
    // The deck with the document, the category and tab commands on it, and
    // import/export.
    auto* margins = new QVBoxLayout(area);
    margins->setContentsMargins(8, 8, 8, 0);
    // The callbacks reach _tab_commands and _sidebar through `this` when they fire, because
    // neither exists yet while the deck is being built. Nothing may therefore select, close or
    // drag a page until both are made.
    TabDeck::Callbacks cb;
    cb.on_select = [this](TabPage*) { _on_tab_changed(); };
    cb.on_close = [this](TabPage* page) { _tab_commands->close_tab(nb->index(page)); };
    cb.on_context = [this](TabPage* page, int x, int y) { _tab_commands->_popup_tab_menu(page, x, y); };
    // The deck has already moved the page when this runs, so its index is the target: a first tab
    // dropped in third place gives move_note(note, 2). The order of the tabs belongs to no single
    // note, so the change is marked on the notebook as structural.
    cb.on_reorder = [this] {
        // The note follows its page to its new place.
        if (TabPage* moved = nb->drag_source())
            _document->notebook().move_note(moved->note(), nb->index(moved));
        _document->notebook().mark_structural();
        refresh_status();
    };
    cb.on_drag_out = [this](TabPage* page, int x, int y) {
        static_cast<TabDropTarget&>(_sidebar->pointer()).tab_dragged_out(page, QPoint(x, y));
    };
    cb.on_drop_out = [this](TabPage* page, int x, int y) {
        static_cast<TabDropTarget&>(_sidebar->pointer()).tab_dropped_out(page, QPoint(x, y));
    };
    nb = new TabDeck(area, _theme, std::move(cb));
    _document = std::make_unique<NotebookDocument>(*nb, *this);
    _sync = std::make_unique<DeckSync>(*nb, _document->notebook(), *this);
    _view_commands = std::make_unique<ViewCommands>(*_sync, _settings, *this);
    _spelling = std::make_unique<SpellingCommands>(*_sync, _settings,
                                                   [this](const QString& text) { show_status_message(text); });
    CategoryModel& model = _document->categories();
    nb->on_rename_commit = [this](TabPage* page, const QString& name) { _tab_commands->apply_tab_rename(page, name); };
    nb->category_colour = [&model](TabPage* page) { return model.colour_of(&page->note()); };
    // A change to the categories need not touch a note's text, so it is recorded as a structural
    // change of the notebook, as a reorder of the tabs is.
    model.on_structure_changed = [this] { _document->notebook().mark_structural(); };
    _category_commands = std::make_unique<CategoryCommands>(model, *nb, *this);
    _tab_commands = std::make_unique<TabCommands>(*nb, *_sync, *_category_commands, *this, _theme);
    _edit_commands = std::make_unique<EditCommands>(*nb);
    _import_export = std::make_unique<ImportExport>(*_document, *nb, *_sync, *_tab_commands, *this,
                                                    [this](const QString& text) { show_status_message(text); });
    margins->addWidget(nb);
}

void NotebookWindow::_build_sidebar(QWidget* main_area)
{
    // The sidebar, the library's commands and menus, and the archive commands.
    _sidebar = std::make_unique<Sidebar>(main_area, _theme, *_document, *nb, *_category_commands, _settings, *this);
    // Every window's document, so that a file renamed, moved or deleted in
    // one window is followed in all.
    auto documents = [] {
        // Built anew at each call, because windows come and go after this one is made. A list
        // stored at construction would miss later windows and keep pointers to destroyed ones.
        QList<NotebookDocument*> all;
        for (NotebookWindow* window : windows_snapshot())
            all.append(&window->document());
        return all;
    };
    _sidebar_commands =
        std::make_unique<SidebarCommands>(*_sidebar, *_document, *nb, *_category_commands, *this, _theme, documents);
    // Gives a context menu entry the label and the action of a declared command, so both stay the
    // same as in the menu bar. The id is looked up when the entry is added, so _declare_commands
    // must have run by then. The menu is the context of the connection, which therefore ends with
    // it.
    auto add_command = [this](QMenu* menu, const QString& id) {
        QAction* entry = menu->addAction(_commands.get(id).label);
        connect(entry, &QAction::triggered, menu, [this, id] { _commands.run(id); });
    };
    _sidebar_menus =
        std::make_unique<SidebarMenus>(*_sidebar, *_sidebar_commands, *_category_commands, *this, _theme, add_command);
    // The menus are constructed with the commands, and the commands need the menus in turn, so
    // this second half of the link waits until both exist.
    _sidebar_commands->wire_actions(*_sidebar_menus, *_tab_commands);
    _archives = std::make_unique<ArchiveCommands>(*_document, *_sidebar, *this,
                                                  [this](const QString& text) { show_status_message(text); });
}

void NotebookWindow::_build_journal()
{
    JournalWriter::Options options;
    options.folder = journal_folder();
    // Told on the journal's own thread; the window shows it on its own.
    options.on_error = [this](const QString& reason) {
        // With `this` as the context object, a call still queued when the window is deleted is
        // dropped by Qt and does not run on a dead window.
        QMetaObject::invokeMethod(
            this,
            [this, reason] {
                // Sets the flag and tests its old value in one step: the first failure is shown,
                // and repeats stay quiet while the flag is set, so a failing disk does not flood
                // the status bar.
                if (std::exchange(_journal_failure_shown, true))
                    return;
                // Said while the user types: kept a while whatever is typed.
                _status->show_message(QStringLiteral("Unsaved work cannot be journaled: %1").arg(reason),
                                      JOURNAL_WARNING_MS);
            },
            Qt::QueuedConnection);
    };
    // Once the journal has been quiet a while, it stops leaning on the
    // notebook's file for the texts that were as the file has them.
    options.on_quiet = [this] {
        QMetaObject::invokeMethod(
            this, [this] { _journal->settle(); }, Qt::QueuedConnection);
    };
    // The hooks assigned below use _journal without testing it, so they are attached only once the
    // recorder exists.
    _journal = std::make_unique<JournalRecorder>(_document->notebook(), std::move(options));
    _journal->before_snapshot = [this] { _document->disk().take_keys_if_known(); };
    _document->disk().on_file_changed = [this] { _journal->file_changed(); };
    _document->on_discard = [this] { _journal->retire(); };
}

void NotebookWindow::_build_search(QWidget* area)
{
    // The library search: under the deck, so that its results and the text
    // they point into are seen together and F4 walks them from the editor.
    SearchPanelHooks hooks;
    hooks.all_folders = [this] { return _sidebar->state().sidebar_cabinets(_document->path()); };
    hooks.folder_in_view = [this] { return _sidebar->state().selected_folders.value(0); };
    // Takes the texts from the live buffers and not from the files, so edits that are not saved
    // yet are found too, in this window and in the others.
    hooks.open_notebooks = [] {
        std::vector<OpenNotebookText> all;
        for (NotebookWindow* window : windows_snapshot()) {
            const Notebook& notebook = window->document().notebook();
            OpenNotebookText open;
            open.path = notebook.path().value_or(QString());
            open.title = open.path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(open.path).fileName();
            // The window's address serves as the identity of an untitled notebook, which has no
            // path to match. hooks.activate only compares this number and never turns it back into
            // a pointer, so a result may outlive its window.
            open.origin = quintptr(window);
            // Shared copies of the texts: nothing is copied now.
            for (int i = 0; i < notebook.size(); ++i)
                open.tabs.emplace_back(notebook.note(i).name, notebook.note(i).session().buffer().to_string());
            all.push_back(std::move(open));
        }
        return all;
    };
    hooks.activate = [this](const ResultPlace& place, const SearchOptions& query) {
        // A notebook open in another window is shown there: that is the
        // text that was searched.
        NotebookWindow* target = this;
        // This window has precedence: a match on itself ends the loop, while a match on another
        // window is noted and the loop goes on. A file open both here and elsewhere is thus shown
        // here. Paths are compared as cleaned text, so /a/./b.vsk and /a/b.vsk count as the same
        // file.
        for (NotebookWindow* window : windows_snapshot()) {
            const std::optional<QString>& path = window->document().path();
            const bool holds = place.path.isEmpty() ? quintptr(window) == place.origin
                                                    : path && QDir::cleanPath(*path) == QDir::cleanPath(place.path);
            if (holds) {
                target = window;
                if (window == this)
                    break;
            }
        }
        // Without a match, target is still this window, so for an untitled result only the origin
        // tells whether its notebook was really found. A result with a path that no window holds
        // goes on with this window.
        if (place.path.isEmpty() && quintptr(target) != place.origin)
            return QStringLiteral("That notebook is no longer open");
        if (target != this) {
            target->raise();
            target->activateWindow();
        }
        return show_search_result(target->document(), target->deck(), *target, place, query);
    };
    hooks.closed = [this] {
        if (TabPage* page = current_page())
            page->focus_editor();
    };
    // _build_document put the deck straight into this layout. The splitter now takes that place
    // and receives the deck as its upper part, so the deck and the panel can share the height.
    auto* layout = static_cast<QVBoxLayout*>(area->layout());
    auto* split = new QSplitter(Qt::Vertical, area);
    split->setChildrenCollapsible(false);
    // The layout hands back the item that held the deck; it is ours to delete.
    delete layout->replaceWidget(nb, split);
    split->addWidget(nb);
    _search_panel = new LibrarySearchPanel(split, _theme, std::move(hooks));
    split->addWidget(_search_panel);
    // Added height is shared 3 to 2, the proportion that _open_search also sets.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
}

void NotebookWindow::_open_search()
{
    // The sizes are set only when the panel is hidden, so a division the user has dragged is kept
    // while the panel stays open.
    if (!_search_panel->isVisible()) {
        // The editor keeps the larger part.
        auto* split = static_cast<QSplitter*>(_search_panel->parentWidget());
        const int height = split->height();
        // The second size is what remains and not height * 2 / 5, so rounding loses no pixel: a
        // height of 501 gives 300 and 201, where two separate divisions would give 300 and 200.
        split->setSizes({height * 3 / 5, height - height * 3 / 5});
    }
    _search_panel->open_panel();
}

void NotebookWindow::_build_updates()
{
    UpdateHooks hooks;
    // Asking and closing are separate hooks. This one stops at the first refusal and has closed
    // nothing by then; the other closes without asking, so it relies on this one having returned
    // true.
    hooks.confirm_all_windows = [] {
        for (NotebookWindow* window : windows_snapshot())
            if (!window->confirm_discard())
                return false;
        return true;
    };
    hooks.close_all_windows = [this] { _close_all_for_installer(); };
    // The prompter is handed over as a function because set_prompter may replace the object; a
    // reference taken now would then point to a deleted one.
    _updates = std::make_unique<UpdateController>(
        this, _theme, _settings, [this]() -> Prompter& { return *_prompter; }, std::move(hooks));
}

void NotebookWindow::_declare_commands()
{
    // The parts put their commands into the same table as the window's own entries below. An id
    // has to be declared here before _build_menu, _build_toolbar or a context menu can refer to
    // it.
    declare_document_commands(_commands, *_document);
    _import_export->declare_commands(_commands);
    _archives->declare_commands(_commands);
    _tab_commands->declare_commands(_commands);
    _category_commands->declare_commands(_commands);
    _sidebar_commands->declare_commands(_commands);
    _updates->declare_commands(_commands);
    _edit_commands->declare_commands(_commands);
    _view_commands->declare_commands(_commands);
    _spelling->declare_commands(_commands);

    using namespace window_ids;
    const auto C = Qt::ControlModifier;
    auto add = [this](CommandSpec spec) { _commands.add(std::move(spec)); };
    // One entry a command; kept as a table, one or two lines an entry.
    // clang-format off
    add({.id = RECENT, .label = "Open recent"});
    add({.id = CLOSE_WINDOW, .label = "Close window", .run = [this] { on_close_window(); }});
    add({.id = EXIT, .label = "Exit", .mnemonic = u'x', .run = [this] { quit_app(); }});
    add({.id = FIND, .label = "Find / Replace...", .keys = {C | Qt::Key_F}, .tool_text = "Find",
         .hint = "Find and replace", .run = [this] { open_find(); }});
    add({.id = SEARCH_ALL, .label = "Search all notebooks...", .keys = {C | Qt::ShiftModifier | Qt::Key_F},
         .run = [this] { _open_search(); }});
    // The panel is shown before the walk, so F4 also brings back a panel that was closed. The
    // argument is the direction: 1 goes to the next result, -1 to the previous one.
    add({.id = NEXT_RESULT, .label = "Next search result", .keys = {QKeyCombination(Qt::Key_F4)},
         .run = [this] { _search_panel->show(); _search_panel->walk_results(1); }});
    add({.id = PREVIOUS_RESULT, .label = "Previous search result", .keys = {Qt::ShiftModifier | Qt::Key_F4},
         .run = [this] { _search_panel->show(); _search_panel->walk_results(-1); }});
    add({.id = ABOUT, .label = "About " + APP_NAME, .run = [this] { show_about(); }});
    // Qt flips a checkable action before it reports the trigger, so isChecked() here is already
    // the new choice and is passed on as it is, not inverted.
    add({.id = REOPEN_LAST, .label = "Reopen last notebook at start", .checkable = true,
         .run = [this] { set_reopen_last(_commands.action(REOPEN_LAST)->isChecked()); }});
    // Has a key but no label, and is named in none of the menus built below: it is reached by its
    // key.
    add({.id = MENU_BAR, .keys = {Qt::Key_F10}, .run = [this] { _open_menu_bar(); }});
    add({.id = GO_TO, .label = "Go to...", .keys = {C | Qt::Key_P}, .run = [this] { open_go_to(); }});
    add({.id = COMMANDS, .label = "Commands...", .keys = {C | Qt::ShiftModifier | Qt::Key_P},
         .run = [this] { open_commands(); }});
    // clang-format on
}

void NotebookWindow::_build_menu()
{
    using namespace window_ids;
    using namespace edit_ids;
    using namespace view_ids;
    using namespace document_ids;
    using namespace import_export_ids;
    using namespace archive_ids;
    using namespace tab_ids;
    using namespace update_ids;
    const QStringList view = {
        WRAP_WORD,      WRAP_NONE, "-",        LARGER_TEXT, SMALLER_TEXT, "-", cascade(spelling_ids::SPELLING),
        cascade(THEME), "-",       REOPEN_LAST};
    _commands.build_menu_bar(
        menuBar(),
        {
            {"File",
             {NEW_NOTEBOOK, "-", OPEN, cascade(RECENT), "-", SAVE, SAVE_AS, "-", cascade(ARCHIVE), cascade(MARKDOWN),
              IMPORT_TEXT, EXPORT_TAB, "-", CLOSE_WINDOW, EXIT}},
            {"Edit",
             {UNDO, REDO, "-", CUT, COPY, PASTE, "-", SELECT_ALL, FIND, "-", SEARCH_ALL, NEXT_RESULT, PREVIOUS_RESULT}},
            {"Tabs",
             {NEW_TAB, RENAME_TAB, DUPLICATE_TAB, CLOSE_TAB, CLOSE_OTHER_TABS, "-", REOPEN_CLOSED_TAB,
              cascade(RECENTLY_CLOSED), "-", NEXT_TAB, PREVIOUS_TAB, "-", MOVE_TAB_LEFT, MOVE_TAB_RIGHT, "-", GO_TO}},
            {"View", view},
            {"Help", {COMMANDS, "-", CHECK_UPDATES_NOW, AUTO_UPDATE_CHECKS, "-", ABOUT}},
        });
    // The marks are brought in line with the stored settings once the actions exist. A wrap mode
    // other than "none" gets the word wrap mark. Qt's setChecked emits toggled but not triggered,
    // so setting a mark is not the same as the user choosing the entry.
    _commands.action(_view_commands->wrap_mode() == QLatin1String("none") ? WRAP_NONE : WRAP_WORD)->setChecked(true);
    _commands.action(AUTO_UPDATE_CHECKS)->setChecked(_settings.check_for_updates());
    _commands.action(REOPEN_LAST)->setChecked(_settings.reopen_last());
    _view_commands->follow_theme_choice(_commands.submenu(THEME));
    // The two helper menus work on submenus that build_menu_bar has just created, so they cannot
    // be made earlier. remember_recent and take_recent use _recent without a test and depend on
    // this step.
    _recent = std::make_unique<RecentMenu>(_commands.submenu(RECENT), _settings,
                                           [this](const QString& path) { open_notebook(path); });
    _closed_tabs = std::make_unique<ClosedTabsMenu>(_commands.submenu(RECENTLY_CLOSED),
                                                    _commands.action(REOPEN_CLOSED_TAB), _document->notebook().closed(),
                                                    [this](int entry) { _tab_commands->reopen_closed_tab(entry); });
}

void NotebookWindow::_build_toolbar(QWidget* parent)
{
    using namespace document_ids;
    using namespace edit_ids;
    using namespace tab_ids;
    using namespace window_ids;
    QFrame* bar = _commands.build_toolbar(parent, _theme,
                                          {SAVE, OPEN, NEW_TAB, "-", UNDO, REDO, "-", PREVIOUS_TAB, "#position",
                                           NEXT_TAB, "-", FIND, ">", update_ids::UPDATE});
    // Starts hidden. _build_statusbar later hands the button to the update controller, together
    // with the notice in the status bar.
    _commands.button(update_ids::UPDATE)->hide();
    parent->layout()->addWidget(bar);
    parent->layout()->addWidget(_theme.make_rule(Qt::Horizontal, parent));
}

void NotebookWindow::_place_main_area(QWidget* parent, QWidget* main_area, QWidget* area)
{
    auto* row = new QHBoxLayout(main_area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_sidebar->panel());
    row->addWidget(_theme.make_rule(Qt::Vertical, main_area));
    // Only the tab area has a stretch factor, so a wider window gives its extra width to the text
    // and leaves the sidebar as it is.
    row->addWidget(area, 1);
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(main_area, 1);
}

void NotebookWindow::_build_statusbar(QWidget* parent)
{
    auto* layout = static_cast<QVBoxLayout*>(parent->layout());
    layout->addWidget(_theme.make_rule(Qt::Horizontal, parent));
    _status = new StatusBar(parent, _theme);
    _status->on_released = [this] { refresh_status(); };
    layout->addWidget(_status);
    // Needs the toolbar's button, the new status bar and _updates, which is why the controller
    // gets its indicator here and not in _build_updates.
    _updates->attach_indicator(_status->update_notice(), _commands.button(update_ids::UPDATE));
    // refresh_status() goes through _follower without a test, so it can be used only from this
    // point on.
    _follower = std::make_unique<StatusFollower>(*this, *_status, *nb, *_document, _commands);
}

bool NotebookWindow::open_archive(const std::optional<QString>& path)
{
    return _archives->open_archive(path);
}

bool NotebookWindow::is_window_key(const QKeyEvent* event) const
{
    return _commands.is_window_key(event);
}

// ---- pages ---------------------------------------------------------------

QList<TabPage*> NotebookWindow::pages() const
{
    return nb->pages();
}

TabPage* NotebookWindow::current_page() const
{
    return nb->current();
}

// Null when the deck has no current page, so callers have to test the result.
NoteEditor* NotebookWindow::current_text() const
{
    TabPage* page = nb->current();
    return page ? page->text() : nullptr;
}

void NotebookWindow::refresh_status()
{
    _follower->refresh();
}

void NotebookWindow::refresh_sidebar()
{
    _sidebar->refresh_sidebar();
}

void NotebookWindow::notebook_opened(const QString& path)
{
    _sidebar->notebook_opened(path);
}

void NotebookWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Qt sends this event when the window gains activation and also when it loses it;
    // isActiveWindow() keeps the first case. Files may have changed while the user was elsewhere,
    // so this is the moment to compare with the disk again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        _sidebar->_on_window_focus();
        _document->check_disk();
    }
}

// True while the deck or the sidebar has a rename box open. ForwardQueue asks this of every window
// and holds back the files of later launches until none says yes.
bool NotebookWindow::names_in_place() const
{
    return nb->rename_box() || _sidebar_commands->rename_box();
}

void NotebookWindow::show_status_message(const QString& text)
{
    _status->show_message(text);
}

void NotebookWindow::show_all_categories()
{
    _category_commands->set_all_categories(true);
}

void NotebookWindow::_open_menu_bar()
{
    // As in other desktop programs: F10 opens the first menu, the arrows
    // walk the bar, and Escape gives the focus back to where it was.
    const QList<QAction*> menus = menuBar()->actions();
    if (!menus.isEmpty())
        menuBar()->setActiveAction(menus.constFirst());
}

void NotebookWindow::_on_tab_changed()
{
    // The deck is wired to this method before _build_journal has made the recorder, hence the test
    // of _journal. The status is refreshed even without a page, so that it does not go on
    // describing the tab that was left.
    if (TabPage* page = current_page()) {
        page->focus_editor();
        if (_journal)
            _journal->set_current(&page->note());
    }
    refresh_status();
}

void NotebookWindow::restore_journal(const RestoredJournal& journal, bool keep_path, platform::FileDescriptor source,
                                     const QString& source_path, std::optional<DiskVersion> file)
{
    // Replaces the whole content with what the journal holds. The order matters: notes and closed
    // tabs come first, then the selection and the path, then the dirty marks, which the earlier
    // steps would disturb, and last the link to the journal and to the file.
    Notebook& notebook = _document->notebook();
    notebook.clear_notes();
    notebook.reset_untitled_counter();
    notebook.categories().categories = journal.categories;
    TabPage* current = nullptr;
    for (const std::unique_ptr<RestoredNote>& restored : journal.notes) {
        Note& note = notebook.insert_note(
            std::nullopt, std::make_unique<Note>(restored->name, restored->text.to_string(), restored->category));
        // insert_note without an index appends, so the page of the note just inserted is the last
        // one.
        TabPage* page = nb->pages().constLast();
        // The page reveals the caret once its editor is built.
        const qsizetype position = std::clamp<qsizetype>(restored->position, 0, note.session().buffer().size());
        // The position is limited to the text: a recorded 120 in a text of 100 characters is 100
        // by now. The page is given a plain caret, read while both ends are equal; after that the
        // session gets the recorded anchor and position, and so the selection.
        note.session().set_caret(position, position);
        page->set_cursor(note.cursor());
        note.session().set_caret(restored->anchor, restored->position);
        if (restored->id == journal.current)
            current = page;
    }
    // The tabs closed before the crash come back with Ctrl+Shift+T, without
    // their undo history.
    for (const RestoredClosed& closed : journal.closed) {
        const RestoredNote& restored = *closed.note;
        auto note = std::make_unique<Note>(restored.name, restored.text.to_string(), restored.category);
        note->session().set_caret(restored.anchor, restored.position);
        notebook.closed().push(std::move(note), closed.index);
    }
    // A journal without notes still has to leave one page, because constFirst() below must not be
    // called on an empty list.
    if (nb->pages().isEmpty())
        _sync->add_note(std::nullopt);
    // When the recorded current id matches none of the restored notes, current is still null and
    // the first tab is selected.
    nb->select(current ? current : nb->pages().constFirst());
    notebook.set_path(keep_path ? journal.path : std::nullopt);
    show_all_categories();
    // Wipes the marks left by the inserts above, so the flags set next come from the journal
    // alone. If no note turns out dirty, mark_structural below still leaves the restored notebook
    // unsaved.
    _document->clear_dirty();
    // The notes were appended in journal order, so index i means the same note in both lists. The
    // size test covers the note added for an empty journal: the notebook then has one note and
    // journal.notes has none.
    for (int i = 0; i < notebook.size(); ++i)
        if (journal.notes.size() > std::size_t(i) && journal.notes[std::size_t(i)]->dirty)
            notebook.note(i).set_dirty(true);
    // A notebook that lost its file is unsaved as a whole.
    if (journal.structure_dirty || !notebook.is_dirty() || (journal.path && !keep_path))
        notebook.mark_structural();
    // The open descriptor is moved into the recorder, so source must not be used after this line.
    // A new journal is started only when adopting the old one did not leave the recorder active.
    _journal->adopt(std::move(source), source_path);
    if (!_journal->active())
        _journal->start();
    if (keep_path && journal.path) {
        // The file as it is now is what a save must not write over unseen.
        _document->disk().restored(*journal.path, std::move(file));
        notebook_opened(*journal.path);
    }
    refresh_status();
}

// ---- closing -------------------------------------------------------------

void NotebookWindow::closeEvent(QCloseEvent* event)
{
    // Ignored in every case, so Qt does not hide the window by itself: the user may refuse in
    // on_close_window, and if not, _close_and_destroy does the hiding.
    event->ignore();
    if (_document->is_reading() || _archives->busy() || _import_export->busy()) {
        // The open, the import or the archive work runs an event loop of its
        // own further up the stack: stop it, and close once it has unwound.
        _document->cancel_open();
        _archives->cancel();
        _import_export->cancel();
        // Sends a new close request after 50 ms. If the work has still not unwound, this branch
        // runs again and sets another timer; once it has, the request reaches on_close_window. The
        // timer ends with the window, its context object.
        QTimer::singleShot(50, this, [this] { close(); });
        return;
    }
    on_close_window();
}

void NotebookWindow::_close_and_destroy()
{
    // Unregistering comes first, so windows_snapshot() leaves this window out at once although the
    // object lives until the event loop handles deleteLater. That delay also lets the window's own
    // methods call this and return normally.
    unregister_window(this);
    hide();
    deleteLater();
}

void NotebookWindow::on_close_window()
{
    // A refusal leaves everything as it was. With two windows open, closing the first records
    // nothing for the next start and closing the second records that one alone, whereas Exit
    // records both.
    if (!confirm_discard())
        return;
    _persist_settings();
    // The last window closing is a clean exit.
    if (windows_snapshot() == QList<NotebookWindow*> {this})
        remember_last_windows({this}, _settings);
    _close_and_destroy();
    // The window has just been unregistered, so an empty list means it was the last. Deleting the
    // hidden root then ends the program.
    if (windows_snapshot().isEmpty() && _root)
        _root->deleteLater();
}

void NotebookWindow::quit_app()
{
    // Asks for all windows before closing one, so a refusal at the third leaves the first two open
    // as well. The list is taken once, because closing removes windows from the registry, and it
    // is recorded while they still have their documents.
    const QList<NotebookWindow*> all = windows_snapshot();
    for (NotebookWindow* window : all)
        if (!window->confirm_discard())
            return;
    remember_last_windows(all, _settings);
    for (NotebookWindow* window : all)
        window->_close_and_destroy();
    if (_root)
        _root->deleteLater();
}

void NotebookWindow::_close_all_for_installer()
{
    // Asks nothing and does not record the windows for the next start; the questions belong to the
    // confirm_all_windows hook.
    for (NotebookWindow* window : windows_snapshot())
        window->_close_and_destroy();
    if (_root)
        _root->deleteLater();
}

void NotebookWindow::_persist_settings()
{
    _view_commands->persist();
}

// ---- services -----------------------------------------------------------

void NotebookWindow::remember_recent(const QString& file)
{
    // Only this window works out the new list. The others adopt the finished result and do not add
    // the file themselves, so the menus agree in content and order.
    const QStringList list = _recent->remember(file);
    for (NotebookWindow* window : windows_snapshot())
        if (window != this)
            window->take_recent(list);
}

void NotebookWindow::take_recent(const QStringList& list)
{
    _recent->adopt(list);
}

void NotebookWindow::set_reopen_last(bool on)
{
    _settings.set_reopen_last(on);
    // Each window writes its whole copy: the others take the choice too, so
    // that none writes the old one back.
    for (NotebookWindow* window : windows_snapshot()) {
        if (window != this)
            window->_settings.adopt_reopen_last(on);
        // The mark is set in this window as well, for a call that did not come from its own menu
        // entry.
        window->_commands.action(window_ids::REOPEN_LAST)->setChecked(on);
    }
}

void NotebookWindow::open_find()
{
    // The dialog is built on first use and brought up again afterwards, so a second Ctrl+F does
    // not open another one.
    if (_find_dialog) {
        _find_dialog->show();
        _find_dialog->bring_up();
        return;
    }
    _find_dialog = new FindDialog(this, *nb, *_sync, *this, prompter(), _find_options);
}

void NotebookWindow::open_go_to()
{
    // A new source is made for each opening and handed over to the switcher, so no list from an
    // earlier opening is carried along.
    _switcher->open(std::make_unique<GoToSource>(*nb, *_sync, *_category_commands, *_document, _settings));
}

void NotebookWindow::open_commands()
{
    _switcher->open(std::make_unique<CommandSource>(_commands, window_ids::COMMANDS));
}

void NotebookWindow::show_about()
{
    QString version_line = APP_NAME + u' ' + APP_VERSION;
    if (const auto pending = _updates->pending_version())
        version_line += QStringLiteral("  •  %1 is available").arg(*pending);
    // The call to arg() binds to the middle literal alone, since a member call comes before +. A
    // percent sign in the version line is therefore not taken for a placeholder.
    const QString text = version_line + QStringLiteral("\n\n") +
        QStringLiteral("A notepad with tabs, sorted into folders and categories. Every\n"
                       "notebook lives in one %1 file that keeps each tab's name,\n"
                       "text, cursor and category, and saves as Markdown when you ask.")
            .arg(NOTEBOOK_EXT) +
        QStringLiteral("\n\nRight-click a tab to rename it, drag tabs to reorder them, and\n"
                       "press Ctrl+T for a new note.");
    _prompter->info(this, APP_NAME, text);
}

}  // namespace voskel
