#pragma once
// What the sidebar's folder and notebook-file commands do on disk: make,
// rename, move and trash folders and notebook files, and keep each folder's
// metadata file in step. Free functions that show nothing and hold no window
// state; each gives a LibraryResult whose message() is the text the window
// shows. What goes away goes to the trash; only where the trash cannot take
// it, and the user has agreed, is it deleted for good.

#include "library/cabinet.h"

#include <QString>

#include <functional>
#include <optional>

namespace voskel {

inline const QString NEW_CABINET_NAME = QStringLiteral("New folder");
inline const QString NEW_NOTEBOOK_NAME = QStringLiteral("New notebook");

enum class LibraryFailure {
    None,
    // Refused without a message of its own (an empty name, a move onto the
    // folder the notebook is in, a save before a move that did not happen).
    Quiet,
    CreateCabinet,
    UseCabinet,
    SaveNotebook,
    ReadCabinet,
    CabinetNotEmpty,
    DeleteCabinet,
    CabinetNameChars,
    CabinetNameTaken,
    RenameCabinet,
    NotebookNameTaken,
    RenameNotebook,
    AlreadyInCabinet,
    MoveNotebook,
    DeleteNotebook,
};

struct LibraryResult {
    LibraryFailure failure = LibraryFailure::None;
    QString path;     // the folder or file made or reached, on success
    QString subject;  // the name a message quotes
    QString reason;   // the system's description of a failed operation
    int count = 0;    // items left in a folder to delete

    bool ok() const { return failure == LibraryFailure::None; }
    // A notice rather than an error (the folder that still holds items).
    bool is_notice() const { return failure == LibraryFailure::CabinetNotEmpty; }
    // The text to show; empty on success and for a quiet refusal.
    QString message() const;
};

// Where new folders and notebooks go when nothing better is known.
QString default_root();
// `base`, else "base 2", "base 3", ... with `ext` appended: the first name
// that nothing in `parent` carries (a dangling link counts as taken).
QString first_free_name(const QString& parent, const QString& base, const QString& ext = {});

// A new folder "New folder" (or the first free variant) in `parent`, made
// with any missing folders above it, with its metadata in `colour`.
LibraryResult create_cabinet(const QString& parent, const QString& colour);
// Renames a folder to a name typed by the user, in the same parent; the
// result's path is the new folder (the old one when nothing changed).
LibraryResult rename_cabinet_on_disk(const QString& folder, const QString& typed);
// The items a folder holds besides its metadata files: CabinetNotEmpty with
// their number, ReadCabinet, or success when there are none. The leftovers of
// unpackings that were cut short are removed first.
LibraryResult cabinet_leftovers(const QString& folder);
// "Delete the empty folder %r?"
QString delete_cabinet_question(const QString& folder);
// Sends a folder, with its metadata files, to the trash.
LibraryResult trash_cabinet(const QString& folder);
// Deletes a folder that holds nothing but its metadata files for good, for
// when no trash takes it: the metadata files, then the folder, which must be
// empty by then.
LibraryResult delete_cabinet_for_good(const QString& folder);

// A new notebook "New notebook.vsk" (or the first free variant) in `folder`,
// made first when missing, holding one empty tab.
LibraryResult create_notebook_file(const QString& folder);
// Renames a notebook file to a name typed by the user; entries of the old
// name in the folder's metadata take the new name.
LibraryResult rename_notebook_on_disk(const QString& path, const QString& typed);
// Moves a notebook file into another folder, carrying its colour from one
// metadata file to the other. `before_move` runs once the move is known to
// be possible and before anything changes; false from it stops the move.
LibraryResult move_notebook_on_disk(const QString& path, const QString& folder,
                                    const std::function<bool()>& before_move = {});
// "Delete the notebook %r? It holds %d tabs. ..."
QString delete_notebook_question(const QString& path);
// Sends a notebook file to the trash and drops its entries from the
// folder's metadata.
LibraryResult trash_notebook(const QString& path);
// "The Recycle Bin would not take %r. Delete it permanently instead?"
QString delete_for_good_question(const QString& path);
// Deletes a notebook file for good and drops its entries from the folder's
// metadata: for when the trash refused it and the user agreed.
LibraryResult delete_notebook_for_good(const QString& path);

// The folder's colour set in `meta` (unknown names become teal).
void set_meta_color(CabinetMeta& meta, const QString& colour);
// The first entry of `file` takes the colour; without one an entry is
// appended.
void set_meta_file_color(CabinetMeta& meta, const QString& file, const QString& colour);
// The colour of the first entry of `file`, teal without one.
QString meta_file_color(const CabinetMeta& meta, const QString& file);

// Where `path` is after `from` became `to`: `to` for `from` itself, the same
// relative path under `to` for anything inside `from`, nothing otherwise.
std::optional<QString> moved_path(const QString& path, const QString& from, const QString& to);

}  // namespace voskel
