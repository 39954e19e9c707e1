#pragma once
// A folder of notebooks ("cabinet") and its small metadata file, which keeps
// the folder's colour and the order and colours of its notebooks. Free
// functions only: the sidebar owns the in-memory copies and hands them back
// here to be written.

#include "core/json_text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace voskel {

inline const QString CABINET_FILE = QStringLiteral("voskel-folder.json");
// Older names, read when the current file is missing or unreadable; never written.
inline const QStringList LEGACY_CABINET_FILES = {QStringLiteral("cabinet.json")};
inline const QString CABINET_FORMAT = QStringLiteral("VoskelCabinet");
inline constexpr int CABINET_VERSION = 1;
// A longer metadata file counts as unreadable. An entry takes some sixty
// bytes besides its file name, so this holds tens of thousands of notebooks,
// and it keeps the parse of a hostile file to a bounded amount of memory.
inline constexpr qint64 MAX_CABINET_FILE_SIZE = qint64(8) << 20;

struct CabinetEntry {
    QString file;   // file name with extension, no directory part
    QString color;  // a colour name

    bool operator==(const CabinetEntry&) const = default;
};

struct CabinetMeta {
    QString name;  // always the folder's own name once loaded
    QString color = QStringLiteral("teal");
    // The folder's notebook order. Entries may name files that are gone and
    // may repeat a name; both survive a load and a save.
    std::vector<CabinetEntry> files;

    bool operator==(const CabinetMeta&) const = default;
};

// Never fails: anything missing or malformed falls back to the defaults.
CabinetMeta load_cabinet(const QString& folder);
// Parses the bytes of a metadata file; nothing when they are no JSON at all
// (the caller then tries the next file name). Exposed for the fuzzer.
std::optional<CabinetMeta> parse_cabinet(const QByteArray& bytes);
// The entries of a list of {"file", "color"} objects, as both the metadata
// file and an archive's manifest hold them: items that are not objects or
// whose file is not text are dropped, unknown colours become teal.
std::vector<CabinetEntry> cabinet_entries(const Json& list);
// The folder's display name: its last path component, or the path itself for
// a root.
QString cabinet_name(const QString& folder);
// True when written; false on any file-system failure, reported nowhere.
bool save_cabinet(const QString& folder, const CabinetMeta& meta);
// The metadata file's exact text for `meta`.
QByteArray cabinet_document(const CabinetMeta& meta);
// Notebook file names of the folder: stored order first, then the rest sorted
// without regard to case.
QStringList cabinet_files(const QString& folder, const CabinetMeta& meta);
// A name with the extension of a notebook (".vsk" or the legacy ".qlm").
bool is_notebook_name(const QString& name);

}  // namespace voskel
