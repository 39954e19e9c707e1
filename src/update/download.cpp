#include "update/download.h"

#include "core/text.h"
#include "platform/platform.h"
#include "update/http.h"
#include "update/installer_trust.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace voskel {
namespace {

QString system_error(int err, const QString& path)
{
    return QStringLiteral("[Errno %1] %2: %3").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)), repr(path));
}

struct Transfer {
    int fd = -1;
    QString part;
    qint64 done = 0;
    qint64 reported = 0;
    qint64 total = 0;
    const http::ResponseHead* head = nullptr;
    const ProgressFn* progress = nullptr;
    const CancelFn* cancelled = nullptr;
    bool stopped = false;  // cancelled by the user
    QString write_error;
    std::chrono::steady_clock::time_point last_data = std::chrono::steady_clock::now();
    int stall_ms = 0;
    bool stalled = false;
};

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
    const char* p = data;
    size_t left = n;
    while (left > 0) {
        const ssize_t w = ::write(t->fd, p, left);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            t->write_error = system_error(errno, t->part);
            return 0;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    t->done += static_cast<qint64>(n);
    t->last_data = std::chrono::steady_clock::now();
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
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, (timeout_ms + 999) / 1000)));
}

bool not_found(const QString& error)
{
    return error.contains(QLatin1String("404")) || error.toLower().contains(QLatin1String("not found"));
}

// The trusted comment's "version:" field must name the version being
// installed, and that must be newer than the running one: an old, genuinely
// signed installer cannot be passed off as an update.
std::optional<QString> check_signature(const QString& path, const QString& signature_url, const QString& version,
                                       const QStringList& keys, int timeout_ms)
{
    QString error;
    const auto signature = fetch_small_file(signature_url, SIGNATURE_LIMIT, timeout_ms, &error);
    if (!signature)
        return QStringLiteral("no signature could be fetched (%1)").arg(error);
    return verify_installer(path, *signature, keys, version);
}

}  // namespace

DownloadResult download_update_asset(const QString& url, const QString& destination, const ProgressFn& progress,
                                     const CancelFn& cancelled, int timeout_ms)
{
    http::Easy c = http::new_request(url);
    if (!c)
        return {DownloadResult::Failed, QStringLiteral("The network library could not start")};
    http::ResponseHead head;
    http::capture_head(c.get(), &head);
    limit_time(c.get(), timeout_ms);
    curl_easy_setopt(c.get(), CURLOPT_BUFFERSIZE, static_cast<long>(DOWNLOAD_READ_SIZE));

    Transfer t;
    t.part = destination + QStringLiteral(".part");
    t.head = &head;
    t.progress = &progress;
    t.cancelled = &cancelled;
    t.stall_ms = timeout_ms;
    const QByteArray part = QFile::encodeName(t.part);
    ::unlink(part.constData());
    // Executable for the owner only: the installer is started from here.
    t.fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (t.fd < 0)
        return {DownloadResult::Failed, system_error(errno, t.part)};
    auto drop_part = [&] {
        if (t.fd >= 0)
            ::close(t.fd);
        t.fd = -1;
        ::unlink(part.constData());
    };

    char detail[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &on_data);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, &on_tick);
    curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(c.get());

    if (t.stopped || (cancelled && cancelled())) {
        drop_part();
        return {DownloadResult::Cancelled, {}};
    }
    if (code != CURLE_OK) {
        drop_part();
        const QString error = !t.write_error.isEmpty() ? t.write_error
                              : t.stalled ? QStringLiteral("Timeout was reached: no data for %1 ms").arg(timeout_ms)
                                          : http::describe_failure(c.get(), code, head, detail);
        return {DownloadResult::Failed, error};
    }
    if (t.done == 0)
        t.total = total_of(head.content_length);
    if (::fsync(t.fd) != 0 || ::close(t.fd) != 0) {
        const QString error = system_error(errno, t.part);
        t.fd = -1;
        ::unlink(part.constData());
        return {DownloadResult::Failed, error};
    }
    t.fd = -1;
    if (progress)
        progress(t.done, t.total);
    if (::rename(part.constData(), QFile::encodeName(destination).constData()) != 0) {
        const QString error = system_error(errno, destination);
        ::unlink(part.constData());
        return {DownloadResult::Failed, error};
    }
    return {DownloadResult::Complete, {}};
}

std::optional<QByteArray> fetch_small_file(const QString& url, qsizetype limit, int timeout_ms, QString* error)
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
    } sink{{}, limit};
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) -> size_t {
        auto* k = static_cast<Sink*>(u);
        if (k->data.size() + static_cast<qsizetype>(s * n) > k->limit)
            return 0;
        k->data.append(d, static_cast<qsizetype>(s * n));
        return s * n;
    });
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &sink);
    char detail[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(c.get());
    if (code != CURLE_OK) {
        if (error)
            *error = code == CURLE_WRITE_ERROR ? QStringLiteral("longer than %1 bytes").arg(limit)
                                               : http::describe_failure(c.get(), code, head, detail);
        return std::nullopt;
    }
    return sink.data;
}

QString installer_file_name(const QString& version)
{
    QString safe;
    for (QChar ch : version) {
        const char16_t c = ch.unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' ||
            c == u'_')
            safe += ch;
    }
    return QStringLiteral("Voskel-%1-setup.exe").arg(safe);
}

std::optional<QString> create_installer_folder(QString* error)
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/voskel-update-XXXXXX"));
    // mkdtemp creates the folder with mode 0700.
    if (!::mkdtemp(pattern.data())) {
        if (error)
            *error = system_error(errno, QFile::decodeName(pattern));
        return std::nullopt;
    }
    return QFile::decodeName(pattern);
}

InstallerCommand _installer_cmdline(const QString& installer)
{
    return {installer, {QStringLiteral("/SILENT"), QStringLiteral("/NOCANCEL")}};
}

std::optional<QString> start_installer(const QString& installer)
{
    const InstallerCommand cmd = _installer_cmdline(installer);
    return platform::start_detached(cmd.program, cmd.arguments);
}

InstallerOutcome download_installer(const InstallerJob& job)
{
    QString folder = job.folder;
    if (folder.isEmpty()) {
        QString error;
        const auto made = create_installer_folder(&error);
        if (!made)
            return {InstallerOutcome::Failed, {}, error};
        folder = *made;
    }
    const QString installer = folder + u'/' + installer_file_name(job.version);

    QString url = job.url;
    DownloadResult result = download_update_asset(url, installer, job.progress, job.cancelled, job.timeout_ms);
    if (result.status == DownloadResult::Failed && not_found(result.error) && job.refetch_release) {
        const auto fresh = job.refetch_release();
        if (fresh && fresh->download_url && *fresh->download_url != url) {
            if (job.store_release)
                job.store_release(*fresh);
            url = *fresh->download_url;
            result = download_update_asset(url, installer, job.progress, job.cancelled, job.timeout_ms);
        }
    }
    if (result.status == DownloadResult::Cancelled)
        return {InstallerOutcome::Cancelled, {}, {}};
    if (result.status == DownloadResult::Failed)
        return {InstallerOutcome::Failed, {}, result.error};

    if (auto refused = check_signature(installer, url + SIGNATURE_SUFFIX, job.version, job.trusted_keys, job.timeout_ms)) {
        QFile::remove(installer);
        return {InstallerOutcome::Failed, {},
                QStringLiteral("The installer's signature could not be verified: %1.").arg(*refused)};
    }
    return {InstallerOutcome::Ready, installer, {}};
}

}  // namespace voskel
