#pragma once
// Every key the editor answers, in one place: which command a key press
// gives, which keys win over the application's shortcuts, which edits join
// one undo step, and the context menu with the keys it shows. The editor and
// the page that holds it carry the commands out; none of them reads a key.

#include "editor/edit_session.h"

#include <QString>

#include <vector>

class QKeyEvent;

namespace voskel {

enum class EditorCommand {
    none,
    // Moves; with `select` in EditorKey they extend the selection.
    next_char,
    previous_char,
    next_word,
    previous_word,
    next_row,
    previous_row,
    row_start,
    row_end,
    line_start,
    line_end,
    text_start,
    text_end,
    next_page,
    previous_page,
    // Edits and the clipboard.
    type,  // the key's text
    undo,
    redo,
    cut,
    copy,
    paste,
    new_line,
    delete_word_forward,
    backspace,
    delete_forward,
    tab,
    // The page's: the whole text, Ctrl+Backspace, keys that do nothing in
    // the text, and the context menu.
    select_all,
    delete_word_back,
    swallow,
    context_menu,
};

struct EditorKey {
    EditorCommand command = EditorCommand::none;
    bool select = false;
};

class EditorKeyMap {
public:
    // What a key press asks of the editor itself; none for a key it leaves.
    static EditorKey editor_key(const QKeyEvent* event);
    // What a key press asks of the page around the editor, asked before the
    // editor sees the key; none for the editor's own keys.
    static EditorCommand page_key(const QKeyEvent* event);
    // Keys the editor or its page act on themselves, which win over the
    // application's shortcuts, as in Qt's own text widgets.
    static bool editor_overrides_shortcut(const QKeyEvent* event);
    static bool page_overrides_shortcut(const QKeyEvent* event);
    // The run a key's edit belongs to, so that keys of one run are one undo
    // step.
    static EditSession::Run run_of(const QKeyEvent* event);

    // The context menu's entries in order, none for a separator.
    struct MenuEntry {
        QString label;  // with the key, after a tab
        EditorCommand command;
    };
    static const std::vector<MenuEntry>& context_menu();
};

}  // namespace voskel
