#pragma once
// Watches the file of the window's notebook for changes made by others. It
// owns the system watch on the file and its folder (writers that replace
// the file by a rename, this program's own included, leave a watch on the
// file alone with the old one), the version of the file the window holds,
// known by its stamp, and the timer that turns a burst of changes into one
// call.

#include "platform/posix_file.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace voskel {

// How long the watch lets changes settle. Tests shorten them.
struct DiskWatchTimes {
    // Quiet this long after the last change before the call.
    int settle_ms = 300;
    // Changes that never stop are called about at this pace.
    int longest_wait_ms = 2000;
};
DiskWatchTimes& disk_watch_times();

class DiskWatch {
public:
    DiskWatch();
    DiskWatch(const DiskWatch&) = delete;
    DiskWatch& operator=(const DiskWatch&) = delete;

    // Told, on the GUI thread and once per burst, that the file may differ
    // from the version held; check() says whether it does.
    std::function<void()> on_change;

    // Watches `path`, whose version held is `known` (nothing when unknown);
    // nothing stops watching.
    void watch(const std::optional<QString>& path, const std::optional<platform::FileStamp>& known);
    // This window read or wrote the file: the version held is `known`.
    void set_known(const std::optional<platform::FileStamp>& known);
    const std::optional<QString>& path() const { return _path; }

    enum class State {
        Same,
        Changed,
        // Deleted, or renamed or moved away.
        Gone,
        // A folder, a pipe or a device stands there now.
        NotAFile,
    };
    // The file as it stands now against the version held.
    State check() const;
    // A call is waiting for changes to settle.
    bool pending() const { return _settle.isActive(); }
    // Asks for the call again once changes have settled (the window could
    // not merge just now).
    void again();

private:
    void _changed();
    void _rewatch();

    QFileSystemWatcher _watcher;
    QTimer _settle;
    QElapsedTimer _waiting;
    std::optional<QString> _path;
    std::optional<platform::FileStamp> _known;
    std::optional<quint64> _watched_inode;
};

}  // namespace voskel
