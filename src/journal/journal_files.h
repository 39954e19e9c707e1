#pragma once
// Where journals live and how a start finds the ones left behind: one file
// per window in the per-user state folder, locked by its window for the
// window's whole life. A journal whose lock can be taken belongs to a
// process that is gone.

#include "platform/posix_file.h"

#include <QString>

#include <optional>
#include <vector>

namespace voskel {

inline const QString JOURNAL_EXT = QStringLiteral(".journal");
// A journal that could not be read, set aside under this ending.
inline const QString KEPT_JOURNAL_EXT = QStringLiteral(".kept");

// "voskel" in the state folder.
QString journal_folder();
// "<folder>/window-<pid>-<n>.journal".
QString new_journal_name(const QString& folder, int pid, int n);

// A journal of a window whose process ended without retiring it, locked by
// this process from now on.
struct OrphanJournal {
    QString path;
    platform::FileDescriptor fd;
    // When it was last written, in milliseconds since the epoch.
    qint64 modified_ms = 0;
};

// Every orphan journal of the folder, oldest first. A journal still locked
// belongs to a running window and is left alone, and so is one replaced
// or removed while it was being locked (its window compacted or retired it).
std::vector<OrphanJournal> take_orphan_journals(const QString& folder);
// Renames a journal that cannot be restored to "<name>.kept" beside it;
// gives the new path, or nothing when the rename failed.
std::optional<QString> keep_journal_aside(const OrphanJournal& journal);

}  // namespace voskel
