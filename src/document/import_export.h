#pragma once
// Bringing single files in as new tabs and sending tabs out as files. None
// of it touches the notebook's own path, dirty state (an imported tab marks
// the notebook changed, as any new tab does) or the recent files.

#include "core/atomic_file.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace voskel {

class CommandTable;
class DeckSync;
class NotebookDocument;
class TabCommands;
class TabDeck;
class WindowServices;

// The ids of the commands declare_commands adds.
namespace import_export_ids {
inline constexpr char MARKDOWN[] = "markdown";  // the cascade of the two Markdown commands
inline constexpr char EXPORT_MARKDOWN[] = "export_markdown";
inline constexpr char IMPORT_MARKDOWN_SPLIT[] = "import_markdown_split";
inline constexpr char IMPORT_TEXT[] = "import_text";
inline constexpr char EXPORT_TAB[] = "export_tab";
}  // namespace import_export_ids

class ImportExport {
public:
    // `show_status` puts a one-off text in the status bar.
    ImportExport(NotebookDocument& document, TabDeck& deck, DeckSync& sync, TabCommands& tabs, WindowServices& services,
                 std::function<void(const QString&)> show_status);

    void declare_commands(CommandTable& table);

    void import_text();
    void import_markdown_split();
    void export_markdown();
    void export_tab();

    // True while an import reads its file (the window defers closing meanwhile).
    bool busy() const { return _reading; }
    // Stops the running import's read, as its Cancel button would.
    void cancel() { _cancel = true; }

private:
    // Reads the file off the window's thread and runs `then` on what was
    // read, still there; an import that takes long shows its progress and
    // can be cancelled. Nothing when the read failed (after the message) or
    // was cancelled.
    std::optional<UserText> _read(const QString& path, const std::function<void(UserText&)>& then = {});

    NotebookDocument& _document;
    TabDeck& _deck;
    DeckSync& _sync;
    TabCommands& _tabs;
    WindowServices& _services;
    std::function<void(const QString&)> _show_status;
    bool _reading = false;
    std::atomic<bool> _cancel {false};
};

}  // namespace voskel
