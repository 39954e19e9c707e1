#pragma once
// Durable replacement of a file's content.

#include "core/chunked_output.h"
#include "core/text.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace voskel {

// What a write does with a symbolic link at the target's place.
enum class AtLink {
    // Writes the file that the link names: users keep notebooks and settings
    // in synced folders through links.
    Follow,
    // Replaces the link by the file: for the program's housekeeping files in
    // folders that come from other people, where a planted link must not
    // redirect the write.
    Replace,
};

// The name a new version of the file `target` is written under before it is
// renamed over it: "<target>.tmp" beside it, or, when that would be a longer
// file name than the folder allows (with `room` bytes kept free for a
// library's own suffix), a short hidden name in the same folder made from
// the target's name, so that every file that can be opened can be saved.
QByteArray temporary_sibling(const QByteArray& target, int room = 0);

// Replaces the file at `path` with `data`: writes `temporary_sibling` of the
// file written (created exclusively, never through a link), gives it that
// file's permission bits, flushes it to the disk, renames it over the file
// and flushes the folder (as far as the folder allows). Gives nothing on
// success, else the system's description of the failure; on failure the
// target is untouched and no temporary file is left behind.
std::optional<QString> atomic_write(const QString& path, const QByteArray& data, AtLink at_link = AtLink::Follow);
// The same with the content made while it is written, a part at a time, so
// that a file of gigabytes is never held whole in memory.
std::optional<QString> atomic_write(const QString& path, const std::function<void(ChunkedOutput&)>& write,
                                    AtLink at_link = AtLink::Follow);

// Told the bytes read so far and the file's size when it was opened, between
// chunks of a read; false stops the read.
using ReadProgress = std::function<bool(qint64 done, qint64 size)>;

// Reads a whole regular file; gives nothing and fills `error` on failure.
// With a `limit` that is not negative, a longer file counts as a failure.
// With `progress`, reads in chunks and reports after each; a read it stops
// gives nothing with READ_CANCELLED as the error.
std::optional<QByteArray> read_whole_file(const QString& path, QString* error = nullptr, qint64 limit = -1,
                                          const ReadProgress& progress = {});
inline const QString READ_CANCELLED = QStringLiteral("cancelled");

// A user's text file as decode_user_text gives it, decoded a chunk at a time
// as it is read, so that its bytes are never held whole beside the text.
struct UserText {
    QString text;
    // The status bar's counts, taken while decoding a big text (counting a
    // text of hundreds of megabytes again would take the window seconds).
    std::optional<TextTally> tally;
};
// Fails as read_whole_file does.
std::optional<UserText> read_user_text(const QString& path, QString* error = nullptr,
                                       const ReadProgress& progress = {});

}  // namespace voskel
