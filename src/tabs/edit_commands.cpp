#include "tabs/edit_commands.h"

#include "commands/command_table.h"
#include "editor/note_editor.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

namespace voskel {
namespace {

// Null when no page is current; callers test the result before using it.
NoteEditor* current_editor(const TabDeck& deck)
{
    TabPage* page = deck.current();
    return page ? page->text() : nullptr;
}

}  // namespace

EditCommands::EditCommands(TabDeck& deck) : _deck(deck)
{}

void EditCommands::declare_commands(CommandTable& table)
{
    using namespace edit_ids;
    const auto C = Qt::ControlModifier;
    auto add = [&table](CommandSpec spec) { table.add(std::move(spec)); };
    // One entry a command; kept as a table, one or two lines an entry.
    // clang-format off
    add({.id = UNDO, .label = "Undo", .keys = {C | Qt::Key_Z}, .scope = KeyScope::Editor, .tool_text = "Undo",
         .hint = "Step back through this tab's edits", .tool_kind = ButtonKind::Nav, .run = [this] { undo(); },
         .enabled = [this] { return current_editor(_deck) && current_editor(_deck)->is_undo_available(); }});
    add({.id = REDO, .label = "Redo", .keys = {C | Qt::Key_Y}, .tool_text = "Redo", .hint = "Step forward again",
         .tool_kind = ButtonKind::Nav, .run = [this] { redo(); },
         .enabled = [this] { return current_editor(_deck) && current_editor(_deck)->is_redo_available(); }});
    add({.id = CUT, .label = "Cut", .mnemonic = u't', .keys = {C | Qt::Key_X}, .scope = KeyScope::Idle, .run = [this] { cut(); }});
    add({.id = COPY, .label = "Copy", .keys = {C | Qt::Key_C}, .scope = KeyScope::Idle, .run = [this] { copy(); }});
    add({.id = PASTE, .label = "Paste", .keys = {C | Qt::Key_V}, .scope = KeyScope::Idle,
         .run = [this] { paste(); }});
    add({.id = SELECT_ALL, .label = "Select all", .mnemonic = u'a', .keys = {C | Qt::Key_A}, .scope = KeyScope::Editor,
         .run = [this] { select_all(); }});
    // clang-format on
}

void EditCommands::undo()
{
    if (NoteEditor* editor = current_editor(_deck))
        editor->undo();
}

void EditCommands::redo()
{
    if (NoteEditor* editor = current_editor(_deck))
        editor->redo();
}

void EditCommands::cut()
{
    if (NoteEditor* editor = current_editor(_deck))
        editor->cut();
}

void EditCommands::copy()
{
    if (NoteEditor* editor = current_editor(_deck))
        editor->copy();
}

void EditCommands::paste()
{
    if (NoteEditor* editor = current_editor(_deck))
        editor->paste();
}

void EditCommands::select_all()
{
    // Goes through the page and not its editor, unlike the other commands.
    if (TabPage* page = _deck.current())
        page->_select_all();
}

}  // namespace voskel
