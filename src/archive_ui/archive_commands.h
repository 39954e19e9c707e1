#pragma once
// A window's two archive commands: packing notebooks of the library into one
// archive, and unpacking an archive into a new folder of the library. They
// read the library through the sidebar's state, open the first unpacked
// notebook through the document, and ask and report through the host's
// prompter. The work itself runs off the GUI thread (archive_job.h).

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace voskel {

class CommandTable;
class NotebookDocument;
class Sidebar;
class WindowServices;
struct ArchiveProgress;

// The file-type filters of both file dialogs.
extern const QStringList ARCHIVE_TYPES;

// The ids of the commands declare_commands adds.
namespace archive_ids {
inline constexpr char ARCHIVE[] = "archive";  // the cascade of the two
inline constexpr char EXPORT_ARCHIVE[] = "export_archive";
inline constexpr char OPEN_ARCHIVE[] = "open_archive";
}  // namespace archive_ids

class ArchiveCommands {
public:
    ArchiveCommands(NotebookDocument& document, Sidebar& sidebar, WindowServices& services,
                    std::function<void(const QString&)> set_status);

    void declare_commands(CommandTable& table);

    // Every notebook of every sidebar folder, folder by folder in each
    // folder's own order.
    QStringList all_known_notebooks();
    // The notebooks ticked in the chooser; none after Cancel.
    QStringList choose_notebooks_to_export();
    // True when an archive was written.
    bool export_archive();
    // Asks for an archive when none is given. True when one was unpacked and
    // its first notebook handed to the document.
    bool open_archive(const std::optional<QString>& path = std::nullopt);

    // An export or unpacking is running in this window.
    bool busy() const { return _progress != nullptr; }
    // Stops it as its Cancel button would.
    void cancel();

    // The folder inside `parent` that an archive whose notebooks are `names`
    // unpacks into: `name` itself unless that folder holds a file the
    // unpacking would replace, else "name (2)", "name (3)", ..., the first
    // that does not.
    static QString unpack_cabinet(const QString& parent, const QString& name, const QStringList& names);

private:
    NotebookDocument& _document;
    Sidebar& _sidebar;
    WindowServices& _services;
    std::function<void(const QString&)> _set_status;
    ArchiveProgress* _progress = nullptr;
};

}  // namespace voskel
