#include "instance/singleton.h"
#include "support/qstring_print.h"
#include "support/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace voskel;

namespace {

using voskel::testing::put;
using voskel::testing::get;

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "instance_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// Runs the main thread's events until `done` or the time is up.
template <class Pred>
bool wait_for(Pred done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

int connect_to(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    timeval tv{6, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Sends `bytes` (then half-closes unless `keep_open`) and gives the reply.
QByteArray exchange(quint16 port, const QByteArray& bytes, bool keep_open = false)
{
    const int fd = connect_to(port);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    if (!keep_open)
        ::shutdown(fd, SHUT_WR);
    QByteArray reply;
    char buf[64];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        reply.append(buf, n);
    ::close(fd);
    return reply;
}

QByteArray port_file_token()
{
    return get(singleton_port_file(), {}).split('\n').value(1);
}

class Singleton : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        ASSERT_TRUE(home.isValid());
        old_appdata = qgetenv("APPDATA");
        qputenv("APPDATA", home.path().toUtf8());
        files = home.path() + "/files";
        ASSERT_TRUE(QDir().mkpath(files));
    }
    void TearDown() override
    {
        listener.reset();
        qputenv("APPDATA", old_appdata);
    }

    void start()
    {
        listener = start_singleton_listener([this]() -> QObject* { return has_window.load() ? &window : nullptr; },
                                            {[this](QObject* w, const QString& p) {
                                                 EXPECT_EQ(w, &window);
                                                 opened.append(p);
                                             },
                                             [this](QObject*, const QString& p) { archives.append(p); },
                                             [this](QObject*) { ++raised; }});
        ASSERT_TRUE(listener);
    }

    QString file(const QString& name)
    {
        const QString path = files + u'/' + name;
        put(path, "x");
        return path;
    }

    QTemporaryDir home;
    QByteArray old_appdata;
    QString files;
    QObject window;
    std::atomic<bool> has_window{true};
    QStringList opened, archives;
    int raised = 0;
    std::unique_ptr<SingletonListener> listener;
};

}  // namespace

TEST_F(Singleton, HandsFilesToTheFirstWindowInOrder)
{
    start();
    const QString a = file(QString::fromUtf8("Pläne für 2025.vsk")), b = file("b.vsk");
    EXPECT_TRUE(try_forward_to_primary({a, QString(), b}));
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    EXPECT_EQ(opened, (QStringList{a, b}));
    EXPECT_TRUE(archives.isEmpty());
}

TEST_F(Singleton, PortFileIsPrivateAndCarriesAToken)
{
    start();
    const QString path = singleton_port_file();
    EXPECT_EQ(path, home.path() + "/Voskel/singleton.port");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(home.path() + "/Voskel").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QList<QByteArray> lines = get(path, {}).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toInt(), listener->port());
    EXPECT_GE(lines[1].size(), 32);  // hex digits: at least 128 bits
    EXPECT_EQ(QByteArray::fromHex(lines[1]).toHex(), lines[1]);

    // Every run draws a fresh token.
    listener.reset();
    start();
    EXPECT_NE(port_file_token(), lines[1]);
    EXPECT_EQ(QByteArray(SINGLETON_HANDSHAKE).size(), 17);
}

TEST_F(Singleton, HostileMessagesAreAcknowledgedAndOpenNothing)
{
    start();
    const QString a = file("a.vsk");
    const QByteArray token = port_file_token();
    const QByteArray path = a.toUtf8();
    const QByteArray tag = SINGLETON_HANDSHAKE;
    QByteArray many = tag + '\n' + token + '\n';
    for (int i = 0; i < 257; ++i)
        many += path + '\n';
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"nothing", ""},
        {"garbage", "\x00\xff\xfe garbage \x01\n\n"},
        {"no token", tag + '\n' + path + '\n'},
        {"wrong token", tag + "\n0123456789abcdef0123456789abcdef\n" + path + '\n'},
        {"token with one digit changed", tag + '\n' + token.left(token.size() - 1) + (token.endsWith('0') ? "1" : "0") + '\n' + path + '\n'},
        {"tag not first", token + '\n' + tag + '\n' + path + '\n'},
        {"browser request", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n\r\n" + tag + '\n' + token + '\n' + path},
        {"over 256 paths", many},
        {"over 64 KiB", tag + '\n' + token + '\n' + path + '\n' + QByteArray(70000, '/') + '\n'},
        {"only missing files", tag + '\n' + token + "\n/no/such/file.vsk\n" + files.toUtf8() + '\n'},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(exchange(listener->port(), bytes), "OK\n");
    }
    // 10 MB: the listener stops reading at its cap and answers anyway.
    EXPECT_EQ(exchange(listener->port(), QByteArray(10 << 20, 'A')), "OK\n");

    // A message that passes afterwards is the only one that opens anything.
    EXPECT_EQ(exchange(listener->port(), tag + '\n' + token + '\n' + path + '\n'), "OK\n");
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, QStringList{a});
}

TEST_F(Singleton, LinesAreTrimmedAndSplitAtEveryKindOfBreak)
{
    start();
    const QString a = file("a.vsk"), b = file(QString::fromUtf8("ünï cödé.vsk")), c = file("c.vsk");
    const QByteArray message = "\r\n  " + QByteArray(SINGLETON_HANDSHAKE) + " \r\n\t" + port_file_token() + "\r" + "  " +
                               a.toUtf8() + "  \xE2\x80\xA8" + b.toUtf8() + "\x0b" + c.toUtf8();
    EXPECT_EQ(exchange(listener->port(), message), "OK\n");
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    EXPECT_EQ(opened, (QStringList{a, b, c}));
}

TEST_F(Singleton, ArchivesOpenOnlyAloneAndOnlyTheFirst)
{
    const QString nb = file("n.vsk"), x = file("x.VSX"), z = file("z.zip");
    ForwardActions actions{[this](QObject*, const QString& p) { opened.append(p); },
                           [this](QObject*, const QString& p) { archives.append(p); }, [this](QObject*) { ++raised; }};
    const WindowProvider provider = [this]() -> QObject* { return has_window ? &window : nullptr; };

    dispatch(provider, actions, {x, nb, z});
    EXPECT_EQ(opened, QStringList{nb});
    EXPECT_TRUE(archives.isEmpty());
    dispatch(provider, actions, {x, z});
    EXPECT_EQ(archives, QStringList{x});
    EXPECT_EQ(raised, 2);

    // Until the window can open archives they stay unopened; the window still comes forward.
    actions.open_archive = nullptr;
    dispatch(provider, actions, {z});
    EXPECT_EQ(archives, QStringList{x});
    EXPECT_EQ(raised, 3);

    has_window = false;
    dispatch(provider, actions, {nb});
    EXPECT_EQ(opened, QStringList{nb});
    EXPECT_EQ(raised, 3);
}

TEST_F(Singleton, WaitsForTheFirstWindow)
{
    has_window = false;
    start();
    const QString a = file("a.vsk");
    EXPECT_TRUE(try_forward_to_primary({a}));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
    has_window = true;
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    EXPECT_EQ(opened, QStringList{a});
}

TEST_F(Singleton, SlowAndFloodingClientsDoNotHoldUpAHandOver)
{
    start();
    const QString a = file("a.vsk");
    const quint16 port = listener->port();
    QElapsedTimer slow_timer;
    slow_timer.start();
    std::atomic<qint64> slow_answered{-1};
    std::thread slow([&] {
        // Connects, sends nothing and never closes its side.
        const QByteArray reply = exchange(port, QByteArray(), true);
        EXPECT_EQ(reply, "OK\n");
        slow_answered = slow_timer.elapsed();
    });
    std::atomic<bool> stop_flood{false};
    std::thread flood([&] {
        const int fd = connect_to(port);
        const QByteArray chunk(4096, 'F');
        while (!stop_flood && ::send(fd, chunk.constData(), chunk.size(), MSG_NOSIGNAL) > 0) {
        }
        ::close(fd);
    });
    QThread::msleep(100);

    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(try_forward_to_primary({a}));
    EXPECT_LT(t.elapsed(), 1000);
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    EXPECT_EQ(opened, QStringList{a});

    stop_flood = true;
    flood.join();
    slow.join();
    // Answered once its time was up (2 s without data), never later than 3 s.
    EXPECT_GE(slow_answered.load(), 1900);
    EXPECT_LE(slow_answered.load(), 3500);
}

TEST_F(Singleton, StaleOrDamagedPortFiles)
{
    const QString path = singleton_port_file();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const QString a = file("a.vsk");

    // A port nobody listens on any more.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    const QByteArray closed_port = QByteArray::number(ntohs(addr.sin_port));
    ::close(probe);

    const std::vector<std::tuple<const char*, QByteArray, bool>> cases = {
        // label, content, file deleted
        {"zero", "0\nabcdef0123456789abcdef0123456789", true},
        {"beyond ports", "70000\nabcdef0123456789abcdef0123456789", true},
        {"negative", "-5\nabcdef0123456789abcdef0123456789", true},
        {"huge", "99999999999999999999999\nabcdef0123456789abcdef0123456789", true},
        {"closed socket", closed_port + "\nabcdef0123456789abcdef0123456789", true},
        {"text", "port\nabcdef0123456789abcdef0123456789", false},
        {"port only, no token", closed_port, false},
        {"empty", "", false},
    };
    for (const auto& [label, content, deleted] : cases) {
        SCOPED_TRACE(label);
        put(path, content);
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(try_forward_to_primary({a}));
        EXPECT_LT(t.elapsed(), 1600);
        EXPECT_EQ(QFile::exists(path), !deleted);
    }
    QFile::remove(path);
    EXPECT_FALSE(try_forward_to_primary({a}));
}

TEST_F(Singleton, APrimaryThatDoesNotAnswerOkIsNotTrusted)
{
    // A server that reads the message and closes without a word.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread mute([server] {
        const int c = ::accept(server, nullptr, nullptr);
        char buf[256];
        while (::recv(c, buf, sizeof buf, 0) > 0) {
        }
        ::send(c, "NO\n", 3, MSG_NOSIGNAL);
        ::close(c);
    });
    ASSERT_TRUE(QDir().mkpath(QFileInfo(singleton_port_file()).path()));
    put(singleton_port_file(), QByteArray::number(ntohs(addr.sin_port)) + "\nabc");
    EXPECT_FALSE(try_forward_to_primary({file("a.vsk")}));
    mute.join();
    ::close(server);
    // It answered, so the file is not stale: it stays.
    EXPECT_TRUE(QFile::exists(singleton_port_file()));
}

TEST(ForwardMessage, ParsesWhatTheLauncherSends)
{
    const QStringList paths{"/a b/c.vsk", QString::fromUtf8("/ü/€.vsk")};
    const QByteArray token = "0011223344556677";
    EXPECT_EQ(parse_forward_message(forward_message(token, paths), token), paths);
    EXPECT_FALSE(parse_forward_message(forward_message(token, paths), "0011223344556678"));
    EXPECT_FALSE(parse_forward_message(forward_message(token, paths), ""));
    EXPECT_EQ(parse_forward_message(forward_message(token, {}), token), QStringList{});
}

TEST_F(Singleton, MoreThanTheListenerTakesIsNotHandedOver)
{
    start();
    const QString a = file("a.vsk");
    // The launch then opens its files itself instead of losing them.
    EXPECT_FALSE(try_forward_to_primary(QStringList(SINGLETON_MAX_PATHS + 1, a)));
    EXPECT_FALSE(try_forward_to_primary({a, QString(SINGLETON_MAX_MESSAGE, u'x')}));
    EXPECT_TRUE(try_forward_to_primary(QStringList(SINGLETON_MAX_PATHS, a)));
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    EXPECT_EQ(opened.size(), SINGLETON_MAX_PATHS);
}
