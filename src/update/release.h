#pragma once
// The release check: a small JSON document naming the latest release, its
// installer and its notes.

#include "core/json_text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace voskel {

// The release document's address, set when the program is built; empty
// makes every check fail.
extern const QString UPDATE_CHECK_URL;
// The minisign public keys trusted for installers, set when the program is
// built (one, or two while a key is being rotated).
QStringList trusted_update_keys();

inline constexpr int UPDATE_CHECK_INTERVAL = 7200;    // seconds between automatic checks
inline constexpr int UPDATE_CHECK_TIMEOUT = 5;        // seconds
inline constexpr int UPDATE_CHECK_POLL_MS = 7200000;  // the automatic-check timer
inline constexpr qsizetype RELEASE_DOCUMENT_LIMIT = 1048576;
inline constexpr int RELEASE_NOTES_LIMIT = 500;  // characters

struct ReleaseInfo {
    QString version;  // never empty in a fetched release
    std::optional<QString> download_url;
    std::optional<QString> page_url;
    QString notes;
    // The installer's size as the document declares it: the download stops
    // past it.
    std::optional<qint64> download_size;

    bool operator==(const ReleaseInfo&) const = default;

    // The settings form: an object with the five keys, absent values as null.
    Json to_settings() const;
    // From the settings: nothing unless a non-empty object; a version that is
    // not text reads as empty.
    static std::optional<ReleaseInfo> from_settings(const Json& value);
};

// The release named by a document's bytes, or nothing.
std::optional<ReleaseInfo> parse_release_document(const QByteArray& bytes);

// Fetches and reads the release document; nothing on any failure, or once
// `cancelled` says so. Blocks: run it on a worker thread.
std::optional<ReleaseInfo> fetch_latest_release(const QString& url = UPDATE_CHECK_URL,
                                                int timeout_ms = UPDATE_CHECK_TIMEOUT * 1000,
                                                const std::function<bool()>& cancelled = {});

}  // namespace voskel
