#include "core/atomic_file.h"

#include "core/text.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voskel {
namespace {

QString describe(int err, const QString& path)
{
    return QStringLiteral("[Errno %1] %2: %3")
        .arg(err)
        .arg(QString::fromLocal8Bit(std::strerror(err)), repr(path));
}

QByteArray dir_of(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

// Follows a chain of symbolic links to the path of the file they finally
// name, which need not exist yet.
QByteArray resolve_links(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), buf, sizeof buf - 1);
        if (n <= 0)
            return path;
        QByteArray target(buf, n);
        path = target.startsWith('/') ? target : dir_of(path) + '/' + target;
    }
    return path;
}

bool write_all(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace

std::optional<QString> atomic_write(const QString& path, const QByteArray& data)
{
    const QByteArray target = resolve_links(QFile::encodeName(path));
    const QByteArray tmp = target + ".tmp";
    const QString tmp_name = QFile::decodeName(tmp);

    int fd = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 1)
            break;
        // A leftover from an interrupted save, or something planted there:
        // unlink removes the entry itself, never what a link points to.
        if (::unlink(tmp.constData()) != 0)
            break;
    }
    if (fd < 0)
        return describe(errno, tmp_name);

    auto fail = [&](int err) -> std::optional<QString> {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tmp.constData());
        return describe(err, tmp_name);
    };

    struct stat st {};
    if (::stat(target.constData(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) != 0)
        return fail(errno);
    if (!write_all(fd, data))
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(errno);
    if (::rename(tmp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(tmp.constData());
        return describe(err, path);
    }
    // The rename is only durable once the folder's entry is on the disk. It
    // has happened, though: a folder that cannot be opened or flushed (one
    // that may be written but not listed) must not turn the completed save
    // into a reported failure, so this step is best effort.
    const int dir = ::open(dir_of(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

std::optional<QByteArray> read_whole_file(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking open: a named pipe must not hang the program.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    auto fail = [&](int err) -> std::optional<QByteArray> {
        if (error)
            *error = describe(err, path);
        return std::nullopt;
    };
    if (fd < 0)
        return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    if (!S_ISREG(st.st_mode)) {
        // Folders, pipes and devices are not documents (a device may never end).
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    QByteArray data;
    // Read straight into the buffer; the size is only a hint, the file may
    // grow or shrink while it is read.
    data.resize(static_cast<qsizetype>(st.st_size) + 1);
    qsizetype used = 0;
    for (;;) {
        if (used == data.size())
            data.resize(data.size() * 2 + 4096);
        const ssize_t n = ::read(fd, data.data() + used, static_cast<size_t>(data.size() - used));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return fail(err);
        }
        used += n;
    }
    ::close(fd);
    data.truncate(used);
    return data;
}

}  // namespace voskel
