#include "platform/platform.h"

#include "platform/posix_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace voskel::platform {

QString app_data_dir()
{
    const QString appdata = qEnvironmentVariable("APPDATA");
    if (!appdata.isEmpty())
        return QDir::cleanPath(appdata);
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return home_dir() + QStringLiteral("/.config");
}

QString state_dir()
{
    const QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return home_dir() + QStringLiteral("/.local/state");
}

QString home_dir()
{
    return QDir::cleanPath(QDir::homePath());
}

QString documents_dir()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return QDir::cleanPath(docs);
    return home_dir();
}

QString normalize_path(const QString& path)
{
    // Asking for the working folder is a system call: the sidebar compares
    // thousands of paths that are absolute already.
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool same_path(const QString& a, const QString& b)
{
    return normalize_path(a) == normalize_path(b);
}

void hide_file(const QString&)
{}

namespace {

// The folder names of the freedesktop trashes: "$XDG_DATA_HOME/Trash/files",
// "<top>/.Trash-<uid>/files" and "<top>/.Trash/<uid>/files".
bool lies_in_a_trash(const QString& entry)
{
    if (!QDir::isAbsolutePath(entry))
        return false;
    const QDir files = QFileInfo(entry).dir();
    if (files.dirName() != u"files")
        return false;
    const QString trash = QFileInfo(files.absolutePath()).dir().dirName();
    const QString uid = QString::number(::getuid());
    const QString above = QFileInfo(QFileInfo(files.absolutePath()).absolutePath()).dir().dirName();
    return trash == u"Trash" || trash == QStringLiteral(".Trash-") + uid || (trash == uid && above == u".Trash");
}

// Qt's trash names files through the lossy conversion, so that a name with
// bytes that are no UTF-8 would send another file, or none, to the trash.
// Such a file goes into the home trash by its bytes, as the freedesktop
// trash asks: the info file is made first (exclusively, which claims the
// name in the trash), then the file is renamed into "files". Another file
// system than the home trash's is refused, not copied.
bool recycle_by_bytes(const QByteArray& absolute, QString* reason)
{
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QByteArray trash =
        encode_path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + "/Trash";
    if (make_folders(decode_path(trash + "/files")) != 0 || make_folders(decode_path(trash + "/info")) != 0)
        return fail(QStringLiteral("no trash folder could be made"));
    const qsizetype slash = absolute.lastIndexOf('/');
    const QByteArray name = absolute.mid(slash + 1);
    const QByteArray date = QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1();
    const QByteArray info_text =
        "[Trash Info]\nPath=" + absolute.toPercentEncoding("/") + "\nDeletionDate=" + date + "\n";
    for (int n = 1; n < 1000; ++n) {
        const QByteArray entry = n == 1 ? name : name + '.' + QByteArray::number(n);
        const QByteArray info = trash + "/info/" + entry + ".trashinfo";
        FileDescriptor fd = create_new_file(info, 0600);
        if (!fd) {
            if (errno == EEXIST)
                continue;
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
        const int written = write_all(fd.get(), info_text);
        const int closed = fd.close();
        int err = written ? written : closed;
        if (!err)
            err = rename_no_replace(absolute, trash + "/files/" + entry);
        if (!err)
            return true;
        remove_path(info);
        if (err == EEXIST)
            continue;
        return fail(err == EXDEV ? QStringLiteral("the trash is on another file system")
                                 : QString::fromLocal8Bit(std::strerror(err)));
    }
    return fail(QStringLiteral("the trash did not receive it"));
}

}  // namespace

bool recycle(const QString& path, QString* reason)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (has_raw_bytes(absolute))
        return recycle_by_bytes(encode_path(absolute), reason);
    QFile file(absolute);
    if (!file.moveToTrash()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    const QString in_trash = file.fileName();
    if (!lies_in_a_trash(in_trash)) {
        // Qt, when it cannot make the home trash, moves the file into
        // "files" and "info" folders of the working folder instead. The file
        // goes back where it was, and what was made for it goes away.
        const QFileInfo moved(in_trash);
        const QString files = moved.absolutePath();
        const QString info = QFileInfo(files).absolutePath() + QStringLiteral("/info");
        rename_no_replace(platform::encode_path(moved.absoluteFilePath()), platform::encode_path(absolute));
        QFile::remove(info + u'/' + moved.fileName() + QStringLiteral(".trashinfo"));
        QDir().rmdir(files);
        QDir().rmdir(info);
        if (reason)
            *reason = QStringLiteral("no trash folder could be made");
        return false;
    }
    // A dangling link counts as present, so ask for the entry, not its target.
    const QFileInfo left(absolute);
    const QFileInfo trashed(in_trash);
    const bool gone = !left.exists() && !left.isSymLink();
    const bool there = trashed.exists() || trashed.isSymLink();
    if (!(gone && there) && reason)
        *reason = QStringLiteral("the trash did not receive it");
    return gone && there;
}

std::optional<QString> start_detached(const QString& program, const QStringList& arguments)
{
    // Everything the children need is made before forking: after fork only
    // async-signal-safe calls are allowed in a threaded program.
    std::vector<QByteArray> storage;
    storage.push_back(platform::encode_path(program));
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return QString::fromLocal8Bit(std::strerror(err));
    }
    if (child == 0) {
        // A new session, then a second fork: the program is nobody's child
        // here, holds no terminal and lives on when this process ends.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // The report pipe moves to 3 and closes itself on exec; every other
        // descriptor is closed.
        ::dup3(report[1], 3, O_CLOEXEC);
        ::close_range(4, ~0U, 0);
        ::execv(argv[0], argv.data());
        const int err = errno;
        if (::write(3, &err, sizeof err) < 0) {
            // Nobody left to tell.
        }
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int err = 0;
    ssize_t n;
    do
        n = ::read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == sizeof err)
        return QString::fromLocal8Bit(std::strerror(err));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the process could not be created");
    return std::nullopt;
}

QString installer_asset_suffix()
{
    // Qt names the 64-bit ARM architecture "arm64"; release assets follow
    // the kernel's names, as uname -m prints them.
    QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        arch = QStringLiteral("aarch64");
    else if (arch == QLatin1String("i386"))
        arch = QStringLiteral("i686");
    return QStringLiteral("-linux-%1.run").arg(arch);
}

void release_free_memory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::optional<qint64> available_memory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "MemAvailable:   12345678 kB"
    for (const QByteArray& line : meminfo.readAll().split('\n'))
        if (line.startsWith("MemAvailable:")) {
            bool ok = false;
            const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
            if (ok)
                return kib * 1024;
        }
    return std::nullopt;
}

void prefer_large_pages(void* data, qint64 bytes)
{
    constexpr quintptr large = quintptr(2) << 20;
    const quintptr begin = (quintptr(data) + large - 1) & ~(large - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(large - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace voskel::platform
