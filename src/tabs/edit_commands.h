#pragma once
// The edit commands (undo, redo, cut, copy, paste, select all): what they do
// to the current page's editor. The deck owns the current page; this class
// owns nothing itself.

namespace voskel {

class CommandTable;
class TabDeck;

// The ids of the commands declare_commands adds.
namespace edit_ids {
inline constexpr char UNDO[] = "undo";
inline constexpr char REDO[] = "redo";
inline constexpr char CUT[] = "cut";
inline constexpr char COPY[] = "copy";
inline constexpr char PASTE[] = "paste";
inline constexpr char SELECT_ALL[] = "select_all";
}  // namespace edit_ids

class EditCommands {
public:
    explicit EditCommands(TabDeck& deck);

    void declare_commands(CommandTable& table);

    // The current note's session tells the status of what these change.
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void select_all();

private:
    TabDeck& _deck;
};

}  // namespace voskel
