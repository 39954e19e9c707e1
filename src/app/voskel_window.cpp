/*
 * Runs one notebook window: builds its widgets, turns menu, key and tab-strip events into
 * commands, and loads and saves the notebook. Input arrives through lambdas that capture the
 * window; tab and category work passes on to TabCommands and CategoryCommands, which share its
 * deck and category model. A change is recorded as a structural flag or on its page, and is_dirty
 * joins the two for the title and the save prompts. Opening settles unsaved work before it
 * replaces the pages, and saving ends in _write, which takes the new path and clears the marks
 * only on success.
 */
#include "app/voskel_window.h"

#include "app/app_root.h"
#include "app/window_registry.h"
#include "categories/category_commands.h"
#include "core/atomic_file.h"
#include "core/constants.h"
#include "core/markdown.h"
#include "core/recent.h"
#include "core/text.h"
#include "platform/platform.h"
#include "tabs/note_editor.h"
#include "tabs/tab_commands.h"
#include "tabs/tab_deck.h"
#include "theme/theme.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace voskel {

// The order matters: settings are loaded before the builders that read the wrap mode, font and
// recent list, and all the builders run before the first page is added, since adding and showing a
// page uses the deck, the labels and the buttons.
Voskel::Voskel(QWidget* root_widget, const std::optional<QString>& initial_path)
    : QMainWindow(root_widget, Qt::Window), root(root_widget), theme(Theme::ensure()),
      _prompter(std::make_unique<QtPrompter>())
{
    // Closing must not delete the window by itself; _close_and_destroy does that with deleteLater
    // once the user has agreed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(APP_NAME);
    resize(1000, 700);
    setMinimumSize(560, 340);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, palette_color("window"));
    setPalette(pal);

    settings = load_settings();
    wrap_mode = setting::wrap(settings);
    font_family = setting::font_family(settings);
    font_size = setting::font_size(settings);
    editor_font = hinted_font(font_family, font_size, QFont::TypeWriter);
    recent = setting::text_list(settings, setting::RECENT);

    // The builders append to this column through parent->layout(), so the order of their calls is
    // the order on screen: toolbar, notebook, status bar.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    _build_menu();
    _build_toolbar(central);
    _build_notebook(central);
    _build_statusbar(central);
    _bind_keys();

    register_window(this);

    if (initial_path && QFileInfo(*initial_path).isFile()) {
        // The blank page goes in first, so a file that cannot be read still leaves a window with a
        // tab. A successful open removes it again.
        add_page(std::nullopt, QString(), true);
        open_notebook(*initial_path);
    } else {
        add_page(std::nullopt, QString(), true);
        set_all_categories(true);
        clear_dirty();
    }
    update_status();
}

Voskel::~Voskel()
{
    // Once out of the registry, the window is no longer reached by another window's
    // remember_recent while it is being taken apart.
    unregister_window(this);
    // Pages go first, while the window they report to is still whole.
    _remove_all_pages();
}

// ---- building ------------------------------------------------------------

void Voskel::_build_menu()
{
    MenuCommands c;
    c.new_notebook = [this] { new_notebook(); };
    c.open_notebook = [this] { open_notebook(); };
    c.save = [this] { save(); };
    c.save_as = [this] { save_as(); };
    c.close_window = [this] { on_close_window(); };
    c.exit = [this] { quit_app(); };
    c.undo = [this] { _edit_event(QStringLiteral("undo")); };
    c.redo = [this] { _edit_event(QStringLiteral("redo")); };
    c.cut = [this] { _edit_event(QStringLiteral("cut")); };
    c.copy = [this] { _edit_event(QStringLiteral("copy")); };
    c.paste = [this] { _edit_event(QStringLiteral("paste")); };
    c.select_all = [this] { _select_all(); };
    c.new_tab = [this] { new_tab(); };
    c.rename_tab = [this] { rename_tab(); };
    c.duplicate_tab = [this] { duplicate_tab(); };
    c.close_tab = [this] { close_tab(); };
    c.close_other_tabs = [this] { close_other_tabs(); };
    c.next_tab = [this] { cycle_tab(+1); };
    c.previous_tab = [this] { cycle_tab(-1); };
    c.move_tab_left = [this] { move_tab(-1); };
    c.move_tab_right = [this] { move_tab(+1); };
    c.apply_wrap = [this](const QString& mode) { apply_wrap(mode); };
    c.bump_font = [this](int step) { bump_font(step); };
    c.show_about = [this] { show_about(); };
    // The wrap item checked below comes from the loaded settings, and the recent menu is filled
    // from the loaded list, so neither waits for a first command.
    _menu = build_menu_bar(menuBar(), c);
    (wrap_mode == QLatin1String("none") ? _menu.wrap_none : _menu.wrap_word)->setChecked(true);
    refresh_recent_menu();
}

void Voskel::_build_toolbar(QWidget* parent)
{
    ToolbarCommands c;
    c.save = [this] { save(); };
    c.open_notebook = [this] { open_notebook(); };
    c.new_tab = [this] { new_tab(); };
    c.undo = [this] { undo(); };
    c.redo = [this] { redo(); };
    c.previous_tab = [this] { cycle_tab(-1); };
    c.next_tab = [this] { cycle_tab(+1); };
    ToolbarParts parts = build_toolbar(parent, theme, c);
    // The toolbar's buttons and position label are kept as members because update_status and
    // refresh_undo_buttons write to them later.
    undo_button = parts.undo_button;
    redo_button = parts.redo_button;
    tab_pos = parts.tab_pos;
    parent->layout()->addWidget(parts.frame);
    parent->layout()->addWidget(theme.make_rule(Qt::Horizontal, parent));
}

void Voskel::_build_notebook(QWidget* parent)
{
    auto* area = new QWidget(parent);
    auto* margins = new QVBoxLayout(area);
    margins->setContentsMargins(8, 8, 8, 0);
    TabDeck::Callbacks cb;
    cb.on_select = [this](TabPage*) { _on_tab_changed(); };
    // The deck reports a page but close_tab takes a position, so the page is turned into its index
    // at the moment of the click.
    cb.on_close = [this](TabPage* page) { close_tab(nb->index(page)); };
    cb.on_context = [this](TabPage* page, int x, int y) { _popup_tab_menu(page, x, y); };
    cb.on_reorder = [this] {
        // The order of the tabs is part of the saved notebook, but no page's text has changed, so
        // only the structural flag can record it.
        mark_dirty(true);
        update_status();
    };
    nb = new TabDeck(area, theme, std::move(cb));
    nb->on_rename_commit = [this](TabPage* page, const QString& name) { apply_tab_rename(page, name); };
    nb->category_colour = [this](TabPage* page) { return categories.colour_of(page); };
    categories.on_structure_changed = [this] { mark_dirty(true); };
    // The command objects hold references: CategoryCommands needs the deck to exist, and
    // TabCommands needs CategoryCommands, so the three are made in this order.
    _category_commands = std::make_unique<CategoryCommands>(categories, *nb, *this);
    _tab_commands = std::make_unique<TabCommands>(*nb, categories, *_category_commands, *this, theme);
    margins->addWidget(nb);
    // The stretch of 1 gives the notebook the height left over by the toolbar and the status bar,
    // which have none.
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(area, 1);
}

void Voskel::_build_statusbar(QWidget* parent)
{
    auto* layout = static_cast<QVBoxLayout*>(parent->layout());
    layout->addWidget(theme.make_rule(Qt::Horizontal, parent));
    auto* bar = new QFrame(parent);
    theme.style_frame(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(0);
    status_left = new QLabel(bar);
    status_right = new QLabel(bar);
    status_update = new QLabel(bar);
    for (QLabel* label : {status_left, status_right, status_update})
        theme.style_muted(label);
    status_update->setCursor(Qt::ArrowCursor);
    row->addWidget(status_left);
    // The stretch pushes the two labels after it to the right edge and takes up any change in the
    // width of the left text.
    row->addStretch(1);
    row->addWidget(status_right);
    row->addSpacing(12);
    row->addWidget(status_update);
    layout->addWidget(bar);
}

// Fills _keys, which serves twice: here for the shortcuts and in is_window_key for the lookup. A
// key added to the table therefore reaches both.
void Voskel::_bind_keys()
{
    auto cmd = [](auto f) { return Command(f); };
    const auto C = Qt::ControlModifier;
    const auto S = Qt::ShiftModifier;
    // A binding may list several keys for one command, such as Ctrl with plus or with equals for a
    // larger font. The trailing true sets text_fields_keep on copy, cut and paste.
    _keys = {
        {{C | Qt::Key_N}, cmd([this] { new_notebook(); })},
        {{C | Qt::Key_O}, cmd([this] { open_notebook(); })},
        {{C | Qt::Key_S}, cmd([this] { save(); })},
        {{C | S | Qt::Key_S}, cmd([this] { save_as(); })},
        {{C | Qt::Key_T}, cmd([this] { new_tab(); })},
        {{C | Qt::Key_W}, cmd([this] { close_tab(); })},
        {{Qt::Key_F2}, cmd([this] { rename_tab(); })},
        {{C | Qt::Key_Tab, C | Qt::Key_PageDown}, cmd([this] { cycle_tab(+1); })},
        {{C | S | Qt::Key_Tab, C | Qt::Key_PageUp}, cmd([this] { cycle_tab(-1); })},
        {{C | S | Qt::Key_Left}, cmd([this] { move_tab(-1); })},
        {{C | S | Qt::Key_Right}, cmd([this] { move_tab(+1); })},
        {{C | Qt::Key_Y}, cmd([this] { _edit_event(QStringLiteral("redo")); })},
        {{C | Qt::Key_Plus, C | Qt::Key_Equal}, cmd([this] { bump_font(+1); })},
        {{C | Qt::Key_Minus}, cmd([this] { bump_font(-1); })},
        {{C | Qt::Key_C}, cmd([this] { _route_clipboard(QStringLiteral("copy")); }), true},
        {{C | Qt::Key_X}, cmd([this] { _route_clipboard(QStringLiteral("cut")); }), true},
        {{C | Qt::Key_V}, cmd([this] { _route_clipboard(QStringLiteral("paste")); }), true},
    };
    for (const KeyBinding& binding : _keys)
        for (const QKeyCombination& key : binding.keys) {
            auto* shortcut = new QShortcut(QKeySequence(key), this);
            shortcut->setContext(Qt::WindowShortcut);
            // The lambda holds its own copy of the command, so the shortcut does not depend on
            // where the entries of _keys lie in memory.
            const Command command = binding.command;
            connect(shortcut, &QShortcut::activated, this, [command] { command(); });
        }
}

// Tells whether the window claims a key press. Copy, cut and paste are in the table but give false
// here, because a text field handles those itself.
bool Voskel::is_window_key(const QKeyEvent* event) const
{
    const QKeyCombination key = normalized_key(event->key(), event->modifiers());
    for (const KeyBinding& binding : _keys)
        if (!binding.text_fields_keep && binding.keys.contains(key))
            return true;
    return false;
}

// ---- pages and the document ----------------------------------------------

QList<TabPage*> Voskel::pages() const
{
    return nb->pages();
}

TabPage* Voskel::current_page() const
{
    return nb->current();
}

NoteEditor* Voskel::current_text() const
{
    TabPage* page = nb->current();
    return page ? page->text() : nullptr;
}

// Picks a free name by counting up from the larger of the last number used and the number of
// distinct names. With the tabs Note1, Ideas and Note4 and a counter of 0, it starts at 3, finds
// Note4 taken and returns Note5. The counter is kept, so later calls go on from there.
QString Voskel::next_untitled_name()
{
    QSet<QString> names;
    for (TabPage* page : pages())
        names.insert(page->name);
    untitled_counter = std::max(untitled_counter, int(names.size()));
    for (;;) {
        ++untitled_counter;
        const QString candidate = QStringLiteral("Note%1").arg(untitled_counter);
        if (!names.contains(candidate))
            return candidate;
    }
}

TabPage* Voskel::add_page(const std::optional<QString>& name, const QString& content, bool select,
                          std::optional<int> position, const std::optional<QString>& category)
{
    auto* page = new TabPage(nb->body(), this, name ? *name : next_untitled_name(), content, wrap_mode, editor_font,
                             category);
    nb->insert(position, page);
    // The first page added to a deck with no current page is selected even when the caller passed
    // false, so a filled deck has something to show.
    if (select || !nb->current()) {
        nb->select(page);
        page->focus_editor();
    }
    return page;
}

// Without the structural flag this records nothing itself: the page carries its own dirty mark,
// and the call only brings the buttons and the title up to date.
void Voskel::mark_dirty(bool structural)
{
    if (structural)
        structural_dirty = true;
    refresh_undo_buttons();
    update_title();
}

bool Voskel::is_dirty() const
{
    if (structural_dirty)
        return true;
    const QList<TabPage*> all = pages();
    return std::any_of(all.begin(), all.end(), [](const TabPage* p) { return p->dirty; });
}

// Resets all the places a change is recorded: the structural flag, each page's mark and the page's
// own modified state. The title comes last because it asks is_dirty.
void Voskel::clear_dirty()
{
    structural_dirty = false;
    for (TabPage* page : pages()) {
        page->dirty = false;
        page->clear_modified();
        refresh_tab_label(page);
    }
    update_title();
}

void Voskel::update_title()
{
    const QString title = (is_dirty() ? QStringLiteral("*") : QString()) +
                          (path ? file_name(*path) : QStringLiteral("Untitled")) + QStringLiteral(" - ") + APP_NAME;
    // An unchanged title is not set again, as this runs with each status update.
    if (windowTitle() != title)
        setWindowTitle(title);
}

void Voskel::update_status()
{
    const int count = int(pages().size());
    // Gives "1 tab" or "3 tabs". The file name is the last argument filled in, so a percent sign
    // and digit in it are not taken for a placeholder.
    status_right->setText(QStringLiteral("%1 tab%2    %3")
                              .arg(count)
                              .arg(count == 1 ? QString() : QStringLiteral("s"))
                              .arg(path ? file_name(*path) : QStringLiteral("not saved yet")));
    TabPage* page = current_page();
    if (!page) {
        status_left->setText(QStringLiteral("No tabs in this category"));
        tab_pos->setText(QStringLiteral("0 / 0"));
        refresh_undo_buttons();
        update_title();
        return;
    }
    const TabPage::Stats stats = page->stats();
    // The column counts from zero and is shown from one, so a caret at the start of a line reads
    // "Col 1".
    status_left->setText(QStringLiteral("Ln %1, Col %2    %3 chars, %4 words")
                             .arg(stats.line)
                             .arg(stats.column + 1)
                             .arg(stats.chars)
                             .arg(stats.words));
    const QList<TabPage*> shown = nb->visible();
    // The position counts only the tabs the filter shows: the second of three visible tabs reads
    // "2 / 3" however many are hidden. A current page that is not among them leaves the label as
    // it was.
    const qsizetype at = shown.indexOf(page);
    if (at >= 0)
        tab_pos->setText(QStringLiteral("%1 / %2").arg(at + 1).arg(shown.size()));
    refresh_undo_buttons();
    update_title();
}

// Settles unsaved changes before another notebook takes this one's place. A notebook with a path
// is written without asking; one without a path brings up the question. False means the switch
// must not go on.
bool Voskel::save_before_switch()
{
    if (!is_dirty())
        return true;
    if (path)
        return _write(*path);
    return confirm_discard();
}

bool Voskel::confirm_discard()
{
    if (!is_dirty())
        return true;
    // The window comes to the front before the question, so that when quit_app asks about several
    // windows the user sees which one is meant.
    raise();
    activateWindow();
    const QString what = path ? file_name(*path) : QStringLiteral("this notebook");
    switch (_prompter->ask_yes_no_cancel(this, APP_NAME, QStringLiteral("Save changes to %1?").arg(what))) {
    case Answer::Cancel: return false;
    // The result of the save is passed on: a cancelled file dialog or a failed write counts as a
    // refusal, and the window stays open with its changes.
    case Answer::Yes: return save();
    case Answer::No: return true;
    }
    return false;
}

void Voskel::_remove_all_pages()
{
    // The deck gives up its pages before they are deleted, so it holds no pointer to a page
    // already gone.
    const QList<TabPage*> old = nb->take_all();
    for (TabPage* page : old)
        delete page;
}

void Voskel::new_notebook()
{
    if (!confirm_discard())
        return;
    // The old pages go before the counter and the name search start over, so the fresh page is
    // called Note1 again.
    _remove_all_pages();
    path.reset();
    untitled_counter = 0;
    categories.categories.clear();
    add_page(std::nullopt, QString(), true);
    clear_dirty();
    update_status();
}

QString Voskel::_dialog_folder() const
{
    if (path)
        return QFileInfo(*path).absolutePath();
    return user_notebook_folder();
}

void Voskel::open_notebook(const std::optional<QString>& given)
{
    QString target;
    if (given) {
        target = *given;
    } else {
        const auto chosen = _prompter->open_file(this, QStringLiteral("Open notebook"), _dialog_folder(), NOTEBOOK_TYPES);
        if (!chosen)
            return;
        target = *chosen;
    }
    // Saving comes before reading: when the target is the notebook already open, the file read
    // next holds the edits just written.
    if (!save_before_switch())
        return;
    QString error;
    auto bytes = read_whole_file(target, &error);
    if (!bytes) {
        // Nothing has been removed yet, so after a failed read the current notebook stays as it
        // was.
        _prompter->error(this, APP_NAME, QStringLiteral("Could not open file:\n%1").arg(error));
        return;
    }
    ParsedNotebook parsed = parse_notebook_bytes(*bytes, target);
    // The raw file is not needed once parsed: a big file would otherwise
    // stay in memory beside its text while the editors are built.
    bytes.reset();

    _remove_all_pages();
    untitled_counter = 0;
    categories.categories = std::move(parsed.categories);
    for (TabRecord& record : parsed.tabs) {
        // Pages are added unselected and the first is selected once after the loop, which spares a
        // tab switch for each record.
        TabPage* page = add_page(record.name, record.content, false, std::nullopt, record.category);
        // The record lets go of its text as soon as the page has it, so the parsed copy of a big
        // notebook is not held until the loop ends.
        record.content.clear();
        if (record.cursor)
            page->set_cursor(*record.cursor);
    }
    if (!nb->pages().isEmpty())
        nb->select(nb->pages().constFirst());
    path = target;
    set_all_categories(true);
    // This follows the filter reset and the page building, so marks those steps may have left do
    // not make a freshly opened notebook look changed.
    clear_dirty();
    remember_recent(target);
    update_status();
}

bool Voskel::save()
{
    return path ? _write(*path) : save_as();
}

bool Voskel::save_as()
{
    // A notebook without a path is offered the name "notebook" with the notebook extension in the
    // default folder.
    const QString initial = path ? *path : _dialog_folder() + QStringLiteral("/notebook") + NOTEBOOK_EXT;
    const auto chosen =
        _prompter->save_file(this, QStringLiteral("Save notebook"), initial, NOTEBOOK_EXT, NOTEBOOK_TYPES);
    if (!chosen)
        return false;
    return _write(*chosen);
}

// Turns the pages into the form the target's name calls for and writes it. False means nothing was
// saved, and the path and the dirty marks are then unchanged.
bool Voskel::_write(const QString& target)
{
    const QList<TabPage*> all = pages();
    // The records are built on demand, as the plain-text form uses the page's content directly and
    // has no need of them.
    auto records = [&all] {
        TabRecords out;
        out.reserve(std::size_t(all.size()));
        for (TabPage* page : all)
            out.push_back(page->to_dict());
        return out;
    };
    QByteArray data;
    switch (write_form_for(target)) {
    case WriteForm::Markdown:
        data = markdown_from_tabs(records()).toUtf8();
        break;
    case WriteForm::PlainText:
        if (all.size() > 1) {
            _prompter->info(this, APP_NAME,
                            QStringLiteral("A %1 file holds one tab only. This notebook has %2 tabs, so save it as %3 "
                                           "or .md instead - both keep every tab.")
                                .arg(lower_ext(target))
                                .arg(all.size())
                                .arg(NOTEBOOK_EXT));
            // Three tabs sent to a plain-text name bring the message and then the file dialog. The
            // new choice runs through _write again, and cancelling it returns false to the first
            // caller.
            return save_as();
        }
        data = all.isEmpty() ? QByteArray() : all.constFirst()->get_content().toUtf8();
        break;
    case WriteForm::Notebook: {
        // The stored active index is never negative: with no current page, or one the deck does
        // not find, it is 0.
        const int active = nb->current() ? std::max(0, nb->index(nb->current())) : 0;
        data = notebook_document(records(), categories.used_categories(all), active);
        break;
    }
    }
    if (!_atomic_write(target, data))
        return false;
    // The path changes only after the write has succeeded, so a failed save under a new name
    // leaves the notebook tied to its old file.
    path = target;
    clear_dirty();
    remember_recent(target);
    update_status();
    return true;
}

bool Voskel::_atomic_write(const QString& target, const QString& text)
{
    // Text is encoded as UTF-8 here, and the byte version does the writing and reports an error.
    return _atomic_write(target, text.toUtf8());
}

bool Voskel::_atomic_write(const QString& target, const QByteArray& data)
{
    if (const auto error = atomic_write(target, data)) {
        _prompter->error(this, APP_NAME, QStringLiteral("Could not save file:\n%1").arg(*error));
        return false;
    }
    return true;
}

// ---- closing -------------------------------------------------------------

void Voskel::closeEvent(QCloseEvent* event)
{
    // Qt's own close is refused in either case. If the user agrees, on_close_window hides the
    // window and schedules its deletion; if not, it simply stays.
    event->ignore();
    on_close_window();
}

void Voskel::_close_and_destroy()
{
    // Leaving the registry comes first, since on_close_window looks for remaining windows right
    // afterwards and must not count this one. Deletion waits for the event loop because a handler
    // of this window may still be running.
    unregister_window(this);
    hide();
    deleteLater();
}

void Voskel::on_close_window()
{
    if (!confirm_discard())
        return;
    _persist_settings();
    _close_and_destroy();
    // The last window to close takes the root widget with it; while others are open the root
    // stays.
    if (windows_snapshot().isEmpty() && root)
        root->deleteLater();
}

void Voskel::quit_app()
{
    // Every window is asked before any is closed, so a Cancel at the third of three leaves all of
    // them open. The list is a copy, and the windows can leave the registry while it is walked.
    const QList<Voskel*> all = windows_snapshot();
    for (Voskel* window : all)
        if (!window->confirm_discard())
            return;
    for (Voskel* window : all)
        window->_close_and_destroy();
    if (root)
        root->deleteLater();
}

void Voskel::_persist_settings()
{
    // The lock covers both the changes and the write. save_settings is called directly because
    // _save_settings would take the same lock again.
    std::lock_guard guard(settings_lock());
    settings[setting::WRAP] = to_std(wrap_mode);
    settings[setting::FONT_SIZE] = font_size;
    settings[setting::FONT_FAMILY] = to_std(font_family);
    save_settings(settings);
}

void Voskel::_save_settings()
{
    std::lock_guard guard(settings_lock());
    save_settings(settings);
}

// ---- menus, toolbar and keys ---------------------------------------------

void Voskel::undo()
{
    if (NoteEditor* editor = current_text())
        editor->undo();
    update_status();
}

void Voskel::redo()
{
    if (NoteEditor* editor = current_text())
        editor->redo();
    update_status();
}

// With no page both buttons are enabled, and a press then finds no editor and only refreshes the
// status.
void Voskel::refresh_undo_buttons()
{
    TabPage* page = current_page();
    if (page && !page->has_editor()) {
        // An editor not built yet has no history to step through.
        undo_button->setEnabled(false);
        redo_button->setEnabled(false);
        return;
    }
    NoteEditor* editor = page ? page->text() : nullptr;
    undo_button->setEnabled(!editor || editor->document()->isUndoAvailable());
    redo_button->setEnabled(!editor || editor->document()->isRedoAvailable());
}

void Voskel::_select_all()
{
    if (TabPage* page = current_page())
        page->_select_all();
}

void Voskel::apply_wrap(const QString& mode)
{
    // Whatever is not "none" becomes "word", so the menu, the pages and the saved setting hold one
    // of these two values.
    wrap_mode = mode == QLatin1String("none") ? mode : QStringLiteral("word");
    (wrap_mode == QLatin1String("none") ? _menu.wrap_none : _menu.wrap_word)->setChecked(true);
    for (TabPage* page : pages())
        page->apply_wrap(wrap_mode);
    {
        // The inner block releases the lock before _save_settings takes it.
        std::lock_guard guard(settings_lock());
        settings[setting::WRAP] = to_std(wrap_mode);
    }
    _save_settings();
}

void Voskel::bump_font(int step)
{
    // The size stays between 6 and 48: a step of +1 at 48 leaves 48, and the font is applied and
    // saved all the same.
    font_size = std::clamp(font_size + step, 6, 48);
    // The new font is kept in editor_font as well as applied to the open pages, because add_page
    // hands it to later ones.
    editor_font = hinted_font(font_family, font_size, QFont::TypeWriter);
    for (TabPage* page : pages())
        page->apply_font(editor_font);
    {
        std::lock_guard guard(settings_lock());
        settings[setting::FONT_SIZE] = font_size;
        settings[setting::FONT_FAMILY] = to_std(font_family);
    }
    _save_settings();
    update_status();
}

void Voskel::remember_recent(const QString& file)
{
    recent = with_recent(recent, file);
    Json list = Json::array();
    for (const QString& entry : recent)
        list.push_back(to_std(entry));
    {
        std::lock_guard guard(settings_lock());
        settings[setting::RECENT] = std::move(list);
    }
    _save_settings();
    // The other open windows get the new list at once, so their menus offer the same files without
    // being reopened.
    for (Voskel* window : windows_snapshot()) {
        window->recent = recent;
        window->refresh_recent_menu();
    }
}

void Voskel::refresh_recent_menu()
{
    QMenu* menu = _menu.recent;
    menu->clear();
    if (recent.isEmpty()) {
        menu->addAction(QStringLiteral("(nothing yet)"))->setEnabled(false);
        return;
    }
    for (const QString& entry : recent) {
        // An '&' in a path would otherwise become a mnemonic.
        QAction* action = menu->addAction(QString(entry).replace(u'&', QStringLiteral("&&")));
        // The path is captured by value, since opening it makes remember_recent replace the list
        // it came from.
        connect(action, &QAction::triggered, this, [this, entry] { open_notebook(entry); });
    }
}

void Voskel::show_about()
{
    const QString text =
        APP_NAME + u' ' + APP_VERSION + QStringLiteral("\n\n") +
        QStringLiteral("A notepad with tabs, sorted into folders and categories. Every\n"
                       "notebook lives in one %1 file that keeps each tab's name, text,\n"
                       "cursor and category, and saves as Markdown when you ask.")
            .arg(NOTEBOOK_EXT) +
        QStringLiteral("\n\nRight-click a tab to rename it, drag tabs to reorder them, and\n"
                       "press Ctrl+T for a new note.");
    _prompter->info(this, APP_NAME, text);
}

// Decides whether the focused widget handles clipboard keys itself. A combo box counts only when
// its text can be edited; no focus at all gives false.
static bool is_text_field(QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        qobject_cast<QTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
        return true;
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

// The clipboard keys act on the current note only while the focus is outside a text field, so
// copying from a rename box, for one, does not also touch the note.
void Voskel::_route_clipboard(const QString& action)
{
    if (is_text_field(QApplication::focusWidget()))
        return;
    _edit_event(action);
}

// Runs a menu or key action on the current editor by name. An unknown name or a missing editor
// does nothing, and unlike undo() and redo() it does not refresh the status itself.
void Voskel::_edit_event(const QString& action)
{
    NoteEditor* editor = current_text();
    if (!editor)
        return;
    if (action == QLatin1String("undo"))
        editor->undo();
    else if (action == QLatin1String("redo"))
        editor->redo();
    else if (action == QLatin1String("cut"))
        editor->cut();
    else if (action == QLatin1String("copy"))
        editor->copy();
    else if (action == QLatin1String("paste"))
        editor->paste();
}

// ---- tabs and categories -------------------------------------------------

void Voskel::_on_tab_changed()
{
    // A tab switch moves the keyboard focus to the new page, so typing goes on there. With no
    // current page only the status changes.
    if (TabPage* page = current_page())
        page->focus_editor();
    update_status();
}

// The page is ignored: the whole strip is refreshed, whichever label changed.
void Voskel::refresh_tab_label(TabPage*)
{
    nb->refresh();
}

// This and the tab and category methods below pass their calls on, so they work only after
// _build_notebook has made the command objects.
void Voskel::new_tab()
{
    _tab_commands->new_tab();
}

void Voskel::rename_tab()
{
    _tab_commands->rename_tab();
}

bool Voskel::apply_tab_rename(TabPage* page, const QString& name)
{
    return _tab_commands->apply_tab_rename(page, name);
}

void Voskel::duplicate_tab()
{
    _tab_commands->duplicate_tab();
}

void Voskel::close_tab(std::optional<int> position)
{
    _tab_commands->close_tab(position);
}

void Voskel::close_other_tabs()
{
    _tab_commands->close_other_tabs();
}

void Voskel::move_tab(int delta)
{
    _tab_commands->move_tab(delta);
}

void Voskel::cycle_tab(int delta)
{
    _tab_commands->cycle_tab(delta);
}

QString Voskel::_unique_name(const QString& base) const
{
    return _tab_commands->_unique_name(base);
}

void Voskel::_popup_tab_menu(TabPage* page, int x, int y)
{
    _tab_commands->_popup_tab_menu(page, x, y);
}

std::optional<QString> Voskel::new_category()
{
    return _category_commands->new_category();
}

void Voskel::_delete_category(const QString& name)
{
    _category_commands->_delete_category(name);
}

bool Voskel::rename_category(const QString& old_name, const QString& new_name)
{
    return _category_commands->rename_category(old_name, new_name);
}

bool Voskel::set_category_color(const QString& name, const QString& colour)
{
    return _category_commands->set_category_color(name, colour);
}
// The constructor and open_notebook call this once the pages are in the deck and before
// clear_dirty, so showing all categories does not count as a change to the notebook.
void Voskel::set_all_categories(bool on)
{
    _category_commands->set_all_categories(on);
}

void Voskel::apply_category_filter()
{
    _category_commands->apply_category_filter();
}

}  // namespace voskel
