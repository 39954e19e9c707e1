#pragma once
// Downloading a release's installer, checking that it is genuinely signed,
// and starting it. Blocking functions for the download worker; the progress
// window and the questions belong to the window.

#include "update/release.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace voskel {

inline constexpr qint64 DOWNLOAD_READ_SIZE = 65536;
inline constexpr qint64 DOWNLOAD_REPORT_STEP = 131072;
inline constexpr int DOWNLOAD_TIMEOUT = 15;  // seconds, for connecting and for each read
inline constexpr qsizetype SIGNATURE_LIMIT = 64 * 1024;
// The most an installer may take, also when the release document declares
// more: far above any release, far below what would fill a disk.
inline constexpr qint64 DOWNLOAD_SIZE_LIMIT = 256LL * 1024 * 1024;
inline const QString SIGNATURE_SUFFIX = QStringLiteral(".minisig");

// Bytes so far and the total (0 when the server sent no usable length).
using ProgressFn = std::function<void(qint64 done, qint64 total)>;
using CancelFn = std::function<bool()>;

struct DownloadResult {
    enum Status { Complete, Cancelled, Failed };
    Status status = Failed;
    QString error;  // when failed: the description, with code and reason for an error status
};

// Downloads `url` to `destination` by way of "<destination>.part"; only a
// complete download reaches the destination, and no ".part" file is left
// behind by a failure or a cancel. A body of more than `limit` bytes fails.
DownloadResult download_update_asset(const QString& url, const QString& destination, const ProgressFn& progress,
                                     const CancelFn& cancelled, int timeout_ms = DOWNLOAD_TIMEOUT * 1000,
                                     qint64 limit = DOWNLOAD_SIZE_LIMIT);

// A small file (the detached signature) into memory; nothing with `error`
// set on failure, when it passes `limit` bytes or once `cancelled` says so.
std::optional<QByteArray> fetch_small_file(const QString& url, qsizetype limit, int timeout_ms, QString* error,
                                           const CancelFn& cancelled = {});

// "Voskel-<version>" and the platform's installer ending
// ("-linux-x86_64.run"), the version reduced to ASCII letters, digits, ".",
// "-" and "_".
QString installer_file_name(const QString& version);
// A fresh folder only this user can enter, in the system's temporary folder:
// nobody else can plant or swap the installer there. Folders of earlier
// downloads that no running program holds any more are removed first.
std::optional<QString> create_installer_folder(QString* error = nullptr);

struct InstallerCommand {
    QString program;
    QStringList arguments;
};
// The self-extracting installer with the options that make it install
// without questions and without a terminal: into `prefix`, once the process
// `waiting_for` (this program) has ended, after which it starts the
// program it installed.
InstallerCommand _installer_cmdline(const QString& installer, const QString& prefix, qint64 waiting_for);
// Starts it detached: it inherits no descriptors and outlives the program.
// Nothing on success, else the failure's description.
std::optional<QString> start_installer(const QString& installer, const QString& prefix);

// The download worker's whole job: two attempts at most (a second one only
// when the first address was not found and the release document now names
// another, newer than the running version), then the signature check of the
// version actually downloaded.
struct InstallerJob {
    QString url;
    QString version;
    std::optional<qint64> size;  // as the release document declares it; lowers the cap, never raises it
    ProgressFn progress;
    CancelFn cancelled;
    // Fetches the release document again (fetch_latest_release in the program).
    std::function<std::optional<ReleaseInfo>()> refetch_release;
    // Keeps a fresh release found on the way (the window stores and saves it).
    std::function<void(const ReleaseInfo&)> store_release;
    QStringList trusted_keys = trusted_update_keys();
    QString folder;  // empty: a fresh private folder, removed again unless it holds the installer
    int timeout_ms = DOWNLOAD_TIMEOUT * 1000;
};

struct InstallerOutcome {
    enum Status { Ready, Cancelled, Failed };
    Status status = Failed;
    QString installer;  // when ready: the verified file
    QString error;      // when failed
    QString version;    // when ready: the version verified, which a retry may have changed
};

InstallerOutcome download_installer(const InstallerJob& job);

}  // namespace voskel
