/*
 * Checks hand-over of file names between launches: a primary's listener writes its port and token
 * to a port file, and a later launch reads them, sends a proof with its paths and trusts a reply
 * that proves the token too. Most tests share a fixture that points APPDATA at a temporary folder,
 * starts a listener and records what its callbacks open or raise. Listener and launcher talk over
 * real loopback sockets, while the main thread must run its events before delivered files show up,
 * hence the polling helper. Raw socket helpers, a replaceable accept call and a fake server stand
 * in for odd peers and failures.
 */
#include "instance/singleton.h"
#include "support/files.h"
#include "support/qstring_print.h"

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
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <latch>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace voskel;

namespace {

using voskel::testing::put;
using voskel::testing::get;

// The application keeps referring to argc and argv, so they are static like the object itself. It
// is created on first use and not deleted, so the tests in this process share one event loop.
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
    // The condition is tested before any events run, so one that already holds returns at once
    // without delivering queued calls. A test that must notice late arrivals calls processEvents()
    // once more afterwards.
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

// The caller owns the returned descriptor. A failed connect is recorded as a test failure but the
// descriptor still comes back, so the later close is valid.
int connect_to(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Six seconds keeps a silent listener from hanging the test. It has to stay above
    // SINGLETON_IO_TIMEOUT_MS, or the slow client would give up before its answer arrives.
    timeval tv {6, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Everything the peer sends until it closes (or the receive time-out); closes `fd`.
QByteArray reply_and_close(int fd)
{
    QByteArray reply;
    char buf[64];
    ssize_t n;
    // Ends on 0 when the peer has closed and on -1 after a time-out or reset; bytes read before
    // either are still returned.
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        reply.append(buf, n);
    ::close(fd);
    return reply;
}

// Sends `bytes` (then half-closes unless `keep_open`) and gives the reply.
QByteArray exchange(quint16 port, const QByteArray& bytes, bool keep_open = false)
{
    const int fd = connect_to(port);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // The listener may stop reading and close early, as with the 10 MB message. MSG_NOSIGNAL
        // turns that into a failed send instead of a signal that ends the test process.
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        // A failed send does not end the exchange, since the answer may already be waiting to be
        // read.
        if (n <= 0)
            break;
        sent += n;
    }
    // Closing just the sending side marks the end of the message and leaves the other direction
    // open for the reply.
    if (!keep_open)
        ::shutdown(fd, SHUT_WR);
    return reply_and_close(fd);
}

QByteArray port_file_token()
{
    // The port file holds the port on its first line and the token on its second. value(1) gives
    // an empty array when there is no second line.
    return get(singleton_port_file(), {}).split('\n').value(1);
}

QByteArray fresh_nonce()
{
    // Unique within the process: 1 becomes zeros ending in 1, padded to SINGLETON_NONCE_BYTES, the
    // next ends in 2. The counter has no lock, so call this from the main thread.
    static int counter = 0;
    return QByteArray::number(++counter).rightJustified(SINGLETON_NONCE_BYTES, '0');
}

// A message as the launcher sends it, for the running listener.
QByteArray launcher_message(const QStringList& paths)
{
    // The token is read at the moment of the call, so start the listener first and build a new
    // message after restarting it.
    return forward_message(port_file_token(), fresh_nonce(), paths);
}

// The launcher's first two lines: the tag and the proof.
QByteArray launcher_header()
{
    return launcher_message({});
}

// Counts down injected failures of the listener's accept call.
std::atomic<int> accept_error {0};
// The count runs on below zero after the injected failures are used up, so a value of 0 or less
// means that all of them happened.
std::atomic<int> accept_failures_left {0};

int failing_accept(int listen_fd)
{
    // fetch_sub gives the value before the subtraction. Starting from 2, the calls see 2 and 1 and
    // fail, the third sees 0 and really accepts.
    if (accept_failures_left.fetch_sub(1) > 0) {
        errno = accept_error.load();
        return -1;
    }
    return ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

// A port nobody listens on any more, as a primary that ended leaves it.
QByteArray unused_port()
{
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads
    // back. The socket never listens and is closed at once, so connecting to that port should be
    // refused.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(probe);
    return QByteArray::number(ntohs(addr.sin_port));
}

// Gives each test its own home folder, so port files of a real installation or of another test
// play no part. No listener runs until a test calls start(), which lets tests prepare the port
// file, the accept hook or a missing window first.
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
        // The listener goes first, because it calls through the accept hook and its callbacks use
        // this fixture's members.
        listener.reset();
        detail::singleton_accept = real_accept;
        qputenv("APPDATA", old_appdata);
    }

    // May be called again after listener.reset(); recorded files and counts carry over between
    // runs unless the test clears them.
    void start()
    {
        const WindowProvider provider = [this]() -> QObject* {
            // Counting the questions lets a test see that a message is being held while there is
            // no window.
            ++window_asks;
            return has_window.load() ? &window : nullptr;
        };
        const ForwardActions actions {[this](QObject* w, const QString& p) {
                                          EXPECT_EQ(w, &window);
                                          opened.append(p);
                                      },
                                      [this](QObject*, const QString& p) { archives.append(p); },
                                      [this](QObject*) { ++raised; }};
        // The same provider goes to the listener and to dispatch, so both see a change of
        // has_window.
        listener = start_singleton_listener(
            provider, [provider, actions](const QStringList& paths) { dispatch(provider, actions, paths); });
        ASSERT_TRUE(listener);
    }

    // The file must really exist, because paths that name no existing file are dropped from a
    // message.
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
    std::atomic<bool> has_window {true};
    std::atomic<int> window_asks {0};
    // Neither these lists nor the counter below are atomic, so the tests rely on the actions
    // running on the main thread while wait_for handles events.
    QStringList opened, archives;
    // Tests wait for this count and then read opened, which relies on dispatch raising the window
    // after it has opened the files.
    int raised = 0;
    // Declared after the window and the records its callbacks touch, so it is destroyed before
    // them even if TearDown did not reset it.
    std::unique_ptr<SingletonListener> listener;
    // Taken when the fixture is built, before a test can replace the hook, so TearDown can put the
    // original back.
    int (*const real_accept)(int) = detail::singleton_accept;
};

}  // namespace

TEST_F(Singleton, HandsFilesToTheFirstWindowInOrder)
{
    start();
    const QString a = file(QString::fromUtf8("Pläne für 2025.vsk")), b = file("b.vsk");
    // The empty name in the middle is left out and does not stop the hand-over of the other two.
    EXPECT_TRUE(try_forward_to_primary({a, QString(), b}));
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    EXPECT_EQ(opened, (QStringList {a, b}));
    EXPECT_TRUE(archives.isEmpty());
}

TEST_F(Singleton, PortFileIsPrivateAndCarriesAToken)
{
    start();
    const QString path = singleton_port_file();
    EXPECT_EQ(path, home.path() + "/Voskel/singleton.port");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits, leaving the permissions. The token inside is what admits
    // a message, so other users must not be able to read it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(home.path() + "/Voskel").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QList<QByteArray> lines = get(path, {}).split('\n');
    // Exactly two parts also means that there is no line feed after the token.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toInt(), listener->port());
    EXPECT_GE(lines[1].size(), 32);  // hex digits: at least 128 bits
    // fromHex skips characters that are not hex digits and toHex writes lower case, so the round
    // trip matches only for an even number of lower-case digits.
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
    const QByteArray header = launcher_header();
    const QByteArray proof = header.split('\n').value(1);
    QByteArray many = header;
    for (int i = 0; i < 257; ++i)
        many += path + '\n';
    QByteArray bent_proof = proof;
    // Swaps the last digit for one that surely differs: a final 0 becomes 1, anything else becomes
    // 0. Length and format stay right, so just the value can be refused.
    bent_proof[bent_proof.size() - 1] = bent_proof.endsWith('0') ? '1' : '0';
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"nothing", ""},
        {"garbage", "\x00\xff\xfe garbage \x01\n\n"},
        {"no proof", tag + '\n' + path + '\n'},
        {"the token itself in place of a proof", tag + '\n' + token + '\n' + path + '\n'},
        {"proof with one digit changed", tag + '\n' + bent_proof + '\n' + path + '\n'},
        {"proof made with another token", forward_message("0123456789abcdef", fresh_nonce(), {a})},
        {"short nonce", tag + '\n' + proof.mid(2) + '\n' + path + '\n'},
        {"earlier protocol", "@@voskel:fwd:v2@@\n" + token + '\n' + path + '\n'},
        {"tag not first", proof + '\n' + tag + '\n' + path + '\n'},
        {"browser request", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n\r\n" + header + path},
        {"over 256 paths", many},
        {"over 64 KiB", header + path + '\n' + QByteArray(70000, '/') + '\n'},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        // Acknowledged, but without the proof that only the token gives.
        EXPECT_EQ(exchange(listener->port(), bytes), "OK\n");
    }
    // 10 MB: the listener stops reading at its cap and answers anyway.
    EXPECT_EQ(exchange(listener->port(), QByteArray(10 << 20, 'A')), "OK\n");
    // A launcher's message naming no existing file gets its proof and opens nothing.
    const QByteArray missing = launcher_message({"/no/such/file.vsk", files});
    const QByteArray reply = exchange(listener->port(), missing);
    EXPECT_TRUE(reply.startsWith("OK\n"));
    // Three bytes for the acknowledgement line, 64 for the proof and one for the closing line
    // feed, 68 in all.
    EXPECT_EQ(reply.size(), 3 + 64 + 1);

    // A message that passes afterwards is the only one that opens anything.
    EXPECT_TRUE(exchange(listener->port(), launcher_message({a})).startsWith("OK\n"));
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    // Gives openings still queued from the earlier messages a chance to show up before the list is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, QStringList {a});
}

TEST_F(Singleton, LinesAreTrimmedAndSplitAtEveryKindOfBreak)
{
    start();
    const QString a = file("a.vsk"), b = file(QString::fromUtf8("ünï cödé.vsk")), c = file("c.vsk");
    const QList<QByteArray> header = launcher_header().split('\n');
    // Mixes CRLF, a lone CR, the line separator U+2028 and a vertical tab, with blank lines and
    // spaces around the names. The first file comes twice, and the expected list keeps both, so
    // repeats are not merged.
    const QByteArray message = "\r\n  " + header[0] + " \r\n\t" + header[1] + "\r" + "  " + a.toUtf8() +
        "  \xE2\x80\xA8" + b.toUtf8() + "\x0b" + c.toUtf8() + "\r\n\n " + a.toUtf8() + " \n";
    EXPECT_TRUE(exchange(listener->port(), message).startsWith("OK\n"));
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    EXPECT_EQ(opened, (QStringList {a, b, c, a}));
}

TEST_F(Singleton, NamesWithBlanksOrUnusualBreaksArriveAsSent)
{
    start();
    // Each name also has trimmed or split neighbours that exist: the name as
    // sent wins over them.
    const QString trailing = file("notes.vsk "), trimmed = file("notes.vsk");
    const QString tabbed = file("tab\tend.vsk\t");
    const QString vertical = file("x\x0by.vsk");
    // This file and the next are the two halves a split at the vertical tab would give. As both
    // exist, a wrong split would open them rather than go unnoticed.
    file("x");
    file("y.vsk");
    // Holds the line separator, the paragraph separator and the next-line character, all of which
    // count as breaks when a message is split. The file made next is the last piece of such a
    // split.
    const QString separated = file(QString::fromUtf8("p\u2028q\u2029r\u0085s.vsk"));
    file("s.vsk");
    const QStringList sent {trailing, tabbed, vertical, separated, trimmed};
    EXPECT_TRUE(try_forward_to_primary(sent));
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    EXPECT_EQ(opened, sent);

    // A name with a line feed cannot be told apart from two lines: the
    // launch keeps it and opens it itself.
    EXPECT_FALSE(try_forward_to_primary({file("two\nlines.vsk")}));
}

// Calls dispatch directly without a listener, so the results are there when it returns and no
// waiting is needed.
TEST_F(Singleton, ArchivesOpenOnlyAloneAndOnlyTheFirst)
{
    // The upper-case ending of x.VSX shows that archives are recognised whatever the case of their
    // suffix.
    const QString nb = file("n.vsk"), x = file("x.VSX"), z = file("z.zip");
    ForwardActions actions {[this](QObject*, const QString& p) { opened.append(p); },
                            [this](QObject*, const QString& p) { archives.append(p); }, [this](QObject*) { ++raised; }};
    const WindowProvider provider = [this]() -> QObject* { return has_window ? &window : nullptr; };

    // With an ordinary file in the list, both archives are passed over, even the one named before
    // it.
    dispatch(provider, actions, {x, nb, z});
    EXPECT_EQ(opened, QStringList {nb});
    EXPECT_TRUE(archives.isEmpty());
    dispatch(provider, actions, {x, z});
    EXPECT_EQ(archives, QStringList {x});
    EXPECT_EQ(raised, 2);

    // Until the window can open archives they stay unopened; the window still comes forward.
    actions.open_archive = nullptr;
    dispatch(provider, actions, {z});
    EXPECT_EQ(archives, QStringList {x});
    EXPECT_EQ(raised, 3);

    has_window = false;
    // Without a window nothing is opened or raised here; holding a message until one exists is
    // left to the listener.
    dispatch(provider, actions, {nb});
    EXPECT_EQ(opened, QStringList {nb});
    EXPECT_EQ(raised, 3);
}

TEST_F(Singleton, WaitsForTheFirstWindow)
{
    // Set before the listener starts, so the message cannot find a window by chance.
    has_window = false;
    start();
    const QString a = file("a.vsk");
    // Succeeds although no window exists: the launcher gets its proof when the message is
    // accepted, not when the files open.
    EXPECT_TRUE(try_forward_to_primary({a}));
    // Asked once on arrival and again after a poll: the message is being held.
    ASSERT_TRUE(wait_for([&] { return window_asks >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
    has_window = true;
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    EXPECT_EQ(opened, QStringList {a});
}

TEST_F(Singleton, SlowAndFloodingClientsDoNotHoldUpAHandOver)
{
    start();
    const QString a = file("a.vsk");
    const quint16 port = listener->port();
    QElapsedTimer slow_timer;
    slow_timer.start();
    std::atomic<bool> slow_connected {false};
    // Stays -1 until the slow client has its answer, which lets the main thread tell whether the
    // launcher was served earlier.
    std::atomic<qint64> slow_answered {-1};
    std::thread slow([&] {
        // Connects, sends nothing and never closes its side.
        const int fd = connect_to(port);
        slow_connected = true;
        EXPECT_EQ(reply_and_close(fd), "OK\n");
        slow_answered = slow_timer.elapsed();
    });
    std::atomic<bool> flooding {false};
    std::atomic<bool> stop_flood {false};
    std::thread flood([&] {
        const int fd = connect_to(port);
        const QByteArray chunk(4096, 'F');
        // Sending fails once the listener closes the connection, so the loop can end before
        // stop_flood is set.
        while (!stop_flood && ::send(fd, chunk.constData(), chunk.size(), MSG_NOSIGNAL) > 0)
            flooding = true;
        ::close(fd);
    });
    // Both are queued ahead of the launcher, so the listener takes them first.
    ASSERT_TRUE(wait_for([&] { return slow_connected && flooding; }));

    EXPECT_TRUE(try_forward_to_primary({a}));
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    EXPECT_EQ(opened, QStringList {a});
    // The launcher was served while the slow client still waited for its answer.
    EXPECT_EQ(slow_answered.load(), -1);

    stop_flood = true;
    flood.join();
    slow.join();
    // Answered only once its time without data was up.
    EXPECT_GE(slow_answered.load(), SINGLETON_IO_TIMEOUT_MS - 100);
}

TEST_F(Singleton, StaleOrDamagedPortFiles)
{
    const QString path = singleton_port_file();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const QString a = file("a.vsk");

    const QByteArray closed_port = unused_port();

    // A number that cannot be a port, or a port that refuses the connection, marks the file as
    // stale and it is removed. Content without a number or a token is left alone, even when its
    // port is closed as in "port only, no token".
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
        EXPECT_FALSE(try_forward_to_primary({a}));
        EXPECT_EQ(QFile::exists(path), !deleted);
    }
    QFile::remove(path);
    EXPECT_FALSE(try_forward_to_primary({a}));
}

// Many launches with files, started together while the port file names a
// primary that has ended: each runs the election as start-up does, and
// exactly one of them becomes the primary; every other hands its files to it.
TEST_F(Singleton, LaunchesStartedTogetherOnAStalePortFileElectOnePrimary)
{
    const QString path = singleton_port_file();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    put(path, unused_port() + "\nabcdef0123456789abcdef0123456789");
    const QString a = file("a.vsk");

    constexpr int LAUNCHES = 50;
    // Holds the threads back until all 50 have arrived, so that they compete for the election at
    // the same time.
    std::latch go(LAUNCHES);
    std::atomic<int> forwarded {0}, received {0};
    std::mutex lock;
    std::vector<std::unique_ptr<SingletonListener>> primaries;
    const WindowProvider provider = [this]() -> QObject* { return &window; };
    std::vector<std::thread> launches;
    for (int i = 0; i < LAUNCHES; ++i) {
        launches.emplace_back([&] {
            go.arrive_and_wait();
            // Waits for its turn, so launches read the port file one after another. The first
            // finds the stale one and becomes the primary; the other 49 find the new one and hand
            // over, giving up the election when they return.
            SingletonElection election;
            EXPECT_TRUE(election.held());
            if (try_forward_to_primary({a})) {
                ++forwarded;
                return;
            }
            // A real launch starts the toolkit here, which takes a while.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            auto listener = start_singleton_listener(provider, [&](const QStringList&) { ++received; });
            // Must come after the listener has started and written its port file. Released
            // earlier, the next launch could still read the stale file and become a second
            // primary.
            election.release();
            // The vector keeps the listener alive after this thread ends, since later launches
            // still have to reach it; the mutex guards the vector should several launches get
            // here.
            std::lock_guard guard(lock);
            primaries.push_back(std::move(listener));
        });
    }
    for (std::thread& t : launches)
        t.join();
    EXPECT_EQ(primaries.size(), 1u);
    EXPECT_EQ(forwarded.load(), LAUNCHES - 1);
    // Handed-over messages arrive through the event loop, so their count is complete only after
    // the main thread has run its events.
    EXPECT_TRUE(wait_for([&] { return received.load() == LAUNCHES - 1; }));
    // The lock file stays for the next launches; only the port file is read.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).path() + u'/' + SINGLETON_LOCK_NAME));
}

namespace {

// A server on a free loopback port that reads one message, keeps it and
// answers `reply`: a process of another user that took over a freed port.
class Impostor {
public:
    explicit Impostor(QByteArray reply)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        EXPECT_EQ(::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Listening begins before the constructor returns, so a launcher can connect right away
        // even if the thread has not reached accept yet.
        EXPECT_EQ(::listen(_fd, 4), 0);
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        _thread = std::thread([this, reply] {
            const int c = ::accept(_fd, nullptr, nullptr);
            char buf[256];
            ssize_t n;
            // Reads until the client closes its sending side and answers only then, so the
            // launcher has to half-close before it waits for the reply.
            while ((n = ::recv(c, buf, sizeof buf, 0)) > 0)
                _received.append(buf, n);
            ::send(c, reply.constData(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~Impostor() { ::close(_fd); }
    // What the launcher sent, once it has been answered.
    QByteArray received()
    {
        // Joining also ensures that the thread has finished writing _received. Call this exactly
        // once, after a launch has connected: a second join throws, and destroying a thread that
        // was not joined ends the program.
        _thread.join();
        return _received;
    }

    quint16 port = 0;

private:
    int _fd = -1;
    std::thread _thread;
    QByteArray _received;
};

}  // namespace

TEST_F(Singleton, AnAnswerWithoutProofOfTheTokenIsNotTrusted)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(singleton_port_file()).path()));
    const QByteArray token = "5f1d3c0a9b8e7d6c5f1d3c0a9b8e7d6c";
    const QString a = file("a.vsk");
    // The last reply uses the right token with a nonce other than the launcher's, so a proof taken
    // from one exchange must not pass in another.
    const std::vector<std::pair<const char*, QByteArray>> replies = {
        {"refusal", "NO\n"},
        {"bare acknowledgement", "OK\n"},
        {"acknowledgement with a made-up proof", "OK\n" + QByteArray(64, 'a') + '\n'},
        {"proof for another nonce", forward_reply(token, fresh_nonce())},
    };
    for (const auto& [label, reply] : replies) {
        SCOPED_TRACE(label);
        Impostor impostor(reply);
        put(singleton_port_file(), QByteArray::number(impostor.port) + '\n' + token);
        EXPECT_FALSE(try_forward_to_primary({a}));
        // The launcher handed over no secret that would let it pass later.
        const QByteArray sent = impostor.received();
        EXPECT_TRUE(sent.startsWith(SINGLETON_HANDSHAKE));
        EXPECT_FALSE(sent.contains(token));
        // It answered, so the file is not stale: it stays.
        EXPECT_TRUE(QFile::exists(singleton_port_file()));
    }
}

TEST_F(Singleton, ListenerKeepsServingAfterTransientAcceptErrors)
{
    // Installed before start() so that the listener uses it from its first accept.
    detail::singleton_accept = &failing_accept;
    start();
    const QString a = file("a.vsk");
    const std::vector<std::pair<const char*, int>> errors = {
        {"EMFILE", EMFILE},
        {"ENFILE", ENFILE},
        {"ENOBUFS", ENOBUFS},
        {"ENOMEM", ENOMEM},
        {"ECONNABORTED", ECONNABORTED},
        {"ENETDOWN", ENETDOWN},
        {"EPROTO", EPROTO},
        {"ENOPROTOOPT", ENOPROTOOPT},
        {"EHOSTDOWN", EHOSTDOWN},
        {"ENONET", ENONET},
        {"EHOSTUNREACH", EHOSTUNREACH},
        {"EOPNOTSUPP", EOPNOTSUPP},
        {"ENETUNREACH", ENETUNREACH},
        {"EPERM", EPERM},
    };
    int handed = 0;
    for (const auto& [label, error] : errors) {
        SCOPED_TRACE(label);
        // Set before the counter: once the counter is positive the listener may fail at any
        // moment, and it would otherwise report the previous case's error.
        accept_error = error;
        accept_failures_left = 2;
        EXPECT_TRUE(try_forward_to_primary({a}));
        // The count is not reset between errors, so each round expects one more than the launches
        // handed over so far.
        ASSERT_TRUE(wait_for([&] { return raised == handed + 1; }));
        ++handed;
        EXPECT_LE(accept_failures_left.load(), 0);
    }
}

TEST_F(Singleton, ConfigFolderMayLinkToAFolderOfTheUser)
{
    const QString link = home.path() + "/Voskel";
    const QString a = file("a.vsk");
    struct Case {
        const char* label;
        mode_t mode;
        bool other_owner;
        bool forwards;
    };
    // What others may do decides: reading the folder is allowed, writing to it or owning it is
    // not, even behind a link in the user's own home.
    const std::vector<Case> cases = {
        {"private", 0700, false, true},
        {"readable by others", 0755, false, true},
        {"writable by others", 0777, false, false},
        {"another user's", 0700, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString target = home.path() + QStringLiteral("/dotfiles%1/voskel").arg(++n);
        ASSERT_TRUE(QDir().mkpath(target));
        // Set explicitly because the umask limits the mode that mkpath gives a new folder.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.mode), 0);
        if (c.other_owner && ::chown(QFile::encodeName(target).constData(), 65534, 65534) != 0) {
            // Giving a folder away may fail just because the test does not run as root; a failure
            // as root is an error.
            ASSERT_NE(::geteuid(), 0u);
            continue;  // only root can hand a folder to another user
        }
        // Removes the link itself and leaves the previous target alone.
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link));
        // A listener is returned even when the folder is refused; it then writes no port file, so
        // launches cannot find it.
        start();
        EXPECT_EQ(QFile::exists(target + "/singleton.port"), c.forwards);
        EXPECT_EQ(try_forward_to_primary({a}), c.forwards);
        if (c.forwards) {
            // Waits for the delivery before the list is cleared, or a late one would count towards
            // the next folder.
            ASSERT_TRUE(wait_for([&] { return !opened.isEmpty(); }));
        }
        opened.clear();
        // The folder's modes are the user's business.
        struct stat st {};
        ::stat(QFile::encodeName(target).constData(), &st);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
        listener.reset();
    }
}

TEST_F(Singleton, APortFileThatIsNoRegularFileOfTheUserIsIgnoredWithoutWaiting)
{
    const QString path = singleton_port_file();
    const QByteArray name = QFile::encodeName(path);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const QString a = file("a.vsk");
    // A live primary whose port and token the planted entries lead to.
    start();
    // Planted entries carry valid contents, so a refusal must come from the kind or owner of the
    // file and not from what it says.
    const QByteArray genuine = get(path);
    const QString copy = home.path() + "/elsewhere.port";
    put(copy, genuine);

    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0600), 0); }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); }},
        {"link to a port file", [&] { ASSERT_TRUE(QFile::link(copy, path)); }},
        {"another user's file",
         [&] {
             put(path, genuine);
             // Without root the owner cannot be changed, so the file is removed and the case
             // becomes that of a missing port file.
             if (::chown(name.constData(), 65534, 65534) != 0)
                 ::unlink(name.constData());  // not root: nothing to test
         }},
    };
    for (const auto& [label, plant] : cases) {
        SCOPED_TRACE(label);
        ::unlink(name.constData());
        plant();
        std::atomic<bool> done {false}, forwarded {false};
        // Runs on its own thread because opening a FIFO for reading can block until a writer
        // appears, and the test must be able to notice that.
        std::thread launch([&] {
            forwarded = try_forward_to_primary({a});
            done = true;
        });
        const bool returned = wait_for([&] { return done.load(); }, 10000);
        EXPECT_TRUE(returned) << "the launch waits on the port file";
        if (!returned) {
            // Lets a launch stuck in opening the FIFO go on.
            const int w = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            ::close(w);
        }
        launch.join();
        EXPECT_FALSE(forwarded.load());
        // unlink at the top of the loop does not remove a folder, so the planted one goes here;
        // for the other entries this call fails without effect.
        QDir().rmdir(path);
    }
    // A new primary puts a proper port file in its place.
    ::unlink(name.constData());
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    listener.reset();
    start();
    EXPECT_TRUE(try_forward_to_primary({a}));
}

TEST_F(Singleton, ParsesWhatTheLauncherSends)
{
    const QStringList paths {file("a b.vsk"), file(QString::fromUtf8("ü €.vsk"))};
    const QByteArray token = "0011223344556677", nonce = fresh_nonce();
    // The path that does not exist is dropped during parsing, so the request holds just the two
    // real files.
    const auto request = parse_forward_message(forward_message(token, nonce, paths + QStringList {"/none.vsk"}), token);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->paths, paths);
    EXPECT_EQ(request->nonce, nonce);
    EXPECT_FALSE(parse_forward_message(forward_message(token, nonce, paths), "0011223344556678"));
    EXPECT_FALSE(parse_forward_message(forward_message(token, nonce, paths), ""));
    // A message without paths is still valid as long as its proof is right; it gives a request
    // with an empty list.
    EXPECT_EQ(parse_forward_message(forward_message(token, nonce, {}), token)->paths, QStringList {});
    // The reply's proof depends on the token and the nonce.
    EXPECT_TRUE(forward_reply(token, nonce).startsWith("OK\n"));
    EXPECT_NE(forward_reply(token, nonce), forward_reply("0011223344556678", nonce));
    EXPECT_NE(forward_reply(token, nonce), forward_reply(token, fresh_nonce()));
    // With no nonce there is nothing to prove, so the reply is the same bare acknowledgement that
    // refused messages get.
    EXPECT_EQ(forward_reply(token, {}), "OK\n");
}

TEST_F(Singleton, MoreThanTheListenerTakesIsNotHandedOver)
{
    start();
    const QString a = file("a.vsk");
    // The launch then opens its files itself instead of losing them.
    EXPECT_FALSE(try_forward_to_primary(QStringList(SINGLETON_MAX_PATHS + 1, a)));
    // The name alone reaches the size limit, so tag and proof push the message over it.
    EXPECT_FALSE(try_forward_to_primary({a, QString(SINGLETON_MAX_MESSAGE, u'x')}));
    // Exactly the limit is accepted, and the same path repeated counts and opens once per entry.
    EXPECT_TRUE(try_forward_to_primary(QStringList(SINGLETON_MAX_PATHS, a)));
    ASSERT_TRUE(wait_for([&] { return raised == 1; }));
    EXPECT_EQ(opened.size(), SINGLETON_MAX_PATHS);
}
