/*
 * Downloads an update's installer over libcurl, has its detached signature checked and starts it
 * as a separate process. download_installer drives the work: it picks or makes a folder, runs
 * download_update_asset, may ask for the release again when the file was not found, and passes the
 * result to check_signature. During a transfer libcurl calls on_data and on_tick, which share a
 * Transfer with download_update_asset and leave in it the reason for stopping. Folders made by
 * create_installer_folder are kept in held_folders with a lock and are dropped through
 * give_up_folder.
 */
#include "update/download.h"

#include "core/constants.h"
#include "core/system_error.h"
#include "platform/platform.h"
#include "platform/posix_file.h"
#include "update/http.h"
#include "update/installer_trust.h"
#include "update/version.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voskel {
namespace {

constexpr char INSTALLER_FOLDER_PREFIX[] = "voskel-update-";

// State of one download, shared by download_update_asset and its two callbacks. libcurl runs these
// inside curl_easy_perform on the calling thread, so no lock is needed. The pointers must stay
// valid until the transfer ends.
struct Transfer {
    platform::FileDescriptor file;
    QString part;
    qint64 limit = 0;
    bool too_big = false;
    qint64 done = 0;
    qint64 reported = 0;
    qint64 total = 0;
    const http::ResponseHead* head = nullptr;
    const ProgressFn* progress = nullptr;
    const CancelFn* cancelled = nullptr;
    bool stopped = false;  // cancelled by the user
    QString write_error;
    // Starts when the Transfer is made, so waiting for a connection or a first byte also counts as
    // a stall.
    std::chrono::steady_clock::time_point last_data = std::chrono::steady_clock::now();
    int stall_ms = 0;
    bool stalled = false;
};

// Zero stands for an unknown total. The digit check turns away signs that toLongLong would take,
// and a number too large for qint64 fails the conversion: "1048576" gives 1048576, "-1" and "+5"
// give 0.
qint64 total_of(const QByteArray& length)
{
    if (length.isEmpty())
        return 0;
    for (char c : length)
        if (c < '0' || c > '9')
            return 0;
    bool ok = false;
    const qint64 v = length.toLongLong(&ok);
    return ok ? v : 0;
}

// A return value below n makes libcurl end with CURLE_WRITE_ERROR whatever the cause, so the field
// set before each return 0 tells download_update_asset which message to give.
size_t on_data(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->cancelled && *t->cancelled && (*t->cancelled)()) {
        t->stopped = true;
        return 0;
    }
    if (t->done == 0)
        t->total = total_of(t->head->content_length);
    // Tested before writing, so the file does not grow past the limit: with a limit of 100, 90
    // bytes done and 20 arriving, 110 is over and none of the 20 is written. This also covers
    // bodies without a declared length.
    if (t->total > t->limit || t->done + static_cast<qint64>(n) > t->limit) {
        t->too_big = true;
        return 0;
    }
    if (const int err = platform::write_all(t->file.get(), data, static_cast<qsizetype>(n))) {
        t->write_error = system_error(err, t->part);
        return 0;
    }
    t->done += static_cast<qint64>(n);
    t->last_data = std::chrono::steady_clock::now();
    // Full chunks of 65536 bytes report at 131072, 262144 and so on; download_update_asset reports
    // what remains at the end.
    if (t->done - t->reported >= DOWNLOAD_REPORT_STEP) {
        t->reported = t->done;
        if (t->progress && *t->progress)
            (*t->progress)(t->done, t->total);
    }
    return n;
}

// Also called while the connection stalls, so a cancel is noticed then too.
int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    // A non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK; stopped and stalled tell
    // a cancel from a time-out.
    if (t->cancelled && *t->cancelled && (*t->cancelled)()) {
        t->stopped = true;
        return 1;
    }
    // A read that waits longer than the time-out ends the download.
    if (std::chrono::steady_clock::now() - t->last_data > std::chrono::milliseconds(t->stall_ms)) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

void limit_time(CURL* c, int timeout_ms)
{
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_ms));
    // Backstop for a trickle; a full stall is caught sooner by the progress
    // callback, since libcurl averages the speed over several seconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes whole seconds here, so the time is rounded up: 1500 ms gives 2499 / 1000 = 2.
    // The floor of 1 matters for 0 ms, since 0 would switch the check off.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, (timeout_ms + 999) / 1000)));
}

// DownloadResult carries no status code, so a missing file is recognised from the text of
// http::describe_failure, such as "HTTP Error 404: Not Found".
bool not_found(const QString& error)
{
    return error.contains(QLatin1String("404")) || error.toLower().contains(QLatin1String("not found"));
}

QString too_big_error(qint64 limit)
{
    return QStringLiteral("The installer is larger than expected (over %1 bytes)").arg(limit);
}

// The detached signature lies beside the installer: its name gains
// ".minisig", while a query (a signed address, say) stays the query.
QString signature_address(const QString& url)
{
    // The path /a/b.run with the query t=1 becomes /a/b.run.minisig?t=1. The path is read and set
    // in encoded form, so an escape such as %2F is not decoded into a separator. A fragment is
    // dropped.
    QUrl address(url);
    if (!address.isValid() || address.path().isEmpty())
        return url + SIGNATURE_SUFFIX;
    address.setPath(address.path(QUrl::FullyEncoded) + SIGNATURE_SUFFIX, QUrl::StrictMode);
    address.setFragment(QString());
    return address.toString(QUrl::FullyEncoded);
}

// Folders this process made stay locked (shared) until it ends, so that the
// clean-up of another process leaves a download or an installer waiting to
// be started alone. A folder given up is unlocked and removed.
std::mutex held_mutex;
// Each descriptor carries its folder's lock: flock lasts as long as the directory stays open, so
// erasing an entry releases it. Guarded by held_mutex.
std::map<QString, platform::FileDescriptor> held_folders;

void hold_folder(const QString& folder)
{
    platform::FileDescriptor dir(::open(platform::encode_path(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || ::flock(dir.get(), LOCK_SH) != 0)
        return;
    std::lock_guard lock(held_mutex);
    held_folders[folder] = std::move(dir);
}

// The lock goes first, in a scope of its own, so that held_mutex is not kept during the slow
// removal.
void give_up_folder(const QString& folder)
{
    {
        std::lock_guard lock(held_mutex);
        held_folders.erase(folder);
    }
    QDir(folder).removeRecursively();
}

// Earlier downloads' folders of this user that no running program holds.
// Only real folders count: a link of that name is never followed.
void remove_earlier_installer_folders()
{
    const QString temp = QDir::tempPath();
    const auto names = platform::list_folder(temp);
    if (!names)
        return;
    for (const QString& name : *names) {
        if (!name.startsWith(QLatin1String(INSTALLER_FOLDER_PREFIX)))
            continue;
        const QByteArray path = platform::encode_path(temp + u'/' + name);
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link fails the directory test. Other
        // users' folders can lie here too.
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const platform::FileDescriptor dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The exclusive lock is refused while a shared one is held, and LOCK_NB skips the folder
        // instead of waiting. Such locks belong to the open directory, not to the process, so
        // folders held by this very process are skipped too.
        if (!dir || ::flock(dir.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        QDir(platform::decode_path(path)).removeRecursively();
    }
}

// The trusted comment's "version:" field must name the version being
// installed, and that must be newer than the running one: an old, genuinely
// signed installer cannot be passed off as an update.
std::optional<QString> check_signature(const QString& path, const QString& signature_url, const QString& version,
                                       const QStringList& keys, int timeout_ms, const CancelFn& cancelled)
{
    QString error;
    const auto signature = fetch_small_file(signature_url, SIGNATURE_LIMIT, timeout_ms, &error, cancelled);
    if (!signature)
        return QStringLiteral("no signature could be fetched (%1)").arg(error);
    return verify_installer(path, *signature, keys, version);
}

}  // namespace

DownloadResult download_update_asset(const QString& url, const QString& destination, const ProgressFn& progress,
                                     const CancelFn& cancelled, int timeout_ms, qint64 limit)
{
    http::Easy c = http::new_request(url);
    if (!c)
        return {DownloadResult::Failed, QStringLiteral("The network library could not start")};
    http::ResponseHead head;
    http::capture_head(c.get(), &head);
    limit_time(c.get(), timeout_ms);
    curl_easy_setopt(c.get(), CURLOPT_BUFFERSIZE, static_cast<long>(DOWNLOAD_READ_SIZE));
    // Refuses a declared length over the limit before any byte is written.
    curl_easy_setopt(c.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));

    Transfer t;
    t.part = destination + QStringLiteral(".part");
    t.limit = limit;
    t.head = &head;
    t.progress = &progress;
    t.cancelled = &cancelled;
    t.stall_ms = timeout_ms;
    const QByteArray part = platform::encode_path(t.part);
    platform::remove_path(part);
    // Executable for the owner only: the installer is started from here.
    t.file = platform::create_new_file(part, 0700);
    if (!t.file)
        return {DownloadResult::Failed, system_error(errno, t.part)};
    auto drop_part = [&] {
        t.file = platform::FileDescriptor();
        platform::remove_path(part);
    };

    char detail[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &on_data);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, &on_tick);
    curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, &t);
    // By default libcurl does not call the progress callback; without this line on_tick would not
    // run.
    curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(c.get());

    // A cancel makes the callbacks abort, which code shows as an error, so this test has to come
    // first. Asking again catches a cancel after the last byte.
    if (t.stopped || (cancelled && cancelled())) {
        drop_part();
        return {DownloadResult::Cancelled, {}};
    }
    if (code != CURLE_OK) {
        drop_part();
        // Reasons recorded by the callbacks go first, since code then says no more than that a
        // callback refused. CURLE_FILESIZE_EXCEEDED comes from libcurl's own check of the declared
        // length.
        const QString error = !t.write_error.isEmpty()     ? t.write_error
            : t.too_big || code == CURLE_FILESIZE_EXCEEDED ? too_big_error(limit)
            : t.stalled ? QStringLiteral("Timeout was reached: no data for %1 ms").arg(timeout_ms)
                        : http::describe_failure(c.get(), code, head, detail);
        return {DownloadResult::Failed, error};
    }
    // An empty body brings no data to on_data, where total is otherwise set.
    if (t.done == 0)
        t.total = total_of(head.content_length);
    // The data is synced before the rename, or a crash could leave the final name on an incomplete
    // file. The close runs even after a failed sync, and the first error is the one reported.
    int err = platform::sync_file(t.file.get());
    if (const int closed = t.file.close(); !err)
        err = closed;
    if (err) {
        platform::remove_path(part);
        return {DownloadResult::Failed, system_error(err, t.part)};
    }
    if (progress)
        progress(t.done, t.total);
    if (const int moved = platform::durable_rename(part, platform::encode_path(destination))) {
        platform::remove_path(part);
        return {DownloadResult::Failed, system_error(moved, destination)};
    }
    return {DownloadResult::Complete, {}};
}

std::optional<QByteArray> fetch_small_file(const QString& url, qsizetype limit, int timeout_ms, QString* error,
                                           const CancelFn& cancelled)
{
    http::Easy c = http::new_request(url);
    if (!c) {
        if (error)
            *error = QStringLiteral("The network library could not start");
        return std::nullopt;
    }
    http::ResponseHead head;
    http::capture_head(c.get(), &head);
    limit_time(c.get(), timeout_ms);
    struct Sink {
        QByteArray data;
        qsizetype limit;
    } sink {{}, limit};
    curl_easy_setopt(
        c.get(), CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) -> size_t {
            auto* k = static_cast<Sink*>(u);
            if (k->data.size() + static_cast<qsizetype>(s * n) > k->limit)
                return 0;
            k->data.append(d, static_cast<qsizetype>(s * n));
            return s * n;
        });
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &sink);
    http::stop_when(c.get(), &cancelled);
    char detail[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(c.get());
    if (code != CURLE_OK) {
        // The sink above refuses a chunk just when it would pass the limit, so a write error means
        // an oversized body.
        if (error)
            *error = code == CURLE_WRITE_ERROR ? QStringLiteral("longer than %1 bytes").arg(limit)
                                               : http::describe_failure(c.get(), code, head, detail);
        return std::nullopt;
    }
    return sink.data;
}

QString installer_file_name(const QString& version)
{
    // Without separators the name stays inside its folder: "2.1.0/../x" becomes "2.1.0..x".
    QString safe;
    for (QChar ch : version) {
        const char16_t c = ch.unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
            c == u'-' || c == u'_')
            safe += ch;
    }
    return QStringLiteral("Voskel-") + safe + platform::installer_asset_suffix();
}

std::optional<QString> create_installer_folder(QString* error)
{
    remove_earlier_installer_folders();
    // mkdtemp replaces the six X in place, so after success pattern holds the real path.
    QByteArray pattern = platform::encode_path(QDir::tempPath() + u'/' + QLatin1String(INSTALLER_FOLDER_PREFIX) +
                                               QStringLiteral("XXXXXX"));
    // mkdtemp creates the folder with mode 0700.
    if (!::mkdtemp(pattern.data())) {
        if (error)
            *error = system_error(errno, platform::decode_path(pattern));
        return std::nullopt;
    }
    const QString folder = platform::decode_path(pattern);
    hold_folder(folder);
    return folder;
}

InstallerCommand _installer_cmdline(const QString& installer, const QString& prefix, qint64 waiting_for)
{
    // Before "--" the self-extractor's own options: no messages, and no
    // terminal window opened for it when it finds no terminal. After it,
    // those of the install script inside.
    return {installer,
            {QStringLiteral("--quiet"), QStringLiteral("--nox11"), QStringLiteral("--"), QStringLiteral("--prefix"),
             prefix, QStringLiteral("--wait-pid"), QString::number(waiting_for)}};
}

std::optional<QString> start_installer(const QString& installer, const QString& prefix)
{
    const InstallerCommand cmd = _installer_cmdline(installer, prefix, ::getpid());
    return platform::start_detached(cmd.program, cmd.arguments);
}

InstallerOutcome download_installer(const InstallerJob& job)
{
    QString folder = job.folder;
    if (folder.isEmpty()) {
        QString error;
        const auto made = create_installer_folder(&error);
        if (!made)
            return {InstallerOutcome::Failed, {}, error, {}};
        folder = *made;
    }
    // Nothing is kept of an attempt that gives no installer.
    auto fail = [&](InstallerOutcome::Status status, const QString& error) {
        // A folder named by the caller is left in place; only one made here is given up.
        if (job.folder.isEmpty())
            give_up_folder(folder);
        return InstallerOutcome {status, {}, error, {}};
    };

    QString url = job.url, version = job.version;
    std::optional<qint64> size = job.size;
    QString installer = folder + u'/' + installer_file_name(version);
    // url, installer and size are captured by reference, so a second call uses the fresh release's
    // values. A declared 50 MiB caps the body at 50 MiB, 300 MiB is cut to 256 MiB, and no size
    // gives 256 MiB.
    auto attempt = [&] {
        return download_update_asset(url, installer, job.progress, job.cancelled, job.timeout_ms,
                                     std::min(size.value_or(DOWNLOAD_SIZE_LIMIT), DOWNLOAD_SIZE_LIMIT));
    };
    DownloadResult result = attempt();
    const auto cancelled = [&job] { return job.cancelled && job.cancelled(); };
    if (result.status == DownloadResult::Failed && not_found(result.error) && job.refetch_release && !cancelled()) {
        const auto fresh = job.refetch_release();
        if (fresh && fresh->download_url && *fresh->download_url != url) {
            // Stored even when it is not newer than the running version; result then keeps the
            // first attempt's failure.
            if (job.store_release)
                job.store_release(*fresh);
            // The release was replaced (a withdrawn 2.1.0 by 2.1.1, say): the
            // signature must vouch for the version now downloaded, and
            // a replacement that is no update is not downloaded at all.
            if (is_newer_version(fresh->version, APP_VERSION)) {
                url = *fresh->download_url;
                version = fresh->version;
                size = fresh->download_size;
                // The name contains the version, so it is built again; these four values must
                // change together.
                installer = folder + u'/' + installer_file_name(version);
                result = attempt();
            }
        }
    }
    // A cancel can also come after the download completed. The installer is removed here because
    // fail leaves a caller's folder alone.
    if (result.status == DownloadResult::Cancelled || cancelled()) {
        QFile::remove(installer);
        return fail(InstallerOutcome::Cancelled, {});
    }
    if (result.status == DownloadResult::Failed)
        return fail(InstallerOutcome::Failed, result.error);

    const auto refused =
        check_signature(installer, signature_address(url), version, job.trusted_keys, job.timeout_ms, job.cancelled);
    // Asked before refused is looked at: a cancel while the signature is fetched comes back as a
    // refusal and would be shown as a failure.
    if (cancelled()) {
        QFile::remove(installer);
        return fail(InstallerOutcome::Cancelled, {});
    }
    if (refused) {
        QFile::remove(installer);
        return fail(InstallerOutcome::Failed,
                    QStringLiteral("The installer's signature could not be verified: %1.").arg(*refused));
    }
    return {InstallerOutcome::Ready, installer, {}, version};
}

}  // namespace voskel
