/*
 * Makes libcurl handles with common options and turns failed transfers into text. A caller takes a
 * handle from new_request, attaches a ResponseHead with capture_head and, to be able to stop
 * early, a function with stop_when, then performs the transfer itself. on_header fills the head
 * while the transfer runs, and describe_failure reads it afterwards. The head and the cancel
 * function are held by pointer, so both must outlive the transfer.
 */
#include "update/http.h"

#include "core/constants.h"

#include <mutex>

namespace voskel::http {
namespace {

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* head = static_cast<ResponseHead*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response (after a redirect or a 100 Continue) starts afresh.
        *head = ResponseHead {};
        // "HTTP/1.1 404 Not Found" gives status 404 and, after the second space, the reason "Not
        // Found". "HTTP/2 404" has no second space, so reason stays empty and describe_failure
        // turns to standard_reason.
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 2)
            head->status = parts[1].toLong();
        const qsizetype space = line.indexOf(' ', line.indexOf(' ') + 1);
        if (space > 0)
            head->reason = line.mid(space + 1).trimmed();
    } else if (line.toLower().startsWith("content-length:")) {
        head->content_length = line.mid(15).trimmed();
    }
    return n;
}

// HTTP/2 responses carry no reason phrase; these stand in for it.
QByteArray standard_reason(long status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
    }
}

}  // namespace

namespace detail {
QByteArray ca_file;
}  // namespace detail

Easy new_request(const QString& url)
{
    // libcurl's global set-up is not safe to race with a first request on
    // another thread.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Easy c(curl_easy_init());
    if (!c)
        return c;
    static const QByteArray agent = "Voskel/" + APP_VERSION.toUtf8();
    // libcurl copies string options, so the temporary byte array may go at the end of the
    // statement.
    curl_easy_setopt(c.get(), CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(c.get(), CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c.get(), CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // A hop down to plain HTTP would let anyone on the way answer in the
    // server's name: forge the release document or serve another installer.
    const bool secure = url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    curl_easy_setopt(c.get(), CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    if (!detail::ca_file.isEmpty())
        curl_easy_setopt(c.get(), CURLOPT_CAINFO, detail::ca_file.constData());
    // Keeps libcurl from using signals for time-outs, which is needed when transfers run on
    // several threads.
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    // A status of 400 or above ends in CURLE_HTTP_RETURNED_ERROR, so an error page is not taken
    // for the file asked for.
    curl_easy_setopt(c.get(), CURLOPT_FAILONERROR, 1L);
    return c;
}

void stop_when(CURL* c, const std::function<bool()>* cancelled)
{
    if (!cancelled || !*cancelled)
        return;
    // A handle has one progress callback, so this would replace another one set earlier, and a
    // later one would replace this.
    curl_easy_setopt(
        c, CURLOPT_XFERINFOFUNCTION, +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
            return (*static_cast<const std::function<bool()>*>(user))() ? 1 : 0;
        });
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::function<bool()>*>(cancelled));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

void capture_head(CURL* c, ResponseHead* head)
{
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, head);
}

QString describe_failure(CURL* c, CURLcode code, const ResponseHead& head, const char* detail)
{
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = head.status;
        // No status line was captured, so libcurl's own record of the response code is used.
        if (status == 0)
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        const QByteArray reason = head.reason.isEmpty() ? standard_reason(status) : head.reason;
        return QStringLiteral("HTTP Error %1: %2").arg(status).arg(QString::fromUtf8(reason));
    }
    const QString base = QString::fromUtf8(curl_easy_strerror(code));
    return detail && *detail ? QStringLiteral("%1: %2").arg(base, QString::fromUtf8(detail)) : base;
}

}  // namespace voskel::http
