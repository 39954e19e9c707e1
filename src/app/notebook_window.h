#pragma once
// A notebook window. It places and wires its components and owns them for
// its whole life: the deck with its pages and the sync that keeps them with
// the notebook, the notebook document, the tab, edit, view and category
// commands, the settings copy, the command table, the recent menu and the
// status bar with what follows the current note into it.

#include "commands/command_table.h"
#include "core/window_settings.h"
#include "dialogs/window_services.h"
#include "document/notebook_document.h"
#include "find/find_dialog.h"
#include "platform/posix_file.h"
#include "tabs/tab_page.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace voskel {

class ArchiveCommands;
class CategoryCommands;
class CategoryModel;
class ClosedTabsMenu;
class DeckSync;
class EditCommands;
class ViewCommands;
class ImportExport;
class JournalRecorder;
struct RestoredJournal;
class NoteEditor;
class Prompter;
class RecentMenu;
class LibrarySearchPanel;
class Sidebar;
class SidebarCommands;
class SidebarMenus;
class SpellingCommands;
class StatusBar;
class StatusFollower;
class SwitcherBox;
class TabCommands;
class TabDeck;
class Theme;
class UpdateController;

// The ids of the window's own commands.
namespace window_ids {
inline constexpr char RECENT[] = "recent";  // the cascade the window fills from its recent list
inline constexpr char CLOSE_WINDOW[] = "close_window";
inline constexpr char EXIT[] = "exit";
inline constexpr char FIND[] = "find";
inline constexpr char SEARCH_ALL[] = "search_all";
inline constexpr char NEXT_RESULT[] = "next_result";
inline constexpr char PREVIOUS_RESULT[] = "previous_result";
inline constexpr char ABOUT[] = "about";
inline constexpr char REOPEN_LAST[] = "reopen_last";
inline constexpr char MENU_BAR[] = "menu_bar";  // F10: into the menu bar, no entry of its own
inline constexpr char GO_TO[] = "go_to";
inline constexpr char COMMANDS[] = "commands";
}  // namespace window_ids

class NotebookWindow : public QMainWindow, public WindowServices {
    friend struct NotebookWindowProbe;

public:
    // Builds the window under `root` and opens `path` when it names a file.
    explicit NotebookWindow(QWidget* root, const std::optional<QString>& path = std::nullopt);
    ~NotebookWindow() override;

    // Replaces the dialogs (tests script them).
    void set_prompter(std::unique_ptr<Prompter> prompter);
    Prompter& prompter() override { return *_prompter; }
    QWidget* host_widget() override { return this; }

    // The components.
    TabDeck& deck() const { return *nb; }
    DeckSync& deck_sync() const { return *_sync; }
    NotebookDocument& document() { return *_document; }
    CategoryModel& categories() { return _document->categories(); }
    TabCommands& tab_commands() { return *_tab_commands; }
    EditCommands& edit_commands() { return *_edit_commands; }
    ViewCommands& view_commands() { return *_view_commands; }
    SpellingCommands& spelling_commands() { return *_spelling; }
    ImportExport& import_export() { return *_import_export; }
    CategoryCommands& category_commands() { return *_category_commands; }
    WindowSettings& settings() { return _settings; }
    const CommandTable& commands() const { return _commands; }
    StatusBar& status_bar() const { return *_status; }
    Sidebar& sidebar() const { return *_sidebar; }
    SidebarCommands& sidebar_commands() const { return *_sidebar_commands; }
    SidebarMenus& sidebar_menus() const { return *_sidebar_menus; }
    UpdateController& updates() const { return *_updates; }
    ArchiveCommands& archive_commands() { return *_archives; }
    JournalRecorder& journal() const { return *_journal; }
    LibrarySearchPanel& search_panel() const { return *_search_panel; }

    QStringList recent() const { return _settings.recent(); }

    // Pages.
    QList<TabPage*> pages() const;
    TabPage* current_page() const;
    NoteEditor* current_text() const;

    // The window's services to its components.
    void refresh_status() override;
    bool is_window_key(const QKeyEvent* event) const override;
    void remember_recent(const QString& path) override;
    void show_all_categories() override;
    void refresh_sidebar() override;
    void notebook_opened(const QString& path) override;

    // The document's commands, by the names the rest of the program uses.
    bool is_dirty() const { return _document->is_dirty(); }
    bool confirm_discard() { return _document->confirm_discard(); }
    void open_notebook(const std::optional<QString>& path = std::nullopt) { _document->open_notebook(path); }
    bool open_archive(const std::optional<QString>& path = std::nullopt);

    // Closing and quitting.
    void on_close_window();
    void quit_app();

    // Edit and view commands.
    void show_about();
    // Shows the find dialog: the open one raised with its texts as they
    // were, else a fresh one.
    void open_find();
    FindDialog* find_dialog() const { return _find_dialog; }
    // The box that finds a tab or notebook to go to, or a command to run.
    void open_go_to();
    void open_commands();
    SwitcherBox* switcher() const { return _switcher; }
    // Another window of this process wrote a new recent list.
    void take_recent(const QStringList& recent);
    // "Reopen last notebook at start", for every window of the process.
    void set_reopen_last(bool on);
    // A tab, folder, notebook or category is being renamed in place.
    bool names_in_place() const;
    // A command's outcome on the status bar, kept there until the user next
    // types or clicks in an editor of this window.
    void show_status_message(const QString& text) override;

    // Brings back the unsaved work of a journal: its notes, texts, carets,
    // current tab and unsaved marks, the notebook's path when `keep_path`
    // (else untitled). `source` (the journal's file, locked) is removed once
    // this window's own journal of the restored state is on the disk.
    // `file` is the notebook's file as read for the journal, when it was.
    void restore_journal(const RestoredJournal& journal, bool keep_path, platform::FileDescriptor source,
                         const QString& source_path, std::optional<DiskVersion> file = std::nullopt);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The parts, in the order the constructor builds them.
    void _build_document(QWidget* area);
    void _build_sidebar(QWidget* main_area);
    void _build_updates();
    void _build_journal();
    void _build_search(QWidget* area);
    void _open_search();
    void _declare_commands();
    void _build_menu();
    void _build_toolbar(QWidget* parent);
    void _place_main_area(QWidget* parent, QWidget* main_area, QWidget* area);
    void _build_statusbar(QWidget* parent);
    void _on_tab_changed();
    void _open_menu_bar();
    void _close_and_destroy();
    void _persist_settings();
    // The installer has started: every window goes without a question and
    // without writing its settings again, and the program ends.
    void _close_all_for_installer();

    QWidget* _root;
    const Theme& _theme;
    WindowSettings _settings;
    std::unique_ptr<Prompter> _prompter;

    CommandTable _commands;
    TabDeck* nb = nullptr;
    StatusBar* _status = nullptr;
    std::unique_ptr<NotebookDocument> _document;
    // After the document: it listens to the notebook.
    std::unique_ptr<DeckSync> _sync;
    std::unique_ptr<CategoryCommands> _category_commands;
    std::unique_ptr<TabCommands> _tab_commands;
    std::unique_ptr<EditCommands> _edit_commands;
    std::unique_ptr<ViewCommands> _view_commands;
    std::unique_ptr<SpellingCommands> _spelling;
    std::unique_ptr<ImportExport> _import_export;
    std::unique_ptr<Sidebar> _sidebar;
    std::unique_ptr<SidebarCommands> _sidebar_commands;
    std::unique_ptr<SidebarMenus> _sidebar_menus;
    std::unique_ptr<UpdateController> _updates;
    std::unique_ptr<ArchiveCommands> _archives;
    std::unique_ptr<RecentMenu> _recent;
    // After the document: it listens to the notebook's closed notes.
    std::unique_ptr<ClosedTabsMenu> _closed_tabs;
    // After the document: it listens to the notebook.
    std::unique_ptr<StatusFollower> _follower;
    // After the document: it listens to the notebook.
    std::unique_ptr<JournalRecorder> _journal;
    bool _journal_failure_shown = false;
    // Destroyed when closed; a child window, so it goes with this one too.
    QPointer<FindDialog> _find_dialog;
    FindOptionsMemory _find_options;
    SwitcherBox* _switcher = nullptr;
    // Under the deck, hidden until asked for; a child widget.
    LibrarySearchPanel* _search_panel = nullptr;
};

}  // namespace voskel
