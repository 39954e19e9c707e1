#pragma once
// Work that leaves temporary files of this program in a user's folder while
// it runs (unpacking an archive, writing one), and the removal of the files
// that such work left behind when it was cut short (the program killed, the
// machine switched off).
//
// Work holds a shared lock on the folder's hidden lock file while it runs;
// whoever gets that lock exclusively knows that no work of this program runs
// in the folder, in any process, so that every temporary file of ours there
// is a leftover. The system drops the locks of a process that ends in any
// way. Only names this program gives its own temporary files are removed,
// and of those only regular files of this user: never a user's file, a link
// or anything of another user. The lock file goes with the last work that
// ends.

#include "platform/posix_file.h"

#include <QString>

#include <functional>

namespace voskel {

inline const QString FOLDER_WORK_LOCK = QStringLiteral(".voskel-work.lock");
// An unpacked notebook's name until it is complete: the prefix, some hex
// digits, the suffix.
inline const QString UNPACK_PART_PREFIX = QStringLiteral(".voskel-unpack-");
inline const QString UNPACK_PART_SUFFIX = QStringLiteral(".part");

bool is_unpack_part_name(const QString& name);

using LeftoverNames = std::function<bool(const QString& name)>;

class FolderWork {
public:
    // Starts work in `folder`. When no other work of this program runs there,
    // first removes the leftovers among the names that `is_leftover` takes.
    // Where the file system has no locks, the work runs and nothing is
    // removed.
    FolderWork(const QString& folder, const LeftoverNames& is_leftover);
    // Ends the work; the last to end removes the lock file.
    ~FolderWork();
    FolderWork(const FolderWork&) = delete;
    FolderWork& operator=(const FolderWork&) = delete;

    // How many leftovers the start removed.
    int removed() const { return _removed; }

private:
    QByteArray _lock_path;
    platform::FileDescriptor _lock;
    int _removed = 0;
};

// For a folder about to be deleted: removes the unpacking leftovers and the
// lock file, unless work of this program still runs there. Gives how many
// leftovers went.
int remove_folder_leftovers(const QString& folder);

}  // namespace voskel
