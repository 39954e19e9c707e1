#pragma once
// File services on POSIX systems, shared by every code path that writes or
// reads files byte for byte: a descriptor that closes itself, complete
// writes, renames that survive a power cut, whole-file reads and folder
// listings. Paths here are native (encoded) file names. Failures are errno
// values, so that the caller words the message; 0 means success.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ctime>
#include <functional>
#include <optional>

namespace voskel::platform {

// File names are bytes, and not every name is UTF-8. Qt's own conversion
// (QFile::encodeName) turns every undecodable byte into U+FFFD, so that
// "a\xff" and "a\xfe" both come back as the valid name "a\uFFFD", another
// file. These keep every byte instead: a byte b that is not part of valid
// UTF-8 becomes the lone surrogate U+DC00 + b, which no valid name decodes
// to, and turns back into b. Every path handed to the system goes through
// encode_path, every name the system gives through decode_path.
QString decode_path(QByteArrayView native);
QByteArray encode_path(QStringView path);
// Whether the path holds bytes that are no text.
bool has_raw_bytes(QStringView path);
// The path for showing: each undecodable byte as \xHH.
QString shown_path(QStringView path);

// Owns one open file descriptor and closes it exactly once.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return _fd; }
    explicit operator bool() const { return _fd >= 0; }
    // Closes now and gives 0 or errno: on some file systems a failed close is
    // where a lost write shows, so writers must look at it.
    int close();

private:
    int _fd = -1;
};

// A file that must not exist yet, opened for writing; never through a
// symbolic link. Invalid with errno set on failure.
FileDescriptor create_new_file(const QByteArray& path, unsigned mode);
// Advisory whole-file locks (flock(2)). A lock belongs to the open file, not
// to the process: two opens of one file exclude each other even within one
// process, and the system drops the lock when the file is closed or its
// holder ends in any way, so a crash never leaves a lock behind.
//
// Opens (creating it with `mode` when missing; never through a symbolic link)
// and locks the file at `path`, waiting at most `wait_ms` for another holder
// to let go. Invalid with errno set (EWOULDBLOCK when the time ran out).
FileDescriptor lock_file(const QByteArray& path, unsigned mode, int wait_ms);
// Locks an open file without waiting: 0, EWOULDBLOCK while another open of it
// holds a lock, or another errno.
int try_lock(int fd);

// Every byte, retrying interrupted and partial writes.
int write_all(int fd, const char* data, qsizetype size);
inline int write_all(int fd, const QByteArray& data)
{
    return write_all(fd, data.constData(), data.size());
}
// Flushes an open file's data to the disk.
int sync_file(int fd);
// Flushes the data only, not times that nobody reads back (fdatasync(2)):
// for a log appended to many times a minute.
int sync_data(int fd);
// Opens, flushes and closes the file at `path`.
int sync_path(const QByteArray& path);

// rename(2): replaces the entry at `to` (a link there is replaced, not
// followed).
int rename_path(const QByteArray& from, const QByteArray& to);
// A rename that never replaces: EEXIST when anything stands at `to` (a
// dangling link included), checked by the system in the same step as the
// rename, so a file that appears meanwhile is not overwritten either. Folders
// and files alike; the folder that holds `to` is flushed after it.
int rename_no_replace(const QByteArray& from, const QByteArray& to);
// A rename that is on the disk when this returns: the folder that holds `to`
// is flushed after it. The flush is best effort: a folder that may be
// written but not listed must not turn a completed rename into a failure.
int durable_rename(const QByteArray& from, const QByteArray& to);
// Flushes a folder's entries (best effort).
void flush_folder(const QByteArray& folder);
// Flushes the whole file system that holds `path` (best effort): cheaper
// than one flush per file when many new files must all be durable.
void flush_file_system(const QByteArray& path);
// unlink(2): removes the entry itself, never what a link names.
int remove_path(const QByteArray& path);
// Removes an empty folder; 0 or the errno (ENOTEMPTY when anything is in it).
int remove_empty_folder(const QByteArray& path);

// The longest name, in bytes, of an entry of `folder` (NAME_MAX when the
// folder cannot tell).
long longest_name(const QByteArray& folder);

// The folder part of a path: "." for a bare name, "/" for an entry of the root.
QByteArray folder_of(const QByteArray& path);
// Follows a chain of symbolic links to the path of the file they finally
// name, which need not exist yet.
QByteArray resolve_links(QByteArray path);
// The permission bits of the regular file at `path` (through links when
// `follow_links`); nothing when no regular file stands there.
std::optional<unsigned> file_permission_bits(const QByteArray& path, bool follow_links);
int set_permission_bits(int fd, unsigned bits);
// What stands at `path` itself: a link is not followed. Other is a pipe, a
// device or a socket.
enum class EntryKind { Missing, File, Folder, Link, Other };
EntryKind entry_kind(const QByteArray& path);
// True when anything stands at `path`, a dangling link included.
bool entry_exists(const QByteArray& path);

// The whole content of a regular file. Folders, pipes and devices are
// refused without blocking (EISDIR or EINVAL), and so is a file longer than
// `limit` bytes (EFBIG) when `limit` is not negative. Nothing with `*err` set
// on failure.
// With `progress`, reads in chunks of 16 MiB and asks after each whether to
// go on (given the bytes read and the size at the open); a stop gives nothing
// with ECANCELED.
std::optional<QByteArray> read_file(const QByteArray& path, qint64 limit, int* err,
                                    const std::function<bool(qint64, qint64)>& progress = {});
// The same refusals as read_file, the content read into `buffer`, whose
// storage is reused from call to call (many small files read without an
// allocation each). 0 or errno.
int read_file_into(const QByteArray& path, qint64 limit, QByteArray& buffer);
// The same refusals as read_file, but the file is handed over a chunk at a
// time (the bytes and the size at the open) and never held whole; `chunk`
// returning false stops the read (ECANCELED). True when the read ended.
bool read_file_chunks(const QByteArray& path, qint64 limit, int* err,
                      const std::function<bool(QByteArrayView chunk, qint64 size)>& chunk);
// Opens a file for reading to learn whether it can be read and when it was
// last changed; a folder gives EISDIR.
int readable_file_mtime(const QByteArray& path, std::time_t* mtime);
// What tells one state of a file or folder from the next without reading
// it: size, change time to the nanosecond and identity. A folder's stamp
// changes when an entry is added, removed or renamed in it.
struct FileStamp {
    qint64 size = 0;
    qint64 mtime_ns = 0;
    qint64 ctime_ns = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool is_dir = false;

    bool operator==(const FileStamp&) const = default;
};
// stat(2) through links; nothing when nothing can be asked there.
std::optional<FileStamp> file_stamp(const QByteArray& path);
// The same for an open file (fstat(2)).
std::optional<FileStamp> descriptor_stamp(int fd);
// An existing regular file opened for reading (and for locking), never
// through a symbolic link and never created; invalid with errno set.
FileDescriptor open_existing(const QByteArray& path);

// Every name in the folder, hidden ones and folders included, in the
// system's order; nothing when the folder cannot be listed, with `*err` set
// when given.
std::optional<QStringList> list_folder(const QString& folder, int* err = nullptr);
// Makes a folder and any missing folders above it (mode 0777 less the umask);
// a folder already there is success. 0 or errno.
int make_folders(const QString& folder);
// The same, with the last folder private to the user (mode 0700, also when
// it was there already). 0 or errno.
int make_private_folder(const QString& folder);

}  // namespace voskel::platform
