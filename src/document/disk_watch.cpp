#include "document/disk_watch.h"

#include <QFileInfo>

#include <algorithm>

namespace voskel {

DiskWatchTimes& disk_watch_times()
{
    static DiskWatchTimes times;
    return times;
}

DiskWatch::DiskWatch()
{
    _settle.setSingleShot(true);
    QObject::connect(&_settle, &QTimer::timeout, &_settle, [this] {
        if (on_change)
            on_change();
    });
    QObject::connect(&_watcher, &QFileSystemWatcher::fileChanged, &_settle, [this] { _changed(); });
    QObject::connect(&_watcher, &QFileSystemWatcher::directoryChanged, &_settle, [this] { _changed(); });
}

void DiskWatch::watch(const std::optional<QString>& path, const std::optional<platform::FileStamp>& known)
{
    if (const QStringList watched = _watcher.files() + _watcher.directories(); !watched.isEmpty())
        _watcher.removePaths(watched);
    _settle.stop();
    _watched_inode.reset();
    _path = path;
    _known = known;
    _rewatch();
}

void DiskWatch::set_known(const std::optional<platform::FileStamp>& known)
{
    _known = known;
    _rewatch();
}

void DiskWatch::_rewatch()
{
    if (!_path)
        return;
    // A file replaced by a rename is another file: the watch on the old one
    // ends with it, so the new one is watched again after each change.
    const QByteArray native = platform::encode_path(*_path);
    const std::optional<platform::FileStamp> stamp = platform::file_stamp(native);
    const bool is_file = stamp && platform::entry_kind(platform::resolve_links(native)) == platform::EntryKind::File;
    if (is_file && stamp->inode != _watched_inode) {
        if (_watcher.files().contains(*_path))
            _watcher.removePath(*_path);
        _watcher.addPath(*_path);
        _watched_inode = stamp->inode;
    }
    const QString folder = QFileInfo(*_path).absolutePath();
    if (!_watcher.directories().contains(folder))
        _watcher.addPath(folder);
}

void DiskWatch::_changed()
{
    _rewatch();
    // A quiet spell calls; a stream of changes calls at the latest after the
    // longest wait, so it neither waits forever nor merges on every change.
    if (!_settle.isActive())
        _waiting.start();
    const DiskWatchTimes& times = disk_watch_times();
    const qint64 left = times.longest_wait_ms - _waiting.elapsed();
    _settle.start(int(std::clamp<qint64>(left, 0, times.settle_ms)));
}

void DiskWatch::again()
{
    if (!_settle.isActive())
        _waiting.start();
    _settle.start(disk_watch_times().settle_ms);
}

DiskWatch::State DiskWatch::check() const
{
    if (!_path)
        return State::Same;
    const QByteArray native = platform::encode_path(*_path);
    switch (platform::entry_kind(platform::resolve_links(native))) {
    case platform::EntryKind::Missing: return State::Gone;
    case platform::EntryKind::Folder:
    case platform::EntryKind::Other: return State::NotAFile;
    case platform::EntryKind::File:
    case platform::EntryKind::Link: break;
    }
    const std::optional<platform::FileStamp> now = platform::file_stamp(native);
    if (!now)
        return State::Gone;
    return now == _known ? State::Same : State::Changed;
}

}  // namespace voskel
