#pragma once
// Single instance: a second launch hands its files to the running process
// over a loopback connection and ends. The running process (the primary)
// listens on a port chosen by the system and publishes it, with a secret
// token, in a private port file. The token itself never crosses the
// connection: the launcher proves that it knows it with a keyed hash of a
// fresh nonce, and the primary proves the same in its reply. So a process of
// another user that took over a freed port learns nothing it could replay and
// is not mistaken for the primary.

#include "platform/posix_file.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace voskel {

inline const QString SINGLETON_FILE_NAME = QStringLiteral("singleton.port");
// First line of every forwarding message: 17 printable characters naming the
// protocol and its version. It has no blank and starts with a character that
// no HTTP method may contain, so it can never read as an HTTP request line.
inline constexpr char SINGLETON_HANDSHAKE[] = "@@voskel:fwd:v3@@";

inline constexpr int SINGLETON_CONNECT_TIMEOUT_MS = 1500;
inline constexpr int SINGLETON_IO_TIMEOUT_MS = 2000;
// A connection's whole budget on the listener, however it trickles.
inline constexpr int SINGLETON_CONNECTION_BUDGET_MS = 3000;
inline constexpr qsizetype SINGLETON_MAX_MESSAGE = 64 * 1024;
inline constexpr int SINGLETON_MAX_PATHS = 256;
inline constexpr int SINGLETON_WINDOW_WAIT_MS = 15000;
inline constexpr int SINGLETON_WINDOW_POLL_MS = 50;
// How long the listener stops accepting after running out of descriptors or
// memory; the waiting connection stays in the backlog meanwhile.
inline constexpr int SINGLETON_ACCEPT_PAUSE_MS = 100;
inline constexpr int SINGLETON_NONCE_BYTES = 16;
// Beside the port file; locked, never written or removed.
inline const QString SINGLETON_LOCK_NAME = QStringLiteral("singleton.lock");
// How long a launch waits for another to finish becoming the primary. Past
// it the launch goes on alone: a holder that hangs must not hold up every
// later launch.
inline constexpr int SINGLETON_ELECTION_WAIT_MS = 10000;

// The port file's path, beside the settings file.
QString singleton_port_file();

// Decides which of several launches becomes the primary. A launch holds it
// from before it looks for a primary until its own listener has published
// its port, so that of launches that find no live primary at once (the port
// file is stale, or missing) only the first starts a listener; the others
// wait and then find its port. It is a lock on a file beside the port file,
// which the system drops when its holder ends in any way.
class SingletonElection {
public:
    // Waits at most SINGLETON_ELECTION_WAIT_MS; when the lock cannot be had
    // the launch goes on without it.
    SingletonElection();
    SingletonElection(const SingletonElection&) = delete;
    SingletonElection& operator=(const SingletonElection&) = delete;

    bool held() const { return bool(_lock); }
    // Lets the next launch look; call it once the listener has started (or
    // failed to).
    void release();

private:
    platform::FileDescriptor _lock;
};

// Launcher side: true when a primary acknowledged the paths. Runs before any
// window exists, under a held SingletonElection.
bool try_forward_to_primary(const QStringList& paths);

// The bytes a launcher sends: the tag line, the nonce with its keyed hash
// under `token`, and one line per path.
QByteArray forward_message(const QByteArray& token, const QByteArray& nonce, const QStringList& paths);

struct ForwardRequest {
    QByteArray nonce;   // the launcher's, answered in the reply
    QStringList paths;  // existing regular files, in the order sent
};
// Listener side: the files of a message that carries the tag and a keyed hash
// made with `token`; nothing when the message must be ignored. A path line
// that names an existing file exactly as sent is taken as it is, blanks and
// unusual breaks included; any other line is trimmed and split at every kind
// of line break, and the pieces that name existing files are kept.
std::optional<ForwardRequest> parse_forward_message(const QByteArray& message, const QByteArray& token);

// The primary's answer: "OK\n", followed for an authenticated message by the
// keyed hash of its nonce and a line end.
QByteArray forward_reply(const QByteArray& token, const QByteArray& nonce);

// Gives the first notebook window, or null when there is none. Called from
// the listener thread (only to learn whether a window exists) and from the
// main thread.
using WindowProvider = std::function<QObject*()>;

// What `dispatch` does with the window, on the main thread.
struct ForwardActions {
    std::function<void(QObject* window, const QString& path)> open_notebook;
    // Empty while the window cannot open archives: forwarded archives then
    // stay unopened.
    std::function<void(QObject* window, const QString& path)> open_archive;
    // Restore, raise and focus.
    std::function<void(QObject* window)> bring_forward;
};

// Opens the files of one message in the first window: every notebook in turn,
// or else the first archive; then brings the window forward.
void dispatch(const WindowProvider& provider, const ForwardActions& actions, const QStringList& paths);

// Receives the files of each accepted message on the main thread, in the
// order the messages came; the program queues them for `dispatch`.
using ForwardHandler = std::function<void(const QStringList& paths)>;

// The primary's listener. It owns the listening socket and its thread; the
// thread touches no window and hands each message to the main thread, to the
// handler. Destroying it stops the thread and closes the socket.
class SingletonListener {
public:
    ~SingletonListener();
    SingletonListener(const SingletonListener&) = delete;
    SingletonListener& operator=(const SingletonListener&) = delete;

    quint16 port() const;

    struct State;

private:
    friend std::unique_ptr<SingletonListener> start_singleton_listener(WindowProvider, ForwardHandler);
    explicit SingletonListener(std::unique_ptr<State> state);
    std::unique_ptr<State> _state;
};

// Starts listening and writes the port file; call it on the main thread once
// the event loop's application object exists. The provider tells the thread
// whether a window exists yet. Nothing when no socket could be made: the
// process then runs without forwarding.
std::unique_ptr<SingletonListener> start_singleton_listener(WindowProvider provider, ForwardHandler handler);

namespace detail {
// The listener's accept call: the listening descriptor in, a new non-blocking
// descriptor or -1 with errno out. Tests replace it to feed the loop failures.
extern int (*singleton_accept)(int listen_fd);
}  // namespace detail

}  // namespace voskel
