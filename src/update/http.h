#pragma once
// What every request of the updater shares: libcurl set up once, the
// program's User-Agent, redirects limited to HTTP and HTTPS (and to HTTPS
// alone once the request started on HTTPS), and error texts that carry the
// server's status code and reason phrase.

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <functional>
#include <memory>

namespace voskel::http {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// A handle for a GET of `url` with the shared options; null when libcurl
// cannot make one.
Easy new_request(const QString& url);

// Follows the response headers of the last response after redirects.
struct ResponseHead {
    long status = 0;
    QByteArray reason;
    QByteArray content_length;  // as sent, trimmed; empty when absent
};
// Installs a header callback filling `head`.
void capture_head(CURL* c, ResponseHead* head);

// Ends the transfer (CURLE_ABORTED_BY_CALLBACK) once `cancelled` says so,
// asked several times a second also while no byte comes. Nothing for a null
// or empty function; it must outlive the transfer.
void stop_when(CURL* c, const std::function<bool()>* cancelled);

// "HTTP Error 404: Not Found" for an error status, else libcurl's
// description with its detail.
QString describe_failure(CURL* c, CURLcode code, const ResponseHead& head, const char* detail);

namespace detail {
// The certificates that HTTPS servers are checked against instead of the
// system's; empty in the program. Tests point it at the certificate of their
// own server on the loopback before any request.
extern QByteArray ca_file;
}  // namespace detail

}  // namespace voskel::http
