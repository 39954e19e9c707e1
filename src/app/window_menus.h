#pragma once
// The window's menu bar, toolbar and key table, built from the commands the
// window hands over. Nothing here keeps state of its own.

#include <QKeyCombination>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QWidget;
class QFrame;

namespace voskel {

class Theme;

using Command = std::function<void()>;

struct MenuCommands {
    Command new_notebook, open_notebook, save, save_as, close_window, exit;
    Command undo, redo, cut, copy, paste, select_all;
    Command new_tab, rename_tab, duplicate_tab, close_tab, close_other_tabs;
    Command next_tab, previous_tab, move_tab_left, move_tab_right;
    std::function<void(const QString&)> apply_wrap;
    std::function<void(int)> bump_font;
    Command show_about;
};

struct MenuParts {
    QMenu* recent = nullptr;
    QAction* wrap_word = nullptr;
    QAction* wrap_none = nullptr;
};

MenuParts build_menu_bar(QMenuBar* bar, const MenuCommands& commands);

struct ToolbarCommands {
    Command save, open_notebook, new_tab, undo, redo, previous_tab, next_tab;
};

struct ToolbarParts {
    QFrame* frame = nullptr;
    QPushButton* undo_button = nullptr;
    QPushButton* redo_button = nullptr;
    QLabel* tab_pos = nullptr;
};

ToolbarParts build_toolbar(QWidget* parent, const Theme& theme, const ToolbarCommands& commands);

// One window key: the keys that run it and the command.
struct KeyBinding {
    QList<QKeyCombination> keys;
    Command command;
    // Clipboard keys act only when no text field has the focus, so a text
    // field keeps them.
    bool text_fields_keep = false;
};

// The key as the binding table compares it: Backtab as Shift+Tab, keypad and
// the Shift that typing "+" needs ignored.
QKeyCombination normalized_key(int key, Qt::KeyboardModifiers modifiers);

}  // namespace voskel
