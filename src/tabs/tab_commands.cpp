/*
 * Carries out the commands on tabs: opening, renaming, duplicating, closing, reopening, moving and
 * cycling. Those that add, close or move a tab go through the notebook or the sync, then mark the
 * notebook as structurally changed and refresh the status. The deck follows the notebook's order,
 * so a position in one is valid in the other. The context menu reuses the same commands, but holds
 * its chosen pages through guarded pointers, because a command may remove pages before another one
 * runs.
 */
#include "tabs/tab_commands.h"

#include "commands/command_table.h"
#include "core/constants.h"
#include "core/text.h"
#include "dialogs/prompter.h"
#include "dialogs/window_services.h"
#include "editor/note_editor.h"
#include "notebook/notebook.h"
#include "tabs/deck_sync.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_filing.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"

#include <QMenu>
#include <QPointer>
#include <QSet>

namespace voskel {
namespace {

// Keeps the order of the choice. A guarded pointer turns null when its page is deleted, and the
// lookup in the deck also drops a page that still exists but has left it. With A, B and C chosen
// and B closed since, the result is A, C.
QList<TabPage*> still_in(const QList<QPointer<TabPage>>& chosen, const QList<TabPage*>& pages)
{
    QList<TabPage*> out;
    for (const QPointer<TabPage>& page : chosen)
        if (page && pages.contains(page.data()))
            out.append(page.data());
    return out;
}

}  // namespace

// Qt takes a single ampersand in a menu text as the mark of a shortcut letter. "R&D" becomes
// "R&&D" here, which the menu shows as "R&D".
QString menu_label(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

// Decides whether closing a tab needs a question. Empty text and text of nothing but white space
// give false, so such tabs close without one.
bool has_visible_text(const QString& text)
{
    for (const QChar c : text)
        if (!is_white(c.unicode()))
            return true;
    return false;
}

TabCommands::TabCommands(TabDeck& deck, DeckSync& sync, TabFiling& filing, WindowServices& services, const Theme& theme)
    : _deck(deck), _sync(sync), _filing(filing), _services(services), _theme(theme)
{}

void TabCommands::new_tab()
{
    // Worked out before the note is added, while the current page is still the one the user was
    // on.
    const std::optional<QString> landing = _filing.landing_category(_deck.current());
    _sync.add_note(std::nullopt, QString(), true, std::nullopt, landing);
    _sync.notebook().mark_structural();
    _services.refresh_status();
}

void TabCommands::rename_tab()
{
    TabPage* page = _deck.current();
    if (!page)
        return;
    // The current page may be one that the strip does not show; selecting it first lets the rename
    // start on a shown tab.
    if (!_deck.shown(page))
        _deck.select(page);
    _deck.begin_rename(page);
}

// Returns true only if the name really changed. A blank or unchanged name is turned down silently,
// a name in use with an error message.
bool TabCommands::apply_tab_rename(TabPage* page, const QString& name)
{
    const QString trimmed = strip(name);
    if (trimmed.isEmpty() || trimmed == page->name)
        return false;
    // The comparison is exact, so two names that differ only in case may stand side by side.
    for (const TabPage* other : _deck.pages())
        if (other != page && other->name == trimmed) {
            _services.prompter().error(_services.host_widget(), APP_NAME,
                                       QStringLiteral("A tab named %1 already exists.").arg(repr(trimmed)));
            return false;
        }
    page->note().rename(trimmed);
    _sync.notebook().mark_structural();
    return true;
}

// Builds a new Namer from the deck on each call, which suits a single name. For several names in a
// row keep one namer() and ask it repeatedly, so that names already handed out count as taken.
QString TabCommands::_unique_name(const QString& base) const
{
    return namer().unique(base);
}

// Takes a snapshot of the tab names. The Namer learns of names it hands out itself, but not of
// tabs added or renamed by others afterwards.
TabCommands::Namer TabCommands::namer() const
{
    QSet<QString> names;
    names.reserve(_deck.pages().size());
    for (const TabPage* page : _deck.pages())
        names.insert(page->name);
    return Namer(std::move(names));
}

// Returns the base itself if it is free, else the base with the first free number from 2 up. With
// "Note" and "Note 2" taken, "Note" gives "Note 3" and leaves the counter at 4, where the next
// request for "Note" starts.
QString TabCommands::Namer::unique(const QString& base)
{
    QString name = base;
    if (_taken.contains(name)) {
        // Names only join the set, so the numbers tried for this base
        // before are still taken.
        int& n = _next[base];
        // A base met for the first time has a counter of 0, which is raised to 2. As n is a
        // reference, the increments below stay in _next.
        n = std::max(n, 2);
        do
            name = QStringLiteral("%1 %2").arg(base).arg(n++);
        while (_taken.contains(name));
    }
    _taken.insert(name);
    return name;
}

void TabCommands::duplicate_tab()
{
    TabPage* page = _deck.current();
    if (!page)
        return;
    // Copying "Note" gives "Note copy", and copying it again gives "Note copy 2".
    TabPage* copy = _sync.add_note(_unique_name(page->name + QStringLiteral(" copy")), page->get_content(), true);
    copy->note().set_dirty(false);
    _sync.notebook().mark_structural();
    _services.refresh_status();
}

// Without a position the current tab is meant; a position outside the notebook does nothing.
void TabCommands::close_tab(std::optional<int> position)
{
    // Positions of the strip are positions of the notebook: the deck follows it.
    Notebook& book = _sync.notebook();
    Note* note = nullptr;
    if (!position)
        note = _deck.current() ? &_deck.current()->note() : nullptr;
    else if (*position >= 0 && *position < book.size())
        note = &book.note(*position);
    // The last note cannot be closed, so the notebook is not left empty. The menu entry's enabled
    // check mirrors this, but calls by position depend on the test here.
    if (!note || book.size() <= 1)
        return;
    if (has_visible_text(note->get_content()) &&
        !_services.prompter().ask_yes_no(
            _services.host_widget(), APP_NAME,
            QStringLiteral("Close tab %1? Its text will be removed from the notebook.").arg(repr(note->name))))
        return;
    book.close_note(*note);
    book.mark_structural();
    _services.refresh_status();
}

void TabCommands::close_other_tabs()
{
    TabPage* current = _deck.current();
    if (!current)
        return;
    Notebook& book = _sync.notebook();
    // Collected before anything is closed, because each closing shifts the positions that the loop
    // walks by.
    QList<Note*> others;
    for (int i = 0; i < book.size(); ++i)
        if (&book.note(i) != &current->note())
            others.append(&book.note(i));
    if (others.isEmpty())
        return;
    // One question covers all of them, and one note with visible text is enough to ask it. The
    // number shown counts the blank ones too.
    const bool any_text =
        std::any_of(others.begin(), others.end(), [](const Note* n) { return has_visible_text(n->get_content()); });
    if (any_text &&
        !_services.prompter().ask_yes_no(
            _services.host_widget(), APP_NAME,
            QStringLiteral("Close %1 other tab%2? Their text will be removed from the notebook.")
                .arg(others.size())
                .arg(others.size() == 1 ? QString() : QStringLiteral("s"))))
        return;
    for (Note* note : others)
        book.close_note(*note);
    book.mark_structural();
    _services.refresh_status();
}

void TabCommands::reopen_closed_tab(std::optional<int> entry)
{
    Notebook& book = _sync.notebook();
    // The default is the last entry. With nothing closed this gives -1, which the range check
    // below turns away.
    const int which = entry.value_or(book.closed().size() - 1);
    if (which < 0 || which >= book.closed().size())
        return;
    // Found before the note is back among the tabs, so that it cannot clash with itself. If "Note"
    // is open again by now, the closed "Note" returns as "Note 2".
    const QString name = _unique_name(book.closed().note(which).name);
    Note* note = book.reopen_note(which);
    note->rename(name);
    TabPage* page = _sync.page_of(*note);
    _filing.show_page(page);
    // The caret the note kept, shown once the editor is built.
    page->set_cursor(note->cursor());
    page->focus_editor();
    book.mark_structural();
    _services.refresh_status();
}

void TabCommands::move_tab(int delta)
{
    TabPage* page = _deck.current();
    const int count = int(_deck.pages().size());
    if (!page || count < 2)
        return;
    const int from = _deck.index(page);
    // Clamped to the strip: the last of 4 tabs moved by +1 stays at 3, and the method returns
    // without marking a change.
    const int to = std::clamp(from + delta, 0, count - 1);
    if (to == from)
        return;
    _sync.notebook().move_note(page->note(), to);
    _deck.select(page);
    _sync.notebook().mark_structural();
    _services.refresh_status();
}

// Steps through the shown tabs only. The notebook does not change, so nothing is marked.
void TabCommands::cycle_tab(int delta)
{
    if (TabPage* next = _deck.shown_after(_deck.current(), delta))
        _deck.select(next);
}

void TabCommands::_move_tabs_to(const QList<TabPage*>& chosen, const std::optional<QString>& category)
{
    // Pages are only compared by address here, so one that has left the deck is dropped without
    // being touched.
    QList<TabPage*> pages;
    for (TabPage* page : chosen)
        if (_deck.pages().contains(page))
            pages.append(page);
    if (!pages.isEmpty())
        _filing.file_pages(pages, category);
}

void TabCommands::_close_tabs(const QList<TabPage*>& chosen)
{
    // Closing one tab may delete pages, so the plain pointers are guarded before the first one
    // goes.
    QList<QPointer<TabPage>> guarded;
    for (TabPage* page : chosen)
        guarded.append(page);
    for (const QPointer<TabPage>& page : guarded) {
        if (!page)
            continue;
        // Looked up afresh each time: with B and C chosen from A, B, C, position 2 becomes 1 once
        // B is closed. Each tab with text asks its own question, and a refusal keeps just that
        // tab.
        const int position = _deck.index(page);
        if (position >= 0)
            close_tab(position);
    }
    _deck.clear_selection();
}

// The page only decides between the full menu and the lone "New note" entry. The other entries act
// on the deck's selection or its current tab, and the caller must delete the menu.
QMenu* TabCommands::_build_tab_menu(TabPage* page)
{
    QMenu* menu = _theme.styled_menu(_services.host_widget());
    if (!page) {
        QObject::connect(menu->addAction(QStringLiteral("New note")), &QAction::triggered, menu, [this] { new_tab(); });
        return menu;
    }
    // The chosen tabs are fixed now; a command run from the menu may close
    // some of them before another runs.
    const QList<TabPage*> selection = _deck.selection();
    QList<QPointer<TabPage>> chosen;
    for (TabPage* p : selection)
        chosen.append(p);
    const bool several = chosen.size() > 1;
    auto add = [menu](const QString& label, auto action) {
        QAction* entry = menu->addAction(label);
        QObject::connect(entry, &QAction::triggered, menu, action);
        return entry;
    };
    // Runs when an entry is triggered, not when the menu is built, so it yields the chosen pages
    // that are left at that moment.
    auto take = [this, chosen] { return still_in(chosen, _deck.pages()); };

    if (several) {
        menu->addAction(QStringLiteral("%1 tabs selected").arg(chosen.size()))->setEnabled(false);
        menu->addSeparator();
    } else {
        add(QStringLiteral("Rename..."), [this] { rename_tab(); });
        add(QStringLiteral("Duplicate"), [this] { duplicate_tab(); });
    }
    QMenu* move_to = _theme.styled_menu(menu);
    move_to->setTitle(QStringLiteral("Move %1 to").arg(several ? QStringLiteral("them") : QStringLiteral("it")));
    const QStringList names = _filing.category_names();
    // The label has its ampersands doubled, while the handler keeps the plain name for filing.
    for (const QString& name : names)
        QObject::connect(move_to->addAction(menu_label(name)), &QAction::triggered, menu,
                         [this, take, name] { _move_tabs_to(take(), name); });
    if (!names.isEmpty())
        move_to->addSeparator();
    QObject::connect(move_to->addAction(LOOSE_CATEGORY), &QAction::triggered, menu,
                     [this, take] { _move_tabs_to(take(), std::nullopt); });
    // The pages are taken after the category has been asked for, so any that went away in the
    // meantime are left out. Without a name nothing moves.
    QObject::connect(move_to->addAction(QStringLiteral("New category...")), &QAction::triggered, menu, [this, take] {
        if (const auto name = _filing.new_category())
            _move_tabs_to(take(), *name);
    });
    menu->addMenu(move_to);
    if (!several) {
        menu->addSeparator();
        add(QStringLiteral("Move left"), [this] { move_tab(-1); });
        add(QStringLiteral("Move right"), [this] { move_tab(+1); });
    }
    menu->addSeparator();
    add(several ? QStringLiteral("Close %1 tabs").arg(chosen.size()) : QStringLiteral("Close"),
        [this, take] { _close_tabs(take()); });
    if (!several)
        add(QStringLiteral("Close other tabs"), [this] { close_other_tabs(); });
    menu->addSeparator();
    add(QStringLiteral("New note"), [this] { new_tab(); });
    return menu;
}

void TabCommands::_popup_tab_menu(TabPage* page, int x, int y)
{
    QMenu* menu = _build_tab_menu(page);
    // Takes screen coordinates and blocks until the menu closes. The handlers are tied to the
    // menu, so it may only be deleted after that.
    menu->exec(QPoint(x, y));
    delete menu;
}

void TabCommands::declare_commands(CommandTable& table)
{
    using namespace tab_ids;
    const auto C = Qt::ControlModifier;
    const auto S = Qt::ShiftModifier;
    // clang-format off
    table.add({.id = NEW_TAB, .label = "New tab", .keys = {C | Qt::Key_T}, .tool_text = "＋  New tab",
               .hint = "Add a tab to this notebook", .run = [this] { new_tab(); }});
    table.add({.id = RENAME_TAB, .label = "Rename tab...", .keys = {Qt::Key_F2}, .run = [this] { rename_tab(); }});
    table.add({.id = DUPLICATE_TAB, .label = "Duplicate tab", .run = [this] { duplicate_tab(); }});
    table.add({.id = CLOSE_TAB, .label = "Close tab", .keys = {C | Qt::Key_W}, .run = [this] { close_tab(); },
               .enabled = [this] { return _deck.current() && _sync.notebook().size() > 1; }});
    table.add({.id = CLOSE_OTHER_TABS, .label = "Close other tabs", .run = [this] { close_other_tabs(); },
               .enabled = [this] { return _deck.current() && _sync.notebook().size() > 1; }});
    // Passes no entry, so it brings back the last of the closed notes.
    table.add({.id = REOPEN_CLOSED_TAB, .label = "Reopen closed tab", .keys = {C | S | Qt::Key_T},
               .run = [this] { reopen_closed_tab(); }, .enabled = [this] { return !_sync.notebook().closed().empty(); }});
    table.add({.id = RECENTLY_CLOSED, .label = "Recently closed"});
    table.add({.id = NEXT_TAB, .label = "Next tab", .keys = {C | Qt::Key_Tab, C | Qt::Key_PageDown},
               .tool_text = "›", .hint = "Next tab", .tool_kind = ButtonKind::Glyph,
               .run = [this] { cycle_tab(+1); }});
    table.add({.id = PREVIOUS_TAB, .label = "Previous tab", .keys = {C | S | Qt::Key_Tab, C | Qt::Key_PageUp},
               .tool_text = "‹", .hint = "Previous tab", .tool_kind = ButtonKind::Glyph,
               .run = [this] { cycle_tab(-1); }});
    // Moving stays enabled at both ends of the strip, where move_tab simply does nothing.
    table.add({.id = MOVE_TAB_LEFT, .label = "Move tab left", .keys = {C | S | Qt::Key_Left},
               .run = [this] { move_tab(-1); }});
    table.add({.id = MOVE_TAB_RIGHT, .label = "Move tab right", .keys = {C | S | Qt::Key_Right},
               .run = [this] { move_tab(+1); }});
    table.add({.id = NEW_NOTE, .label = "New note", .run = [this] { new_tab(); }});
    table.add({.id = NEW_LOOSE_NOTE, .label = "New loose note", .run = [this] { new_tab(); }});
    // clang-format on
}

}  // namespace voskel
