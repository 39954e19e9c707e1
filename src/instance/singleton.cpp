#include "instance/singleton.h"

#include "core/constants.h"
#include "core/text.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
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
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

void set_timeouts(int fd, int ms)
{
    timeval tv{};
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

struct PortFile {
    qint64 port = -1;  // -1: a whole number too large for any use
    QByteArray token;
};

// The port on the first line, the token on the second; nothing when the file
// cannot be read or does not hold them.
std::optional<PortFile> read_port_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.read(4096);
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
        pollfd p{fd.get(), POLLOUT, 0};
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

QByteArray new_token()
{
    quint32 words[TOKEN_BYTES / 4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// Publishes the port and token in a file only this user can read, in a folder
// only this user can enter. Failures are silent: the listener runs on, but no
// launch can find it.
void write_port_file(quint16 port, const QByteArray& token)
{
    const QString path = singleton_port_file();
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return;
    const QByteArray dir = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return;
    if ((st.st_mode & 07777) != 0700 && ::chmod(dir.constData(), 0700) != 0)
        return;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    ::unlink(temp.constData());
    Fd fd(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return;
    const QByteArray content = QByteArray::number(port) + '\n' + token;
    const bool written = ::fchmod(fd.get(), 0600) == 0 && ::write(fd.get(), content.constData(), content.size()) == content.size();
    fd.reset();
    if (!written || ::rename(temp.constData(), target.constData()) != 0)
        ::unlink(temp.constData());
}

bool is_archive(const QString& path)
{
    return ARCHIVE_EXTS.contains(lower_ext(path));
}

// The listener thread hands messages over through this queue and a bare
// posted event; the receiver, living on the main thread, drains the queue.
class Receiver : public QObject {
public:
    Receiver(WindowProvider provider, ForwardActions actions)
        : _provider(std::move(provider)), _actions(std::move(actions))
    {
    }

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
        QCoreApplication::postEvent(this, new QEvent(event_type()));
    }

    bool event(QEvent* e) override
    {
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
            dispatch(_provider, _actions, paths);
        }
        return true;
    }

    const WindowProvider& provider() const { return _provider; }

private:
    WindowProvider _provider;
    ForwardActions _actions;
    std::mutex _mutex;
    std::deque<QStringList> _queue;
};

}  // namespace

QString singleton_port_file()
{
    return platform::app_data_dir() + u'/' + APP_NAME + u'/' + SINGLETON_FILE_NAME;
}

QByteArray forward_message(const QByteArray& token, const QStringList& paths)
{
    QByteArray out = QByteArray(SINGLETON_HANDSHAKE) + '\n' + token + '\n';
    for (const QString& path : paths)
        out += path.toUtf8() + '\n';
    return out;
}

std::optional<QStringList> parse_forward_message(const QByteArray& message, const QByteArray& token)
{
    QStringList lines;
    for (const QString& line : split_lines(QString::fromUtf8(message))) {
        QString trimmed = strip(line);
        if (!trimmed.isEmpty())
            lines.append(std::move(trimmed));
    }
    if (lines.size() < 2 || lines[0] != QLatin1String(SINGLETON_HANDSHAKE) || token.isEmpty() ||
        !same_secret(lines[1].toUtf8(), token))
        return std::nullopt;
    lines.remove(0, 2);
    if (lines.size() > SINGLETON_MAX_PATHS)
        return std::nullopt;
    return lines;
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
    const QByteArray message = forward_message(found->token, paths);
    // The listener would drop it: the launch opens its files itself instead.
    if (paths.size() > SINGLETON_MAX_PATHS || message.size() > SINGLETON_MAX_MESSAGE)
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
    char reply[32];
    ssize_t n;
    do
        n = ::recv(fd.get(), reply, sizeof reply, 0);
    while (n < 0 && errno == EINTR);
    return n >= 2 && reply[0] == 'O' && reply[1] == 'K';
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
        Clock::time_point deadline;     // the whole budget
        Clock::time_point idle_limit;   // the wait for the next piece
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
    // Everyone gets the acknowledgement, whatever was sent.
    ::send(c.fd.get(), ACK, sizeof ACK - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    c.fd.reset();
    if (c.overflow)
        return;
    const auto lines = parse_forward_message(c.data, token);
    c.data.clear();
    if (!lines)
        return;
    QStringList existing;
    for (const QString& line : *lines)
        if (QFileInfo(line).isFile())
            existing.append(line);
    if (existing.isEmpty())
        return;
    const auto now = Clock::now();
    pending.push_back({existing, now + milliseconds(SINGLETON_WINDOW_WAIT_MS), now});
}

void SingletonListener::State::accept_loop()
{
    std::vector<Connection> connections;
    std::vector<Pending> pending;
    std::vector<pollfd> polls;
    char buffer[4096];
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

        polls.clear();
        polls.push_back({wake_read.get(), POLLIN, 0});
        // A full table leaves further connections waiting in the backlog.
        const bool accepting = connections.size() < MAX_CONNECTIONS;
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
                Fd fd(::accept4(listen_fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
                if (fd.get() < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                        break;
                    return;  // the socket is gone
                }
                connections.push_back({std::move(fd), {}, now + milliseconds(SINGLETON_CONNECTION_BUDGET_MS),
                                       now + milliseconds(SINGLETON_IO_TIMEOUT_MS), false});
            }
        }
    }
}

SingletonListener::SingletonListener(std::unique_ptr<State> state) : _state(std::move(state)) {}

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

std::unique_ptr<SingletonListener> start_singleton_listener(WindowProvider provider, ForwardActions actions)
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

    state->receiver = std::make_unique<Receiver>(std::move(provider), std::move(actions));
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
