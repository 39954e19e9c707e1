/*
 * Wraps POSIX file calls so that failures come back as errno values and descriptors close
 * themselves. Names cross the boundary through decode_path and encode_path, which share one escape
 * range of lone low surrogates for bytes that are not UTF-8. The whole-file readers first go
 * through open_document, which checks the opened descriptor and fills the stat they size their
 * buffers from, then loop on read until it gives 0. Functions that return a FileDescriptor report
 * failure as an invalid one with errno set, so cleanup on those paths must leave errno intact.
 * Writers that need durability flush the content first and rename afterwards, since the renames
 * here flush only the folder entry.
 */
#include "platform/posix_file.h"

#include "platform/platform.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <variant>

namespace voskel::platform {

namespace {

constexpr char16_t RAW_BYTE_BASE = 0xDC00;

// A byte below 0x80 is valid UTF-8 by itself, so only 0x80 to 0xFF ever need escaping. That limits
// the escape units to U+DC80 to U+DCFF; other low surrogates are not taken for bytes.
bool is_raw_byte(char16_t unit)
{
    return unit >= RAW_BYTE_BASE + 0x80 && unit <= RAW_BYTE_BASE + 0xFF;
}

// Whether the unit at `i` stands for a raw byte: a low surrogate of that
// range, unless it is the second half of a pair (U+1F4D3 ends in U+DCD3).
bool is_raw_byte_at(QStringView path, qsizetype i)
{
    return is_raw_byte(path[i].unicode()) && !(i > 0 && QChar::isHighSurrogate(path[i - 1].unicode()));
}

// The length of the valid UTF-8 sequence at `at`, or 0.
qsizetype valid_sequence(QByteArrayView bytes, qsizetype at, char32_t* code)
{
    // The cast matters where char is signed: without it 0xE2 would compare as a negative number
    // and fail the range tests below.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    qsizetype length = 0;
    char32_t value = 0, least = 0;
    if (lead < 0x80) {
        *code = lead;
        // `code` is written only on success; after a return of 0 it keeps the caller's value.
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // C0 and C1 are left out because they could only start overlong forms, and leads above F4
        // because they would pass U+10FFFF. `least` is the smallest value that needs this length,
        // which exposes the remaining overlong forms: E0 80 80 yields 0, below 0x800.
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is refused before its missing bytes are read.
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For E2 82 AC the value goes 0x2, 0x82, 0x20AC, the
        // euro sign.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no text.
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    *code = value;
    return length;
}

}  // namespace

QString decode_path(QByteArrayView native)
{
    QString out;
    out.reserve(native.size());
    for (qsizetype at = 0; at < native.size();) {
        char32_t code = 0;
        // A length of 0 means the byte at `at` starts no valid sequence.
        if (const qsizetype length = valid_sequence(native, at, &code)) {
            // QString holds UTF-16, so a code past U+FFFF takes two units. The low half may fall
            // in the escape range, which is why is_raw_byte_at looks at the unit before.
            if (code >= 0x10000) {
                out.append(QChar(QChar::highSurrogate(code)));
                out.append(QChar(QChar::lowSurrogate(code)));
            } else {
                out.append(QChar(char16_t(code)));
            }
            at += length;
        } else {
            // Only one byte is escaped before decoding is tried again, so a broken sequence loses
            // nothing after it: E2 82 61 becomes U+DCE2, U+DC82 and "a".
            out.append(QChar(char16_t(RAW_BYTE_BASE + static_cast<unsigned char>(native[at]))));
            ++at;
        }
    }
    return out;
}

QByteArray encode_path(QStringView path)
{
    QByteArray out;
    // Three bytes per unit is enough: a single unit encodes to at most three, and a surrogate pair
    // to four for its two units.
    out.reserve(path.size() * 3);
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        // No look at the previous unit is needed here, because the low half of a pair is consumed
        // together with its high half below and never reaches this test.
        if (is_raw_byte(unit)) {
            out.append(char(unit - RAW_BYTE_BASE));
            continue;
        }
        // A pair must be converted in one piece; its halves passed to toUtf8 separately would not
        // give the character's four bytes.
        qsizetype end = i + 1;
        if (QChar::isHighSurrogate(unit) && end < path.size() && QChar::isLowSurrogate(path[end].unicode()))
            ++end;
        out.append(path.mid(i, end - i).toUtf8());
        // The loop's own increment then lands on `end`, the first unit not yet converted.
        i = end - 1;
    }
    return out;
}

bool has_raw_bytes(QStringView path)
{
    for (qsizetype i = 0; i < path.size(); ++i)
        if (is_raw_byte_at(path, i))
            return true;
    return false;
}

QString shown_path(QStringView path)
{
    // Names without escapes come back unchanged. A name that literally contains the text \xFF
    // looks the same as one with the byte 0xFF, so the result is for display and cannot be turned
    // back into a path.
    if (!has_raw_bytes(path))
        return path.toString();
    QString out;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (is_raw_byte_at(path, i))
            out += QStringLiteral("\\x") +
                QString::number(path[i].unicode() - RAW_BYTE_BASE, 16).toUpper().rightJustified(2, u'0');
        else
            out += path[i];
    }
    return out;
}

// The source is left at -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : _fd(std::exchange(other._fd, -1))
{}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this test a self-move would close the descriptor and end up holding -1. The result
    // of closing the old descriptor is dropped, so a writer calls close() itself before assigning
    // over it.
    if (this != &other) {
        close();
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (_fd >= 0) {
        // A destructor must not change the errno that its scope reports.
        const int saved = errno;
        ::close(_fd);
        errno = saved;
    }
}

int FileDescriptor::close()
{
    if (_fd < 0)
        return 0;
    // The member becomes -1 before the call, so a failed close is not repeated by the destructor.
    // On Linux the number is released even then and may already belong to another open.
    const int closed = ::close(std::exchange(_fd, -1));
    return closed == 0 ? 0 : errno;
}

FileDescriptor create_new_file(const QByteArray& path, unsigned mode)
{
    // O_EXCL with O_CREAT makes the existence check and the creation one step, so two callers
    // cannot both create the file. The umask still reduces `mode`.
    return FileDescriptor(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

int try_lock(int fd)
{
    // LOCK_NB makes flock return at once with EWOULDBLOCK when the lock is held; only an
    // interrupted call is repeated.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

FileDescriptor lock_file(const QByteArray& path, unsigned mode, int wait_ms)
{
    FileDescriptor fd(::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    if (!fd)
        return fd;
    // A lock that is not free yet is asked for again every few milliseconds:
    // a blocking flock(2) cannot be given a time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    // The lock is tried before the clock is looked at, so a wait of 0 still makes one attempt.
    // Errors other than EWOULDBLOCK end the wait at once, since waiting would not cure them.
    for (;;) {
        const int err = try_lock(fd.get());
        if (err == 0)
            return fd;
        if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            // The file is closed first and errno set last, because the close in the assignment may
            // overwrite errno.
            fd = {};
            errno = err;
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int write_all(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        // A write may take only part of the data: if 60 of 100 bytes go out, the next round starts
        // at byte 60 with 40 left. After an error, earlier parts may already be in the file.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

int sync_file(int fd)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

int sync_data(int fd)
{
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

int sync_path(const QByteArray& path)
{
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return errno;
    return sync_file(fd.get());
}

int rename_path(const QByteArray& from, const QByteArray& to)
{
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

int durable_rename(const QByteArray& from, const QByteArray& to)
{
    // Only the new name is made durable here. The caller must have flushed the file's content
    // before, or a power cut could leave the new name on incomplete data.
    if (const int err = rename_path(from, to))
        return err;
    flush_folder(folder_of(to));
    return 0;
}

int rename_no_replace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        // ENOSYS comes from a kernel without the call. EINVAL can also mean an impossible move,
        // such as a folder into itself; the plain rename below then reports it again.
        if (err != EINVAL && err != ENOSYS)
            return err;
        // A file system without the flag: a check and a rename, which leaves
        // a moment in which a file that appears could be replaced.
        if (entry_exists(to))
            return EEXIST;
        if (const int plain = rename_path(from, to))
            return plain;
    }
    flush_folder(folder_of(to));
    return 0;
}

void flush_folder(const QByteArray& folder)
{
    const FileDescriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
}

void flush_file_system(const QByteArray& path)
{
    // O_DIRECTORY means `path` must name a folder; for a plain file the open fails and nothing is
    // flushed.
    const FileDescriptor dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::syncfs(dir.get());
}

int remove_path(const QByteArray& path)
{
    return ::unlink(path.constData()) == 0 ? 0 : errno;
}

long longest_name(const QByteArray& folder)
{
    const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    // pathconf gives -1 both for an error and for no fixed limit; both fall back to NAME_MAX.
    return limit > 0 ? limit : NAME_MAX;
}

int remove_empty_folder(const QByteArray& path)
{
    return ::rmdir(path.constData()) == 0 ? 0 : errno;
}

QByteArray folder_of(const QByteArray& path)
{
    // "a/b.txt" gives "a", and a trailing slash counts as the separator, so "a/b/" gives "a/b".
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

QByteArray resolve_links(QByteArray path)
{
    // The hop limit ends a loop of links, in which case the path reached so far is returned.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), buf, sizeof buf - 1);
        if (n <= 0)
            return path;
        QByteArray target(buf, n);
        // A relative target counts from the folder of the link, not the working directory: a link
        // /a/b to "c" leads to /a/c.
        path = target.startsWith('/') ? target : folder_of(path) + '/' + target;
    }
    return path;
}

std::optional<unsigned> file_permission_bits(const QByteArray& path, bool follow_links)
{
    struct stat st {};
    const int got = follow_links ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    if (got != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // The mask drops the file type but keeps setuid, setgid and sticky: 0100644 becomes 0644.
    return static_cast<unsigned>(st.st_mode & 07777);
}

int set_permission_bits(int fd, unsigned bits)
{
    return ::fchmod(fd, static_cast<mode_t>(bits)) == 0 ? 0 : errno;
}

EntryKind entry_kind(const QByteArray& path)
{
    struct stat st {};
    // Any lstat failure counts as Missing, including a folder above that may not be searched.
    if (::lstat(path.constData(), &st) != 0)
        return EntryKind::Missing;
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    if (S_ISLNK(st.st_mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

bool entry_exists(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// Opens a regular file of at most `limit` bytes for reading, or gives the
// reason it is refused.
static std::variant<FileDescriptor, int> open_document(const QByteArray& path, qint64 limit, struct stat& st)
{
    // Non-blocking open: a named pipe must not hang the program.
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return errno;
    // Asking the descriptor rather than the path ensures that the file checked is the one read,
    // even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    // Folders, pipes and devices are not documents (a device may never end).
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // This is an early refusal by the size at the open; the readers count again as they go, since
    // the file may grow.
    if (limit >= 0 && st.st_size > limit)
        return EFBIG;
    return fd;
}

std::optional<QByteArray> read_file(const QByteArray& path, qint64 limit, int* err,
                                    const std::function<bool(qint64, qint64)>& progress)
{
    auto fail = [&](int code) -> std::optional<QByteArray> {
        if (err)
            *err = code;
        return std::nullopt;
    };
    struct stat st {};
    auto opened = open_document(path, limit, st);
    if (const int* code = std::get_if<int>(&opened))
        return fail(*code);
    const FileDescriptor& fd = std::get<FileDescriptor>(opened);
    QByteArray data;
    // Read straight into the buffer; the size is only a hint, the file may
    // grow or shrink while it is read.
    data.resize(static_cast<qsizetype>(st.st_size) + 1);
    prefer_large_pages(data.data(), data.size());
    qsizetype used = 0;
    for (;;) {
        // Reached when the file is longer than stat said. The constant makes growth useful from
        // tiny sizes: a reported size of 0 starts at 1 byte and grows to 4098.
        if (used == data.size())
            data.resize(data.size() * 2 + 4096);
        // In chunks when someone watches, so that a big file can be stopped.
        constexpr qsizetype CHUNK = qsizetype(16) << 20;
        const qsizetype room = progress ? std::min(data.size() - used, CHUNK) : data.size() - used;
        const ssize_t n = ::read(fd.get(), data.data() + used, static_cast<size_t>(room));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        used += n;
        if (limit >= 0 && used > limit)
            return fail(EFBIG);
        // The limit is checked before progress is asked, and an empty file never calls it.
        if (progress && !progress(used, static_cast<qint64>(st.st_size)))
            return fail(ECANCELED);
    }
    data.truncate(used);
    return data;
}

int read_file_into(const QByteArray& path, qint64 limit, QByteArray& buffer)
{
    struct stat st {};
    auto opened = open_document(path, limit, st);
    if (const int* code = std::get_if<int>(&opened))
        return *code;
    const FileDescriptor& fd = std::get<FileDescriptor>(opened);
    // The buffer's room is kept between calls: resizing within it frees
    // and allocates nothing.
    const qsizetype room = static_cast<qsizetype>(limit >= 0 ? limit : st.st_size) + 1;
    if (buffer.capacity() < room)
        buffer.reserve(room);
    buffer.resize(room);
    qsizetype used = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data() + used, static_cast<size_t>(buffer.size() - used));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        used += n;
        if (used == buffer.size()) {
            if (limit >= 0)
                return EFBIG;  // grew past the limit while being read
            buffer.resize(buffer.size() * 2);
        }
    }
    // Only success trims the buffer to the bytes read; after a failed read it keeps its working
    // size, so callers must check the result first.
    buffer.resize(used);
    return 0;
}

bool read_file_chunks(const QByteArray& path, qint64 limit, int* err,
                      const std::function<bool(QByteArrayView chunk, qint64 size)>& chunk)
{
    auto fail = [&](int code) {
        if (err)
            *err = code;
        return false;
    };
    struct stat st {};
    auto opened = open_document(path, limit, st);
    if (const int* code = std::get_if<int>(&opened))
        return fail(*code);
    const FileDescriptor& fd = std::get<FileDescriptor>(opened);
    // Small enough to stay in the processor's cache between the copy out of
    // the page cache and the caller's pass over it.
    constexpr qsizetype CHUNK = qsizetype(256) << 10;
    QByteArray buffer(CHUNK, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), static_cast<size_t>(CHUNK));
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        total += n;
        if (limit >= 0 && total > limit)
            return fail(EFBIG);
        // The view points into the one buffer that the next read overwrites, so the callback must
        // copy what it wants to keep. An empty file succeeds without a call.
        if (!chunk(QByteArrayView(buffer.constData(), n), static_cast<qint64>(st.st_size)))
            return fail(ECANCELED);
    }
}

int readable_file_mtime(const QByteArray& path, std::time_t* mtime)
{
    const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (mtime)
        *mtime = st.st_mtime;
    return 0;
}

namespace {
FileStamp stamp_of(const struct stat& st)
{
    FileStamp stamp;
    stamp.size = qint64(st.st_size);
    // Seconds and nanoseconds join in one number: 5 s and 20 ns give 5000000020.
    stamp.mtime_ns = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A program can set the modification time back, but doing so moves the change time. With inode
    // and device, a file replaced by another of equal size and time also shows.
    stamp.ctime_ns = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.inode = quint64(st.st_ino);
    stamp.device = quint64(st.st_dev);
    stamp.is_dir = S_ISDIR(st.st_mode);
    return stamp;
}
}  // namespace

std::optional<FileStamp> file_stamp(const QByteArray& path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    return stamp_of(st);
}

std::optional<FileStamp> descriptor_stamp(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return stamp_of(st);
}

FileDescriptor open_existing(const QByteArray& path)
{
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Closing comes before setting errno, as in lock_file. Anything but a regular file,
        // folders included, reports EINVAL.
        fd = {};
        errno = EINVAL;
    }
    return fd;
}

std::optional<QStringList> list_folder(const QString& folder, int* err)
{
    DIR* dir = ::opendir(encode_path(folder).constData());
    if (!dir) {
        if (err)
            *err = errno;
        return std::nullopt;
    }
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        // Skips just "." and ".."; the tests stop at the terminating zero, so a one-letter name is
        // not read past its end.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        names.append(decode_path(n));
    }
    ::closedir(dir);
    return names;
}

int make_folders(const QString& folder)
{
    const QByteArray path = encode_path(folder);
    if (path.isEmpty())
        return ENOENT;
    // Each level in turn, from the top: mkdir tells apart a folder that is
    // there (EEXIST, then checked to be a folder) from one that cannot be made.
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        const QByteArray part = path.left(end);
        // A part ending in a slash is the root or a repeated or trailing slash, as in "a//b", and
        // names no new level.
        if (part.endsWith('/'))
            continue;
        if (::mkdir(part.constData(), 0777) == 0)
            continue;
        // Saved because the stat below may overwrite it. stat follows links, so a link to a folder
        // serves as a level; levels made before a failure stay.
        const int err = errno;
        struct stat st;
        if (err == EEXIST && ::stat(part.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            return ENOTDIR;
        }
        return err;
    }
    return 0;
}

int make_private_folder(const QString& folder)
{
    if (const int err = make_folders(folder))
        return err;
    const QByteArray path = encode_path(folder);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    // A new folder under umask 022 has 0755 and is narrowed to 0700 here, while the folders above
    // keep their mode. One already at 0700 is left alone.
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return errno;
    return 0;
}

}  // namespace voskel::platform
