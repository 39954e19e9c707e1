#pragma once
// The archive file: a ZIP whose first member is a JSON manifest and whose
// other members are notebooks lying flat beside it. Writing, recognising and
// unpacking; choosing files, folders and every message belong to the window.

#include "core/json_text.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace voskel {

inline const QString ARCHIVE_EXT = QStringLiteral(".vsx");
inline const QString ARCHIVE_FORMAT = QStringLiteral("VoskelArchive");
inline const QString ARCHIVE_MANIFEST = QStringLiteral("voskel.json");
inline constexpr int ARCHIVE_VERSION = 1;

// Limits that keep a hostile archive from exhausting memory or disk: nothing
// of an archive is written when one of its notebook members declares more
// than MAX_MEMBER_SIZE bytes or all of them together more than
// MAX_ARCHIVE_SIZE.
inline constexpr qint64 MAX_MEMBER_SIZE = qint64(1) << 30;
inline constexpr qint64 MAX_ARCHIVE_SIZE = qint64(4) << 30;
// A longer manifest is not one of ours: it holds some sixty bytes per
// notebook besides the file name, and a parse of a hostile one must stay
// within bounded memory.
inline constexpr qint64 MAX_MANIFEST_SIZE = qint64(8) << 20;

// The manifest as written or as found: always an object whose `format` is
// ARCHIVE_FORMAT; everything else it holds is kept.
struct ArchiveManifest {
    Json document;

    // `name` when it is text, else empty.
    QString name() const;
};

// How far a write or an unpacking has come, shared between the thread that
// does the work and the one that shows it; and the way to stop it. The
// worker only stores figures, so watching costs it nothing.
struct ArchiveProgress {
    std::atomic<qint64> files_done {0};
    std::atomic<qint64> files_total {0};
    std::atomic<qint64> bytes_done {0};
    std::atomic<qint64> bytes_total {0};
    // Set by the watcher; the work stops at its next step. A write then
    // leaves the target as it was, an unpacking keeps the notebooks read in
    // full and files them in the folder's metadata.
    std::atomic<bool> cancel {false};
    // Runs on the working thread after each notebook packed or unpacked
    // (tests hold the work there).
    std::function<void()> after_member;

    void set_current(const QString& name);
    QString current() const;

private:
    mutable std::mutex _lock;
    QString _current;
};

// Packs the notebooks into `target`, replacing it only once the new archive
// is complete. `colors` maps a notebook's file name to its colour name.
// Members lie flat under the notebooks' file names; a notebook whose name an
// earlier one already took goes in as "Plans (2).vsk" (the first number that
// no other notebook's name has), and the manifest names it so.
// Gives the manifest written, or nothing with `error` set.
std::optional<ArchiveManifest> write_archive(const QString& target, const QStringList& notebooks,
                                             const QString& name = QString(),
                                             const QHash<QString, QString>& colors = {}, QString* error = nullptr,
                                             ArchiveProgress* progress = nullptr);

// The manifest when the file is an archive of this program; never fails.
std::optional<ArchiveManifest> read_archive_manifest(const QString& path);
// The manifest from its member's bytes, by the same rules. For the fuzzer.
std::optional<ArchiveManifest> parse_archive_manifest(const QByteArray& bytes);

// The plain file name a member unpacks as, or nothing when it must not be
// unpacked: folder parts are dropped, anything that could climb out of the
// target folder or name a drive is refused.
std::optional<QString> safe_member_name(const QString& member);

// Unpacks the notebook members into the existing `folder`, replacing files of
// the same name, and records the archive's order and colours in the folder's
// metadata. Members that flatten to a name an earlier member took are written
// as "N (2).vsk" and so on, under a name that no file of the folder and no
// other member has, so that none is lost. Gives the paths written in order,
// or nothing with `error` set; notebooks written before a failure stay.
// With `progress` cancelled it gives nothing and no error.
std::optional<QStringList> extract_archive(const QString& archive, const QString& folder, QString* error = nullptr,
                                           ArchiveProgress* progress = nullptr);

// Whether the file is a ZIP file at all (an empty file is not).
bool is_zip_file(const QString& path);
// The names the notebook members would be unpacked as, before names taken
// twice are told apart; nothing when the file cannot be read as a ZIP.
std::optional<QStringList> archive_notebook_names(const QString& archive);

}  // namespace voskel
