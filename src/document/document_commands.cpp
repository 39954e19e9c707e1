/*
 * Adds the file commands of a notebook, new, open, save and save as, to a window's command table,
 * each entry pairing its id, label and shortcut with a call on the document.
 */
#include "document/document_commands.h"

#include "commands/command_table.h"
#include "document/notebook_document.h"

namespace voskel {

void declare_document_commands(CommandTable& table, NotebookDocument& document)
{
    using namespace document_ids;
    const auto C = Qt::ControlModifier;
    const auto S = Qt::ShiftModifier;
    // Each closure copies this pointer and does not own the document, so the document must outlive
    // every run of these commands.
    NotebookDocument* d = &document;
    // clang-format off
    table.add({.id = NEW_NOTEBOOK, .label = "New notebook", .keys = {C | Qt::Key_N}, .run = [d] { d->new_notebook(); }});
    table.add({.id = OPEN, .label = "Open...", .keys = {C | Qt::Key_O}, .tool_text = "Open",
               .hint = "Open a notebook", .run = [d] { d->open_notebook(); }});
    table.add({.id = SAVE, .label = "Save", .keys = {C | Qt::Key_S}, .tool_text = "Save",
               .hint = "Save every tab into one file", .tool_kind = ButtonKind::Primary, .run = [d] { d->save(); }});
    table.add({.id = SAVE_AS, .label = "Save as...", .mnemonic = u'a', .keys = {C | S | Qt::Key_S}, .run = [d] { d->save_as(); }});
    // clang-format on
}

}  // namespace voskel
