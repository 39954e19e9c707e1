#pragma once
// The window's commands, each declared once: id, menu label, keys, toolbar
// text and hint, and handler. The menu bar, the toolbar, the key bindings and
// the check that lets window keys beat the editor's are all built from this
// table, so the key a menu shows is always the key that is bound.

#include "theme/theme.h"

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QFrame;
class QWidget;

namespace voskel {

// Where a command's keys act.
enum class KeyScope {
    Window,  // anywhere in the window, ahead of the editor's own keys
    Idle,    // only while no text field has the focus, so a field keeps them (the clipboard keys)
    Editor,  // the editor's own key, shown in the menu but bound by the editor
};

// True for a Qt widget that takes typed text (so it keeps the clipboard keys).
bool is_text_field(const QWidget* widget);

struct CommandSpec {
    QString id {};
    QString label {};                // menu text; empty for a command without a menu entry
    QChar mnemonic {};               // the letter to underline when free; else the menu picks one
    QList<QKeyCombination> keys {};  // the first is the one shown
    KeyScope scope = KeyScope::Window;
    QString tool_text {};  // toolbar text, for a command with a button
    QString hint {};       // the button's tip; its key is added in brackets
    ButtonKind tool_kind = ButtonKind::Tool;
    bool checkable = false;  // neighbouring checkable entries form one choice
    std::function<void()> run {};
    // For a cascade: its entries, laid out as a menu's (see MenuLayout).
    QStringList submenu {};
    // Whether the command can do anything in the current state; none: always.
    std::function<bool()> enabled {};
};

// A menu of the bar: its title and entries, by command id. "-" is a
// separator, "@name" a submenu titled with that command's label: filled from
// the command's own `submenu` entries, or by the window when it has none.
struct MenuLayout {
    QString title;
    QStringList entries;
};

// A menu entry for the cascade of command `id`.
inline QString cascade(const char* id)
{
    return u'@' + QString::fromLatin1(id);
}

// A toolbar by command id: "-" a separator, "#position" the tab position label,
// ">" the point after which the rest sits at the right end.
using ToolbarLayout = QStringList;

class CommandTable {
public:
    void add(CommandSpec spec);
    bool contains(const QString& id) const { return _index.contains(id); }
    const CommandSpec& get(const QString& id) const;
    // Every command, in the order declared.
    const std::vector<CommandSpec>& specs() const { return _specs; }
    void run(const QString& id) const;
    // Every command's id, in the order the components declared them.
    QStringList ids() const;
    bool is_enabled(const QString& id) const;
    // The shown key of a command ("Ctrl+Shift+S"), or empty.
    QString key_text(const QString& id) const;

    // The menu bar; its actions are kept by id (checkable ones included).
    // Every menu's titles and entries get underlined letters of their own
    // (see with_mnemonics); the labels in the table stay without marks.
    void build_menu_bar(QMenuBar* bar, const std::vector<MenuLayout>& menus);
    QAction* action(const QString& id) const { return _actions.value(id); }
    QMenu* submenu(const QString& name) const { return _submenus.value(name); }

    // The toolbar frame; its buttons are kept by id.
    QFrame* build_toolbar(QWidget* parent, const Theme& theme, const ToolbarLayout& layout);
    QPushButton* button(const QString& id) const { return _buttons.value(id); }
    QLabel* position_label() const { return _position; }

    // One shortcut per key of the Window and Idle commands, on `window`. An
    // Idle key stays with the focus widget while `takes_text` says it types
    // text: the table knows Qt's fields, the window adds its own editors.
    void bind_keys(QWidget* window, const std::function<bool(const QWidget*)>& takes_text = is_text_field);
    // True for a key that the window runs ahead of the editor.
    bool is_window_key(const QKeyEvent* event) const;

private:
    void _fill_menu(QMenu* menu, const QStringList& entries);
    // The entries' labels as the menu shows them, marks added, by entry.
    QStringList _marked_labels(const QStringList& entries) const;

    std::vector<CommandSpec> _specs;
    QHash<QString, std::size_t> _index;
    QHash<QString, QAction*> _actions;
    QHash<QString, QMenu*> _submenus;
    QHash<QString, QPushButton*> _buttons;
    QLabel* _position = nullptr;
};

// The key as the table compares it: Backtab as Shift+Tab, keypad and the
// Shift that typing "+" needs ignored.
QKeyCombination normalized_key(int key, Qt::KeyboardModifiers modifiers);

}  // namespace voskel
