/*
 * Turns key events into commands without keeping any state or touching the text. The editor's keys
 * are tried as typed text first, then against the table of moves, then as edits; the page's keys
 * have a separate lookup. The two override checks decide from the same event whether a key is kept
 * from the application's shortcuts, so a key given a new command may need adding there too.
 */
#include "editor/editor_key_map.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace voskel {
namespace {

using C = EditorCommand;

// Characters a key may type: anything but control characters, tab aside.
bool is_typable(const QString& text)
{
    // Arrows and bare modifier keys carry no text, and must not count as typing.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control && c != u'\t')
            return false;
    return true;
}

// Drops the modifiers that tell where a key sits or which layout group it uses, so that a keypad
// Enter compares equal to one with no modifiers.
Qt::KeyboardModifiers modifiers_of(const QKeyEvent* event)
{
    return event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
}

struct Move {
    QKeySequence::StandardKey key;
    bool select;
    EditorCommand command;
};

// Qt's "Line" is a row on screen here and its "Block" a whole line. The first matching entry wins,
// so where a platform binds one key to two entries, their order decides.
constexpr Move MOVES[] = {
    {QKeySequence::MoveToNextChar, false, C::next_char},
    {QKeySequence::MoveToPreviousChar, false, C::previous_char},
    {QKeySequence::MoveToNextWord, false, C::next_word},
    {QKeySequence::MoveToPreviousWord, false, C::previous_word},
    {QKeySequence::MoveToNextLine, false, C::next_row},
    {QKeySequence::MoveToPreviousLine, false, C::previous_row},
    {QKeySequence::MoveToStartOfLine, false, C::row_start},
    {QKeySequence::MoveToEndOfLine, false, C::row_end},
    {QKeySequence::MoveToStartOfBlock, false, C::line_start},
    {QKeySequence::MoveToEndOfBlock, false, C::line_end},
    {QKeySequence::MoveToStartOfDocument, false, C::text_start},
    {QKeySequence::MoveToEndOfDocument, false, C::text_end},
    {QKeySequence::MoveToNextPage, false, C::next_page},
    {QKeySequence::MoveToPreviousPage, false, C::previous_page},
    {QKeySequence::SelectNextChar, true, C::next_char},
    {QKeySequence::SelectPreviousChar, true, C::previous_char},
    {QKeySequence::SelectNextWord, true, C::next_word},
    {QKeySequence::SelectPreviousWord, true, C::previous_word},
    {QKeySequence::SelectNextLine, true, C::next_row},
    {QKeySequence::SelectPreviousLine, true, C::previous_row},
    {QKeySequence::SelectStartOfLine, true, C::row_start},
    {QKeySequence::SelectEndOfLine, true, C::row_end},
    {QKeySequence::SelectStartOfBlock, true, C::line_start},
    {QKeySequence::SelectEndOfBlock, true, C::line_end},
    {QKeySequence::SelectStartOfDocument, true, C::text_start},
    {QKeySequence::SelectEndOfDocument, true, C::text_end},
    {QKeySequence::SelectNextPage, true, C::next_page},
    {QKeySequence::SelectPreviousPage, true, C::previous_page},
};

EditorCommand edit_command(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = modifiers_of(e);
    if (e->matches(QKeySequence::Undo))
        return C::undo;
    if (e->matches(QKeySequence::Redo))
        return C::redo;
    // Asked before Delete below, since some platforms bind Shift+Delete to Cut.
    if (e->matches(QKeySequence::Cut))
        return C::cut;
    if (e->matches(QKeySequence::Copy))
        return C::copy;
    if (e->matches(QKeySequence::Paste))
        return C::paste;
    // Shift is let through, so Shift+Return is a new line as well; with Ctrl or Alt the key gives
    // none.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return (mods & ~Qt::ShiftModifier) == Qt::NoModifier ? C::new_line : C::none;
    if (e->matches(QKeySequence::DeleteEndOfWord))
        return C::delete_word_forward;
    if (e->key() == Qt::Key_Backspace && (mods & ~Qt::ShiftModifier) == Qt::NoModifier)
        return C::backspace;
    // The second test keeps a plain Delete working whatever the platform binds to the standard
    // key.
    if (e->matches(QKeySequence::Delete) || (e->key() == Qt::Key_Delete && mods == Qt::NoModifier))
        return C::delete_forward;
    // A Tab whose event carries a tab character was already answered as type, since is_typable
    // lets it pass; this takes a Tab that comes without text.
    if (e->key() == Qt::Key_Tab && mods == Qt::NoModifier)
        return C::tab;
    return C::none;
}

}  // namespace

// Also decides what counts as typing for editor_key, so a change here changes which keys insert
// their text, not just how undo steps are grouped.
EditSession::Run EditorKeyMap::run_of(const QKeyEvent* event)
{
    using Run = EditSession::Run;
    const Qt::KeyboardModifiers mods = modifiers_of(event);
    if (mods == Qt::NoModifier && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete))
        return Run::deleting;
    const QString text = event->text();
    // Shift only picks the character, so "A" joins the run that "a" began; any other modifier left
    // by modifiers_of makes the key a command.
    if ((mods & ~Qt::ShiftModifier) != Qt::NoModifier || !is_typable(text))
        return Run::none;
    // Return's usual text is a control character and has failed is_typable already. This holds for
    // an event with other text, which would otherwise be typed instead of reaching new_line.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return Run::none;
    return Run::typing;
}

EditorKey EditorKeyMap::editor_key(const QKeyEvent* event)
{
    // A letter first: it is no standard key, and asking for the bindings of
    // each standard key costs more than typing the letter.
    if (run_of(event) == EditSession::Run::typing)
        return {C::type, false};
    // Shift+Right, for one, has no text, so it passes the typing test and matches SelectNextChar
    // here, giving next_char with select set.
    for (const Move& m : MOVES)
        if (event->matches(m.key))
            return {m.command, m.select};
    return {edit_command(event), false};
}

EditorCommand EditorKeyMap::page_key(const QKeyEvent* event)
{
    // The context menu from the keyboard: the Menu key or Shift+F10.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
        (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier))
        return C::context_menu;
    // Only Ctrl is asked for, and other modifiers are not looked at: Ctrl+Shift+A selects all just
    // as Ctrl+A does.
    if (!(event->modifiers() & Qt::ControlModifier))
        return C::none;
    switch (event->key()) {
    case Qt::Key_A: return C::select_all;
    case Qt::Key_Backspace: return C::delete_word_back;
    // These answer swallow rather than none, so that page_overrides_shortcut claims them too.
    case Qt::Key_K:
    case Qt::Key_D: return C::swallow;
    default: return C::none;
    }
}

bool EditorKeyMap::page_overrides_shortcut(const QKeyEvent* event)
{
    const EditorCommand command = page_key(event);
    // Ctrl+K gives swallow and is claimed; Shift+F10 gives context_menu and is left to the
    // shortcuts.
    return command != C::none && command != C::context_menu;
}

bool EditorKeyMap::editor_overrides_shortcut(const QKeyEvent* key)
{
    // Shift is dropped so that a capital is claimed like a small letter; otherwise a shortcut on a
    // single character could take it from the text. Moves missing from the list, such as those by
    // one character or by page, are not claimed.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    return (mods == Qt::NoModifier && is_typable(key->text())) || key->matches(QKeySequence::Copy) ||
        key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo) ||
        key->matches(QKeySequence::Redo) || key->matches(QKeySequence::Delete) ||
        key->matches(QKeySequence::MoveToStartOfDocument) || key->matches(QKeySequence::MoveToEndOfDocument) ||
        key->matches(QKeySequence::MoveToNextWord) || key->matches(QKeySequence::MoveToPreviousWord) ||
        key->matches(QKeySequence::SelectNextWord) || key->matches(QKeySequence::SelectPreviousWord) ||
        key->matches(QKeySequence::SelectStartOfDocument) || key->matches(QKeySequence::SelectEndOfDocument) ||
        key->matches(QKeySequence::DeleteEndOfWord);
}

const std::vector<EditorKeyMap::MenuEntry>& EditorKeyMap::context_menu()
{
    // Built on the first call and kept, so the reference returned stays valid. The keys in the
    // labels are plain text and bind nothing: a key changed in the lookups above has to be changed
    // here as well.
    static const std::vector<MenuEntry> entries {
        {QStringLiteral("Cut\tCtrl+X"), C::cut},
        {QStringLiteral("Copy\tCtrl+C"), C::copy},
        {QStringLiteral("Paste\tCtrl+V"), C::paste},
        {QString(), C::none},
        {QStringLiteral("Select all\tCtrl+A"), C::select_all},
    };
    return entries;
}

}  // namespace voskel
