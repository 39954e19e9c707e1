#include "core/folder_work.h"

#include "platform/posix_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voskel {
namespace {

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder's lock file, open and locked with `operation` (flock(2)). The
// lock counts only while the name still leads to the locked file: the last
// work removes the file, and a lock on a removed file guards nothing. Invalid
// with errno set when the lock cannot be had.
platform::FileDescriptor lock_folder(const QByteArray& path, int operation)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        platform::FileDescriptor fd(
            ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0600));
        if (!fd)
            return fd;
        struct stat held {};
        if (::fstat(fd.get(), &held) != 0)
            return {};
        // Something of another user, or no plain file: not ours to use.
        if (!S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
            errno = EPERM;
            return {};
        }
        int err = 0;
        while (::flock(fd.get(), operation) != 0) {
            if (errno != EINTR) {
                err = errno;
                break;
            }
        }
        if (err) {
            errno = err;
            return {};
        }
        struct stat now {};
        if (::lstat(path.constData(), &now) == 0 && same_file(held, now))
            return fd;
    }
    errno = EAGAIN;
    return {};
}

// Removes the regular files of this user among the folder's names that
// `is_leftover` takes; the caller holds the folder exclusively.
int remove_leftovers(const QString& folder, const LeftoverNames& is_leftover)
{
    const auto names = platform::list_folder(folder);
    if (!names)
        return 0;
    int removed = 0;
    for (const QString& name : *names) {
        if (!is_leftover(name))
            continue;
        const QByteArray path = platform::encode_path(folder + u'/' + name);
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (platform::remove_path(path) == 0)
            ++removed;
    }
    return removed;
}

// Removes the lock file while holding it exclusively, so that no work is
// under way and any work that opened it meanwhile sees it gone and makes a
// new one.
void remove_lock_file(const QByteArray& path, int fd)
{
    struct stat held {};
    struct stat now {};
    if (::fstat(fd, &held) == 0 && ::lstat(path.constData(), &now) == 0 && same_file(held, now))
        platform::remove_path(path);
}

}  // namespace

bool is_unpack_part_name(const QString& name)
{
    if (!name.startsWith(UNPACK_PART_PREFIX) || !name.endsWith(UNPACK_PART_SUFFIX))
        return false;
    const QStringView digits = QStringView(name).mid(
        UNPACK_PART_PREFIX.size(), name.size() - UNPACK_PART_PREFIX.size() - UNPACK_PART_SUFFIX.size());
    if (digits.isEmpty() || digits.size() > 16)
        return false;
    for (QChar c : digits)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

FolderWork::FolderWork(const QString& folder, const LeftoverNames& is_leftover)
    : _lock_path(platform::encode_path(folder + u'/' + FOLDER_WORK_LOCK))
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        _lock = lock_folder(_lock_path, LOCK_EX | LOCK_NB);
        if (_lock) {
            _removed = remove_leftovers(folder, is_leftover);
            // Converting lets go of the lock for a moment: someone else may
            // have removed the file meanwhile, so look again.
            struct stat held {};
            struct stat now {};
            if (::flock(_lock.get(), LOCK_SH) == 0 && ::fstat(_lock.get(), &held) == 0 &&
                ::lstat(_lock_path.constData(), &now) == 0 && same_file(held, now))
                return;
            continue;
        }
        if (errno != EWOULDBLOCK)
            return;  // no locks here: work without
        // Other work runs here: join it.
        _lock = lock_folder(_lock_path, LOCK_SH);
        return;
    }
    _lock = {};
}

FolderWork::~FolderWork()
{
    if (!_lock)
        return;
    // Fails while other work holds the file: the last one removes it.
    if (::flock(_lock.get(), LOCK_EX | LOCK_NB) == 0)
        remove_lock_file(_lock_path, _lock.get());
}

int remove_folder_leftovers(const QString& folder)
{
    // A folder without any is left untouched.
    const auto names = platform::list_folder(folder);
    if (!names || std::none_of(names->begin(), names->end(), [](const QString& name) {
            return name == FOLDER_WORK_LOCK || is_unpack_part_name(name);
        }))
        return 0;
    const QByteArray path = platform::encode_path(folder + u'/' + FOLDER_WORK_LOCK);
    platform::FileDescriptor lock = lock_folder(path, LOCK_EX | LOCK_NB);
    if (!lock)
        return 0;
    const int removed = remove_leftovers(folder, is_unpack_part_name);
    remove_lock_file(path, lock.get());
    return removed;
}

}  // namespace voskel
