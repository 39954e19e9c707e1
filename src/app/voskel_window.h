#pragma once
// A notebook window. It owns, for its whole life, its tab deck and the pages
// in it, the notebook's path and dirty state, its category model and its own
// copy of the settings; it wires the menus, toolbar and keys to its commands.

#include "app/prompter.h"
#include "app/window_menus.h"
#include "categories/category_model.h"
#include "core/notebook_format.h"
#include "core/settings.h"
#include "tabs/tab_host.h"
#include "tabs/tab_page.h"

#include <QFont>
#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace voskel {

class CategoryCommands;
class NoteEditor;
class TabCommands;
class TabDeck;
class Theme;

class Voskel : public QMainWindow, public PageHost, public TabHost {
public:
    // Builds the window under `root` and opens `path` when it names a file.
    explicit Voskel(QWidget* root, const std::optional<QString>& path = std::nullopt);
    ~Voskel() override;

    // Replaces the dialogs (tests script them).
    void set_prompter(std::unique_ptr<Prompter> prompter) { _prompter = std::move(prompter); }
    Prompter& prompter() override { return *_prompter; }
    QWidget* host_widget() override { return this; }

    QWidget* root;
    const Theme& theme;
    Settings settings;
    std::optional<QString> path;
    CategoryModel categories;
    bool structural_dirty = false;
    int untitled_counter = 0;
    TabDeck* nb;
    QString wrap_mode;
    QString font_family;
    int font_size;
    QFont editor_font;
    QStringList recent;

    QLabel* status_left = nullptr;
    QLabel* status_right = nullptr;
    QLabel* status_update = nullptr;
    QLabel* tab_pos = nullptr;
    QPushButton* undo_button = nullptr;
    QPushButton* redo_button = nullptr;

    // Pages and the document.
    QList<TabPage*> pages() const;
    TabPage* current_page() const;
    NoteEditor* current_text() const;
    QString next_untitled_name();
    TabPage* add_page(const std::optional<QString>& name = std::nullopt, const QString& content = QString(),
                      bool select = true, std::optional<int> position = std::nullopt,
                      const std::optional<QString>& category = std::nullopt) override;
    void mark_dirty(bool structural = false) override;
    bool is_dirty() const;
    void clear_dirty();
    void update_title();
    void update_status() override;
    bool save_before_switch();
    bool confirm_discard();
    void new_notebook();
    void open_notebook(const std::optional<QString>& path = std::nullopt);
    bool save();
    bool save_as();

    bool _write(const QString& target);
    bool _atomic_write(const QString& target, const QString& text);
    bool _atomic_write(const QString& target, const QByteArray& data);

    // Closing and quitting.
    void on_close_window();
    void quit_app();
    void _persist_settings();

    // Menus, toolbar and keys.
    void undo();
    void redo();
    void refresh_undo_buttons();
    void _select_all();
    void apply_wrap(const QString& mode);
    void bump_font(int step);
    void remember_recent(const QString& path);
    void refresh_recent_menu();
    void show_about();
    void _route_clipboard(const QString& action);
    void _edit_event(const QString& action);
    bool is_window_key(const QKeyEvent* event) const override;

    // The tab strip's side; the commands live in TabCommands.
    void _on_tab_changed();
    void refresh_tab_label(TabPage* page) override;
    void new_tab();
    void rename_tab();
    bool apply_tab_rename(TabPage* page, const QString& name);
    void duplicate_tab();
    void close_tab(std::optional<int> position = std::nullopt);
    void close_other_tabs();
    void move_tab(int delta);
    void cycle_tab(int delta);
    QString _unique_name(const QString& base) const;
    void _popup_tab_menu(TabPage* page, int x, int y);
    TabCommands& tab_commands() { return *_tab_commands; }

    // Categories and the filter; the commands live in CategoryCommands.
    std::optional<QString> new_category();
    void _delete_category(const QString& name);
    bool rename_category(const QString& old_name, const QString& new_name);
    bool set_category_color(const QString& name, const QString& colour);
    void set_all_categories(bool on);
    void apply_category_filter();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_menu();
    void _build_toolbar(QWidget* parent);
    void _build_notebook(QWidget* parent);
    void _build_statusbar(QWidget* parent);
    void _bind_keys();
    void _save_settings();
    void _remove_all_pages();
    QString _dialog_folder() const;
    void _close_and_destroy();

    std::unique_ptr<Prompter> _prompter;
    std::unique_ptr<CategoryCommands> _category_commands;
    std::unique_ptr<TabCommands> _tab_commands;
    MenuParts _menu;
    std::vector<KeyBinding> _keys;
};

}  // namespace voskel
