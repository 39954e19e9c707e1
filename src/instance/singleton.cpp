#include "instance/singleton.h"

#include "core/constants.h"
#include "core/text.h"
#include "core/thread_order.h"
#include "platform/platform.h"
#include "platform/posix_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace voskel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int TOKEN_BYTES = 32;
constexpr int MAX_CONNECTIONS = 64;
constexpr char ACK[] = "OK\n";
// Longer than any reply of a primary; the rest of a longer one is not read.
constexpr qsizetype MAX_REPLY = 128;
// The two directions hash under different names, so that neither side's
// proof can be passed off as the other's.
constexpr char LAUNCHER_PROOF[] = "voskel forward: launcher";
constexpr char PRIMARY_PROOF[] = "voskel forward: primary";

class Fd {
public:
    explicit Fd(int fd = -1) : _fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : _fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            _fd = other.release();
        }
        return *this;
    }
    int get() const { return _fd; }
    int release() { return std::exchange(_fd, -1); }
    void reset()
    {
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
    }

private:
    int _fd;
};

sockaddr_in loopback(quint16 port)
{
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

void set_timeouts(int fd, int ms)
{
    timeval tv {};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a guessed token was right.
bool same_secret(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Hex of HMAC-SHA-256 under the token of `purpose` and the nonce.
QByteArray keyed_hash(const QByteArray& token, const char* purpose, const QByteArray& nonce)
{
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(token.constData()),
                                static_cast<size_t>(token.size()));
    // The name's final NUL keeps it apart from the nonce that follows.
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(purpose), std::strlen(purpose) + 1);
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(nonce.constData()),
                                  static_cast<unsigned long long>(nonce.size()));
    unsigned char out[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_final(&state, out);
    return QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex();
}

QByteArray random_bytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(out.begin(), out.end());
    return out;
}

struct PortFile {
    qint64 port = -1;  // -1: a whole number too large for any use
    QByteArray token;
};

// The port on the first line, the token on the second; nothing when the file
// cannot be read or does not hold them. Only a regular file of this user
// counts: another user cannot plant one there, and a FIFO or a device must
// not make the launch wait on an open or a read.
std::optional<PortFile> read_port_file(const QString& path)
{
    const QByteArray name = platform::encode_path(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    Fd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    // Looked at again once open: the name may have been swapped meanwhile.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return std::nullopt;
    QByteArray bytes(4096, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    const QStringList lines = split_lines(QString::fromUtf8(bytes));
    if (lines.size() < 2)
        return std::nullopt;
    QString number = strip(lines[0]);
    if (number.startsWith(u'+') || number.startsWith(u'-'))
        number = number.mid(1);
    if (number.isEmpty())
        return std::nullopt;
    for (QChar c : number)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    PortFile out;
    bool ok = false;
    const qint64 value = number.toLongLong(&ok);
    out.port = ok && !strip(lines[0]).startsWith(u'-') ? value : -1;
    out.token = strip(lines[1]).toUtf8();
    if (out.token.isEmpty())
        return std::nullopt;
    return out;
}

// Connects within the launcher's time-out; an invalid socket on failure.
Fd connect_loopback(qint64 port)
{
    if (port < 1 || port > 65535)
        return Fd();
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return Fd();
    const sockaddr_in addr = loopback(static_cast<quint16>(port));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS)
            return Fd();
        pollfd p {fd.get(), POLLOUT, 0};
        if (::poll(&p, 1, SINGLETON_CONNECT_TIMEOUT_MS) != 1)
            return Fd();
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return Fd();
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool send_all(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::send(fd, p, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// What the primary answers, until it closes the connection, `limit` bytes
// have come or the time is up; a server that trickles cannot hold the launch
// longer than that.
QByteArray receive_reply(int fd, qsizetype limit, int timeout_ms)
{
    QByteArray out;
    char buffer[MAX_REPLY];
    const auto deadline = Clock::now() + milliseconds(timeout_ms);
    while (out.size() < limit) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = ::recv(
            fd, buffer, static_cast<size_t>(std::min<qsizetype>(limit - out.size(), sizeof buffer)), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

QByteArray new_token()
{
    quint32 words[TOKEN_BYTES / 4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// Publishes the port and token in a file only this user can read, in a folder
// only this user can change. The folder may be a link to a folder of this
// user elsewhere (dotfile managers make such links); its modes are then left
// as they are, and a target that others may write to turns forwarding off.
// Failures are silent: the listener runs on, but no launch can find it.
void write_port_file(quint16 port, const QByteArray& token)
{
    const QString path = singleton_port_file();
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return;
    const QByteArray dir = platform::encode_path(folder);
    struct stat link {};
    if (::lstat(dir.constData(), &link) != 0)
        return;
    const bool linked = S_ISLNK(link.st_mode);
    if (linked && link.st_uid != ::geteuid())
        return;
    Fd dir_fd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (dir_fd.get() < 0 || ::fstat(dir_fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return;
    if (linked ? (st.st_mode & (S_IWGRP | S_IWOTH)) != 0
               : (st.st_mode & 07777) != 0700 && ::fchmod(dir_fd.get(), 0700) != 0)
        return;
    const QByteArray target = platform::encode_path(SINGLETON_FILE_NAME);
    const QByteArray temp = target + ".tmp";
    ::unlinkat(dir_fd.get(), temp.constData(), 0);
    Fd fd(::openat(dir_fd.get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return;
    const QByteArray content = QByteArray::number(port) + '\n' + token;
    const bool written =
        ::fchmod(fd.get(), 0600) == 0 && ::write(fd.get(), content.constData(), content.size()) == content.size();
    fd.reset();
    if (!written || ::renameat(dir_fd.get(), temp.constData(), dir_fd.get(), target.constData()) != 0)
        ::unlinkat(dir_fd.get(), temp.constData(), 0);
}

bool is_archive(const QString& path)
{
    return ARCHIVE_EXTS.contains(lower_ext(path));
}

// The listener thread hands messages over through this queue and a bare
// posted event; the receiver, living on the main thread, drains the queue.
class Receiver : public QObject {
public:
    Receiver(WindowProvider provider, ForwardHandler handler)
        : _provider(std::move(provider)), _handler(std::move(handler))
    {}

    static QEvent::Type event_type()
    {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }

    void post(QStringList paths)
    {
        {
            std::lock_guard lock(_mutex);
            _queue.push_back(std::move(paths));
        }
        auto* wake = new QEvent(event_type());
        handing_over_to(this);
        QCoreApplication::postEvent(this, wake);
    }

    bool event(QEvent* e) override
    {
        taking_over_at(this);
        if (e->type() != event_type())
            return QObject::event(e);
        for (;;) {
            QStringList paths;
            {
                std::lock_guard lock(_mutex);
                if (_queue.empty())
                    break;
                paths = std::move(_queue.front());
                _queue.pop_front();
            }
            if (_handler)
                _handler(paths);
        }
        return true;
    }

    const WindowProvider& provider() const { return _provider; }

private:
    WindowProvider _provider;
    ForwardHandler _handler;
    std::mutex _mutex;
    std::deque<QStringList> _queue;
};

bool is_hex(const QByteArray& text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

int accept_nonblocking(int listen_fd)
{
    return ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

}  // namespace

QString singleton_port_file()
{
    return platform::app_data_dir() + u'/' + APP_NAME + u'/' + SINGLETON_FILE_NAME;
}

namespace detail {
int (*singleton_accept)(int listen_fd) = &accept_nonblocking;
}  // namespace detail

SingletonElection::SingletonElection()
{
    const QString folder = QFileInfo(singleton_port_file()).path();
    if (!QDir().mkpath(folder))
        return;
    _lock = platform::lock_file(platform::encode_path(folder + u'/' + SINGLETON_LOCK_NAME), 0600,
                                SINGLETON_ELECTION_WAIT_MS);
}

void SingletonElection::release()
{
    // Closing the file drops the lock.
    _lock = {};
}

QByteArray forward_message(const QByteArray& token, const QByteArray& nonce, const QStringList& paths)
{
    QByteArray out =
        QByteArray(SINGLETON_HANDSHAKE) + '\n' + nonce.toHex() + ':' + keyed_hash(token, LAUNCHER_PROOF, nonce) + '\n';
    for (const QString& path : paths)
        out += path.toUtf8() + '\n';
    return out;
}

QByteArray forward_reply(const QByteArray& token, const QByteArray& nonce)
{
    if (nonce.isEmpty())
        return ACK;
    return ACK + keyed_hash(token, PRIMARY_PROOF, nonce) + '\n';
}

std::optional<ForwardRequest> parse_forward_message(const QByteArray& message, const QByteArray& token)
{
    if (token.isEmpty())
        return std::nullopt;
    // The launcher ends every line with a line feed and nothing else; the
    // finer split of each piece keeps messages of other senders readable.
    struct Line {
        QString as_sent;
        QStringList pieces;  // trimmed, empty ones dropped
    };
    const QString text = QString::fromUtf8(message);
    QStringList header;  // the tag and the proof
    std::vector<Line> lines;
    for (QStringView raw : QStringView(text).split(u'\n')) {
        Line line {raw.toString(), {}};
        const qsizetype header_before = header.size();
        for (const QString& piece : split_lines(raw)) {
            QString trimmed = strip(piece);
            if (trimmed.isEmpty())
                continue;
            if (header.size() < 2)
                header.append(std::move(trimmed));
            else
                line.pieces.append(std::move(trimmed));
        }
        if (header.size() < 2 || line.pieces.isEmpty())
            continue;
        // A line that also held part of the header is no path as sent.
        if (header.size() > header_before)
            line.as_sent.clear();
        lines.push_back(std::move(line));
    }
    if (header.size() < 2 || header[0] != QLatin1String(SINGLETON_HANDSHAKE))
        return std::nullopt;
    const QByteArray proof = header[1].toLatin1();
    const qsizetype colon = proof.indexOf(':');
    const QByteArray nonce_hex = proof.left(colon), hash = proof.mid(colon + 1);
    if (colon != SINGLETON_NONCE_BYTES * 2 || !is_hex(nonce_hex))
        return std::nullopt;
    const QByteArray nonce = QByteArray::fromHex(nonce_hex);
    if (!same_secret(hash, keyed_hash(token, LAUNCHER_PROOF, nonce)))
        return std::nullopt;
    if (lines.size() > SINGLETON_MAX_PATHS)
        return std::nullopt;

    ForwardRequest out {nonce, {}};
    for (const Line& line : lines) {
        if (!line.as_sent.isEmpty() && QFileInfo(line.as_sent).isFile()) {
            out.paths.append(line.as_sent);
            continue;
        }
        for (const QString& piece : line.pieces)
            if (QFileInfo(piece).isFile())
                out.paths.append(piece);
    }
    return out;
}

bool try_forward_to_primary(const QStringList& given)
{
    QStringList paths;
    for (const QString& p : given)
        if (!p.isEmpty())
            paths.append(p);
    const QString port_file = singleton_port_file();
    const auto found = read_port_file(port_file);
    if (!found)
        return false;
    const QByteArray nonce = random_bytes(SINGLETON_NONCE_BYTES);
    const QByteArray message = forward_message(found->token, nonce, paths);
    // The listener would drop it, or read a name with a line feed in it as
    // two: the launch opens its files itself instead.
    if (paths.size() > SINGLETON_MAX_PATHS || message.size() > SINGLETON_MAX_MESSAGE ||
        std::any_of(paths.begin(), paths.end(), [](const QString& p) { return p.contains(u'\n'); }))
        return false;
    Fd fd = connect_loopback(found->port);
    if (fd.get() < 0) {
        QFile::remove(port_file);
        return false;
    }
    set_timeouts(fd.get(), SINGLETON_IO_TIMEOUT_MS);
    if (!send_all(fd.get(), message))
        return false;
    ::shutdown(fd.get(), SHUT_WR);
    // Only the primary that wrote the port file knows the token: whoever
    // else answers on that port (a process that took it over after the
    // primary ended) cannot make the launch believe its files were taken.
    const QByteArray expected = forward_reply(found->token, nonce);
    const QByteArray reply = receive_reply(fd.get(), expected.size(), SINGLETON_IO_TIMEOUT_MS);
    return same_secret(reply, expected);
}

void dispatch(const WindowProvider& provider, const ForwardActions& actions, const QStringList& paths)
{
    QObject* window = provider ? provider() : nullptr;
    if (!window)
        return;
    QStringList notebooks, archives;
    for (const QString& p : paths)
        (is_archive(p) ? archives : notebooks).append(p);
    if (!notebooks.isEmpty()) {
        if (actions.open_notebook)
            for (const QString& p : notebooks)
                actions.open_notebook(window, p);
    } else if (!archives.isEmpty() && actions.open_archive) {
        actions.open_archive(window, archives.front());
    }
    if (actions.bring_forward)
        actions.bring_forward(window);
}

struct SingletonListener::State {
    Fd listen_fd;
    Fd wake_read, wake_write;
    quint16 port = 0;
    QByteArray token;
    std::unique_ptr<Receiver> receiver;
    std::thread thread;

    struct Connection {
        Fd fd;
        QByteArray data;
        Clock::time_point deadline;    // the whole budget
        Clock::time_point idle_limit;  // the wait for the next piece
        bool overflow = false;
    };
    struct Pending {
        QStringList paths;
        Clock::time_point give_up;
        Clock::time_point next_ask;
    };

    void accept_loop();
    void finish(Connection& c, std::vector<Pending>& pending);
};

void SingletonListener::State::finish(Connection& c, std::vector<Pending>& pending)
{
    const auto request = c.overflow ? std::nullopt : parse_forward_message(c.data, token);
    c.data.clear();
    // Everyone gets the acknowledgement, whatever was sent; only a launcher
    // that proved it knows the token gets the proof back.
    const QByteArray reply = forward_reply(token, request ? request->nonce : QByteArray());
    ::send(c.fd.get(), reply.constData(), static_cast<size_t>(reply.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    c.fd.reset();
    if (!request || request->paths.isEmpty())
        return;
    const auto now = Clock::now();
    pending.push_back({request->paths, now + milliseconds(SINGLETON_WINDOW_WAIT_MS), now});
}

void SingletonListener::State::accept_loop()
{
    std::vector<Connection> connections;
    std::vector<Pending> pending;
    std::vector<pollfd> polls;
    char buffer[4096];
    // Accepting waits until then after running out of descriptors or memory.
    Clock::time_point accept_resume {};
    for (;;) {
        auto now = Clock::now();
        // Messages whose window does not exist yet: ask again every 50 ms.
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->next_ask > now) {
                ++it;
                continue;
            }
            if (receiver->provider()()) {
                receiver->post(std::move(it->paths));
                it = pending.erase(it);
            } else if (now >= it->give_up) {
                it = pending.erase(it);
            } else {
                it->next_ask = now + milliseconds(SINGLETON_WINDOW_POLL_MS);
                ++it;
            }
        }

        Clock::time_point wake = Clock::time_point::max();
        for (const Connection& c : connections)
            wake = std::min(wake, std::min(c.deadline, c.idle_limit));
        for (const Pending& p : pending)
            wake = std::min(wake, p.next_ask);
        const bool paused = now < accept_resume;
        if (paused)
            wake = std::min(wake, accept_resume);

        polls.clear();
        polls.push_back({wake_read.get(), POLLIN, 0});
        // A full table leaves further connections waiting in the backlog.
        const bool accepting = connections.size() < MAX_CONNECTIONS && !paused;
        polls.push_back({accepting ? listen_fd.get() : -1, POLLIN, 0});
        for (const Connection& c : connections)
            polls.push_back({c.fd.get(), POLLIN, 0});
        int timeout = -1;
        if (wake != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<milliseconds>(wake - now).count();
            timeout = static_cast<int>(std::clamp<long long>(left + 1, 0, SINGLETON_WINDOW_WAIT_MS));
        }
        const int ready = ::poll(polls.data(), polls.size(), timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (polls[0].revents)
            return;
        now = Clock::now();

        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            const short revents = polls[i + 2].revents;
            bool done = false;
            if (revents) {
                const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    if (c.data.size() + n > SINGLETON_MAX_MESSAGE) {
                        c.overflow = true;
                        done = true;
                    } else {
                        c.data.append(buffer, n);
                        c.idle_limit = now + milliseconds(SINGLETON_IO_TIMEOUT_MS);
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    done = true;
                }
            }
            if (!done && (now >= c.deadline || now >= c.idle_limit))
                done = true;
            if (done)
                finish(c, pending);
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd.get() < 0; });

        if (accepting && (polls[1].revents & POLLIN)) {
            for (int accepted = 0; connections.size() < MAX_CONNECTIONS && accepted < 16; ++accepted) {
                Fd fd(detail::singleton_accept(listen_fd.get()));
                if (fd.get() < 0) {
                    const int err = errno;
                    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)
                        break;
                    if (err == EBADF || err == EINVAL || err == ENOTSOCK || err == EFAULT)
                        return;  // the socket is gone
                    if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
                        // Passes once something is freed; until then the
                        // socket stays readable, so waiting on it would spin.
                        accept_resume = now + milliseconds(SINGLETON_ACCEPT_PAUSE_MS);
                        break;
                    }
                    // A network error of the one connection, which is gone
                    // (accept(2) asks to retry on these): on with the next.
                    continue;
                }
                connections.push_back({std::move(fd),
                                       {},
                                       now + milliseconds(SINGLETON_CONNECTION_BUDGET_MS),
                                       now + milliseconds(SINGLETON_IO_TIMEOUT_MS),
                                       false});
            }
        }
    }
}

SingletonListener::SingletonListener(std::unique_ptr<State> state) : _state(std::move(state))
{}

SingletonListener::~SingletonListener()
{
    const char stop = 1;
    if (::write(_state->wake_write.get(), &stop, 1) < 0) {
        // The pipe is ours alone; a full pipe still wakes the thread.
    }
    if (_state->thread.joinable())
        _state->thread.join();
}

quint16 SingletonListener::port() const
{
    return _state->port;
}

std::unique_ptr<SingletonListener> start_singleton_listener(WindowProvider provider, ForwardHandler handler)
{
    auto state = std::make_unique<SingletonListener::State>();
    state->listen_fd = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (state->listen_fd.get() < 0)
        return nullptr;
    const int one = 1;
    ::setsockopt(state->listen_fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    if (::bind(state->listen_fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(state->listen_fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::listen(state->listen_fd.get(), 4) != 0)
        return nullptr;
    state->port = ntohs(addr.sin_port);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    state->wake_read = Fd(pipe_fds[0]);
    state->wake_write = Fd(pipe_fds[1]);
    state->token = new_token();
    write_port_file(state->port, state->token);

    state->receiver = std::make_unique<Receiver>(std::move(provider), std::move(handler));
    if (QCoreApplication* app = QCoreApplication::instance())
        state->receiver->moveToThread(app->thread());
    SingletonListener::State* raw = state.get();
    state->thread = std::thread([raw] {
        // Thread names are cut at 15 bytes by the system.
        pthread_setname_np(pthread_self(), "voskel-singleto");
        raw->accept_loop();
    });
    return std::unique_ptr<SingletonListener>(new SingletonListener(std::move(state)));
}

}  // namespace voskel
