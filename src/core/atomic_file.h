#pragma once
// Durable replacement of a file's content.

#include <QByteArray>
#include <QString>

#include <optional>

namespace voskel {

// Replaces the file at `path` with `data`: writes "<path>.tmp" (created
// exclusively, never through a link), gives it the target's permission bits,
// flushes it to the disk, renames it over the target and flushes the folder
// (as far as the folder allows).
// A symbolic link at `path` is followed to the file it names. Gives nothing on
// success, else the system's description of the failure; on failure the
// target is untouched and no ".tmp" file is left behind.
std::optional<QString> atomic_write(const QString& path, const QByteArray& data);

// Reads a whole regular file; gives nothing and fills `error` on failure.
// With a `limit` that is not negative, a longer file counts as a failure.
std::optional<QByteArray> read_whole_file(const QString& path, QString* error = nullptr, qint64 limit = -1);

}  // namespace voskel
