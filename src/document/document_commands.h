#pragma once
// The notebook document's commands (new, open, save, save as) for the
// window's command table. They own nothing: each runs the document's own
// operation.

class QString;

namespace voskel {

class CommandTable;
class NotebookDocument;

// The ids of the commands declare_document_commands adds.
namespace document_ids {
inline constexpr char NEW_NOTEBOOK[] = "new_notebook";
inline constexpr char OPEN[] = "open";
inline constexpr char SAVE[] = "save";
inline constexpr char SAVE_AS[] = "save_as";
}  // namespace document_ids

void declare_document_commands(CommandTable& table, NotebookDocument& document);

}  // namespace voskel
