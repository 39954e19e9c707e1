#pragma once
// Single instance: a second launch hands its files to the running process
// over a loopback connection and ends. The running process (the primary)
// listens on a port chosen by the system and publishes it, with a secret
// token, in a private port file; only a launcher that read the token can make
// it open anything.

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
inline constexpr char SINGLETON_HANDSHAKE[] = "@@voskel:fwd:v2@@";

inline constexpr int SINGLETON_CONNECT_TIMEOUT_MS = 1500;
inline constexpr int SINGLETON_IO_TIMEOUT_MS = 2000;
// A connection's whole budget on the listener, however it trickles.
inline constexpr int SINGLETON_CONNECTION_BUDGET_MS = 3000;
inline constexpr qsizetype SINGLETON_MAX_MESSAGE = 64 * 1024;
inline constexpr int SINGLETON_MAX_PATHS = 256;
inline constexpr int SINGLETON_WINDOW_WAIT_MS = 15000;
inline constexpr int SINGLETON_WINDOW_POLL_MS = 50;

// The port file's path, beside the settings file.
QString singleton_port_file();

// Launcher side: true when a primary acknowledged the paths. Runs before any
// window exists.
bool try_forward_to_primary(const QStringList& paths);

// The bytes a launcher sends.
QByteArray forward_message(const QByteArray& token, const QStringList& paths);
// Listener side: the path lines of a message that carries the tag and
// `token`, trimmed, empty ones dropped; nothing when the message must be
// ignored.
std::optional<QStringList> parse_forward_message(const QByteArray& message, const QByteArray& token);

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

// The primary's listener. It owns the listening socket and its thread; the
// thread touches no window and hands each message to the main thread, where
// `dispatch` runs. Destroying it stops the thread and closes the socket.
class SingletonListener {
public:
    ~SingletonListener();
    SingletonListener(const SingletonListener&) = delete;
    SingletonListener& operator=(const SingletonListener&) = delete;

    quint16 port() const;

    struct State;

private:
    friend std::unique_ptr<SingletonListener> start_singleton_listener(WindowProvider, ForwardActions);
    explicit SingletonListener(std::unique_ptr<State> state);
    std::unique_ptr<State> _state;
};

// Starts listening and writes the port file; call it on the main thread once
// the event loop's application object exists. Nothing when no socket could
// be made: the process then runs without forwarding.
std::unique_ptr<SingletonListener> start_singleton_listener(WindowProvider provider, ForwardActions actions);

}  // namespace voskel
