/*
 * Turns sets of callbacks into a menu bar and a toolbar, and brings key presses into one
 * comparable form. Both builders pass each entry through a small helper that copies its callback
 * into a signal connection, so the caller's command structs need not outlive the call. What they
 * return are pointers to the few widgets the caller still has to reach afterwards; Qt parents own
 * those widgets. The key names in labels and tips are plain text and bind nothing.
 */
#include "app/window_menus.h"

#include "core/constants.h"
#include "theme/theme.h"
#include "theme/tooltip.h"

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace voskel {
namespace {

// Menu entries show their key after a tab; the keys themselves live in the
// window's key table, so that one table decides what a key does.
QAction* add(QMenu* menu, const QString& label, const QString& key, const Command& command)
{
    // Qt draws what follows the tab in the menu's shortcut column, so "Save" with "Ctrl+S" becomes
    // two aligned texts. An empty key leaves the tab out.
    QAction* action = menu->addAction(key.isEmpty() ? label : label + u'\t' + key);
    QObject::connect(action, &QAction::triggered, menu, [command] {
        // Calling an empty std::function throws, so an entry whose command was not set does
        // nothing instead.
        if (command)
            command();
    });
    return action;
}

QPushButton* tool_button(QWidget* parent, const Theme& theme, ButtonKind kind, const QString& text,
                         const QString& tip, const Command& command)
{
    auto* button = new QPushButton(text, parent);
    // A click leaves the keyboard focus where it was, so typing can go on after a button is used.
    button->setFocusPolicy(Qt::NoFocus);
    theme.style_button(button, kind);
    Tooltip::attach(button, tip);
    QObject::connect(button, &QPushButton::clicked, parent, [command] {
        if (command)
            command();
    });
    return button;
}

}  // namespace

MenuParts build_menu_bar(QMenuBar* bar, const MenuCommands& c)
{
    MenuParts parts;
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    add(file, QStringLiteral("New notebook"), QStringLiteral("Ctrl+N"), c.new_notebook);
    file->addSeparator();
    add(file, QStringLiteral("Open..."), QStringLiteral("Ctrl+O"), c.open_notebook);
    // Added empty; the caller fills it through the returned pointer.
    parts.recent = file->addMenu(QStringLiteral("Open recent"));
    file->addSeparator();
    add(file, QStringLiteral("Save"), QStringLiteral("Ctrl+S"), c.save);
    add(file, QStringLiteral("Save as..."), QStringLiteral("Ctrl+Shift+S"), c.save_as);
    file->addSeparator();
    add(file, QStringLiteral("Close window"), QString(), c.close_window);
    add(file, QStringLiteral("Exit"), QString(), c.exit);

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    add(edit, QStringLiteral("Undo"), QStringLiteral("Ctrl+Z"), c.undo);
    add(edit, QStringLiteral("Redo"), QStringLiteral("Ctrl+Y"), c.redo);
    edit->addSeparator();
    add(edit, QStringLiteral("Cut"), QStringLiteral("Ctrl+X"), c.cut);
    add(edit, QStringLiteral("Copy"), QStringLiteral("Ctrl+C"), c.copy);
    add(edit, QStringLiteral("Paste"), QStringLiteral("Ctrl+V"), c.paste);
    edit->addSeparator();
    add(edit, QStringLiteral("Select all"), QStringLiteral("Ctrl+A"), c.select_all);

    QMenu* tabs = bar->addMenu(QStringLiteral("Tabs"));
    add(tabs, QStringLiteral("New tab"), QStringLiteral("Ctrl+T"), c.new_tab);
    add(tabs, QStringLiteral("Rename tab..."), QStringLiteral("F2"), c.rename_tab);
    add(tabs, QStringLiteral("Duplicate tab"), QString(), c.duplicate_tab);
    add(tabs, QStringLiteral("Close tab"), QStringLiteral("Ctrl+W"), c.close_tab);
    add(tabs, QStringLiteral("Close other tabs"), QString(), c.close_other_tabs);
    tabs->addSeparator();
    add(tabs, QStringLiteral("Next tab"), QStringLiteral("Ctrl+Tab"), c.next_tab);
    add(tabs, QStringLiteral("Previous tab"), QStringLiteral("Ctrl+Shift+Tab"), c.previous_tab);
    tabs->addSeparator();
    add(tabs, QStringLiteral("Move tab left"), QStringLiteral("Ctrl+Shift+Left"), c.move_tab_left);
    add(tabs, QStringLiteral("Move tab right"), QStringLiteral("Ctrl+Shift+Right"), c.move_tab_right);

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    // An action group is exclusive by default, so checking one wrap entry unchecks the other.
    // Neither is checked here: the caller sets the current one, and since setChecked does not emit
    // triggered, doing so does not run apply_wrap.
    auto* wrap_group = new QActionGroup(view);
    // The closure binds the mode name and is itself never empty, so the emptiness test in add does
    // not cover apply_wrap: it must be set. The same holds for bump_font below.
    parts.wrap_word = add(view, QStringLiteral("Word wrap"), QString(), [c] { c.apply_wrap(QStringLiteral("word")); });
    parts.wrap_none = add(view, QStringLiteral("No wrap"), QString(), [c] { c.apply_wrap(QStringLiteral("none")); });
    for (QAction* a : {parts.wrap_word, parts.wrap_none}) {
        a->setCheckable(true);
        wrap_group->addAction(a);
    }
    view->addSeparator();
    add(view, QStringLiteral("Larger text"), QStringLiteral("Ctrl++"), [c] { c.bump_font(+1); });
    add(view, QStringLiteral("Smaller text"), QStringLiteral("Ctrl+-"), [c] { c.bump_font(-1); });

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    add(help, QStringLiteral("About ") + APP_NAME, QString(), c.show_about);
    return parts;
}

ToolbarParts build_toolbar(QWidget* parent, const Theme& theme, const ToolbarCommands& c)
{
    ToolbarParts parts;
    // Parented but not placed in any layout here; that is left to the caller.
    parts.frame = new QFrame(parent);
    theme.style_frame(parts.frame);
    auto* row = new QHBoxLayout(parts.frame);
    // Each button has 3 pixels of room on either side; a separator 8.
    row->setContentsMargins(10 + 3, 8, 10 + 3, 8);
    row->setSpacing(6);
    // The rule sits in a holder because the row's spacing is the same everywhere. The holder's 8 -
    // 3 = 5 pixels plus the row's 6 put 11 between the rule and the button next to it.
    auto separator = [&] {
        auto* holder = new QWidget(parts.frame);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(8 - 3, 3, 8 - 3, 3);
        column->addWidget(theme.make_rule(Qt::Vertical, holder));
        row->addWidget(holder);
    };
    // Only creates the button; its place in the row comes from the order of the addWidget calls.
    auto button = [&](ButtonKind kind, const QString& text, const QString& tip, const Command& command) {
        return tool_button(parts.frame, theme, kind, text, tip, command);
    };
    row->addWidget(button(ButtonKind::Primary, QStringLiteral("Save"), QStringLiteral("Save every tab into one file (Ctrl+S)"), c.save));
    row->addWidget(button(ButtonKind::Tool, QStringLiteral("Open"), QStringLiteral("Open a notebook (Ctrl+O)"), c.open_notebook));
    row->addWidget(button(ButtonKind::Tool, QStringLiteral("＋  New tab"), QStringLiteral("Add a tab to this notebook (Ctrl+T)"), c.new_tab));
    separator();
    parts.undo_button = button(ButtonKind::Nav, QStringLiteral("Undo"), QStringLiteral("Step back through this tab's edits (Ctrl+Z)"), c.undo);
    parts.redo_button = button(ButtonKind::Nav, QStringLiteral("Redo"), QStringLiteral("Step forward again (Ctrl+Y)"), c.redo);
    row->addWidget(parts.undo_button);
    row->addWidget(parts.redo_button);
    separator();
    // The arrows are two characters of their font wide, plus the inner spacing.
    auto glyph = [&](const QString& text, const QString& tip, const Command& command) {
        QPushButton* arrow = button(ButtonKind::Glyph, text, tip, command);
        // With a "0" 9 pixels wide this gives 9 * 2 + 24 = 42, the same for both arrows whatever
        // their glyphs measure.
        arrow->setFixedWidth(QFontMetrics(theme.glyph_font).horizontalAdvance(u'0') * 2 + 2 * 12);
        return arrow;
    };
    row->addWidget(glyph(QStringLiteral("‹"), QStringLiteral("Previous tab (Ctrl+Shift+Tab)"), c.previous_tab));
    parts.tab_pos = new QLabel(QStringLiteral("1 / 1"), parts.frame);
    parts.tab_pos->setAlignment(Qt::AlignCenter);
    // Room for seven digits, enough for a text like "12 / 34", so the next arrow stays put as the
    // numbers grow. A longer text still widens the label.
    parts.tab_pos->setMinimumWidth(parts.tab_pos->fontMetrics().horizontalAdvance(u'0') * 7);
    theme.style_muted(parts.tab_pos);
    row->addWidget(parts.tab_pos);
    row->addWidget(glyph(QStringLiteral("›"), QStringLiteral("Next tab (Ctrl+Tab)"), c.next_tab));
    // Takes up the spare width, which keeps the buttons together at the left.
    row->addStretch(1);
    return parts;
}

QKeyCombination normalized_key(int key, Qt::KeyboardModifiers modifiers)
{
    // Drops the keypad flag among others, so Ctrl with the keypad's plus equals Ctrl with the main
    // one.
    modifiers &= (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // Qt reports Shift+Tab as Backtab. Shift is added back so that a binding written as
    // Ctrl+Shift+Tab matches.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    // Ctrl+Shift+Plus becomes Ctrl+Plus, so a binding that asks for Shift with plus can never
    // match a normalized key.
    if (key == Qt::Key_Plus)
        modifiers &= ~Qt::ShiftModifier;
    return QKeyCombination(modifiers, Qt::Key(key));
}

}  // namespace voskel
