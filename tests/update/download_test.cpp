/*
 * Exercises the update download from the asset request to the started installer, mostly against a
 * local release server. The suite shares that server and two signing key pairs, made once, while
 * each test writes to a folder of its own. The tests first cover the plain transfer with its part
 * file, progress, cancel and size limit, then the installer job that adds the signature check, the
 * retry after a not-found answer and the clean-up of earlier folders. What the server logged is
 * used as evidence that a request was made or held back. The last test starts a real child process
 * and inspects it through /proc.
 */
#include "minisign_tool.h"
#include "platform/platform.h"
#include "server.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "update/download.h"
#include "update/http.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace voskel;

namespace {

using voskel::testing::put;
using voskel::testing::get;
using voskel::testing::KeyPair;
using voskel::testing::make_keys;
using voskel::testing::run_tool;
using voskel::testing::sign;

// Every temporary folder of these tests, the installers' folders included,
// lies in a folder of its own: the clean-up of earlier installer folders must
// not reach those of other programs.
class PrivateTemp : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Made before TMPDIR changes, so this folder itself lies in the usual temporary place and
        // all later ones lie inside it.
        _dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(_dir->isValid());
        if (qEnvironmentVariableIsSet("TMPDIR"))
            _old = qgetenv("TMPDIR");
        // Qt's temporary path follows TMPDIR, so this one change moves the folders of the tests
        // and of the code under test alike.
        qputenv("TMPDIR", QFile::encodeName(_dir->path()));
    }
    void TearDown() override
    {
        if (_old)
            qputenv("TMPDIR", *_old);
        else
            qunsetenv("TMPDIR");
        // Removes the whole tree. It comes after TMPDIR is restored, so the variable does not
        // point at a folder that is gone.
        _dir.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> _dir;
    // Empty when TMPDIR was not set at the start: TearDown then unsets it again instead of leaving
    // an empty value behind.
    std::optional<QByteArray> _old;
};
// The initialiser registers the environment before the tests run, which is all the variable is
// for. GoogleTest owns the object from here on and deletes it.
[[maybe_unused]] ::testing::Environment* const private_temp = ::testing::AddGlobalTestEnvironment(new PrivateTemp);

// Gives bare names sorted by name, so callers can compare the list with a sorted one. A symbolic
// link to a folder counts as a folder here and is listed too.
QStringList installer_folders()
{
    return QDir(QDir::tempPath()).entryList({"voskel-update-*"}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the same bytes for the same size, so a downloaded file can be compared with a known body.
// The i / 7 term breaks the 256 byte period the product alone would have: index 0 gives 0, while
// index 256 gives 36. A block of 4096 bytes lost or written twice therefore changes the content
// and not just the length.
QByteArray payload(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return out;
}

// Records the progress calls in the order they come. The function from fn() keeps a pointer to
// this object, so the object must stay in place until the download returns.
struct Reports {
    std::vector<std::pair<qint64, qint64>> seen;
    ProgressFn fn()
    {
        return [this](qint64 done, qint64 total) { seen.emplace_back(done, total); };
    }
};

class Download : public ::testing::Test {
protected:
    // The environment's SetUp has already run, so the key folder lies in the private temporary
    // folder. Generating keys runs an external tool, hence once for the suite and not for each
    // test.
    static void SetUpTestSuite()
    {
        server = new ReleaseServer;
        keys_dir = new QTemporaryDir;
        key_a = new KeyPair(make_keys(keys_dir->path(), "a"));
        key_b = new KeyPair(make_keys(keys_dir->path(), "b"));
    }
    static void TearDownTestSuite()
    {
        // A key pair holds only the path of its secret key, not the key, so keys_dir must exist
        // for as long as a test may sign.
        delete key_b;
        delete key_a;
        delete keys_dir;
        delete server;
    }

    static ReleaseServer* server;
    static QTemporaryDir* keys_dir;
    static KeyPair* key_a;
    static KeyPair* key_b;
    QTemporaryDir out;
};

ReleaseServer* Download::server = nullptr;
QTemporaryDir* Download::keys_dir = nullptr;
KeyPair* Download::key_a = nullptr;
KeyPair* Download::key_b = nullptr;

}  // namespace

TEST_F(Download, CompleteWithLengthReportsEvery128KiBAndAtTheEnd)
{
    const QByteArray body = payload(1000000);
    server->put("big.bin", body);
    const QString dest = out.path() + "/big.bin";
    // The destination exists already, so a complete download must replace it and not refuse or
    // append.
    put(dest, "older file");
    Reports reports;
    const DownloadResult r =
        download_update_asset(server->url("files/big.bin"), dest, reports.fn(), [] { return false; });
    ASSERT_EQ(r.status, DownloadResult::Complete) << r.error.toStdString();
    EXPECT_EQ(get(dest), body);
    EXPECT_FALSE(QFile::exists(dest + ".part"));
    // With two reports or more, the loop below checks at least one that came before the end.
    ASSERT_GE(reports.seen.size(), 2u);
    EXPECT_EQ(reports.seen.back(), std::make_pair(qint64(1000000), qint64(1000000)));
    qint64 last = 0;
    // The last report is left out because the rest of the body may be shorter than a step. With
    // steps of 131072 bytes, seven fit into 1000000 (917504), and the final 82496 bytes are
    // reported by the closing call only.
    for (std::size_t i = 0; i + 1 < reports.seen.size(); ++i) {
        EXPECT_EQ(reports.seen[i].second, 1000000);
        EXPECT_GE(reports.seen[i].first - last, DOWNLOAD_REPORT_STEP);
        last = reports.seen[i].first;
    }
    // The literal is the running program's version and has to move with it. Later tests also rely
    // on 2.0.9 and 2.0.10 being no newer than it and on 2.1.0 being newer.
    EXPECT_TRUE(server->requests().contains("User-Agent: Voskel/2.0.11\n"));
}

TEST_F(Download, WithoutLengthTheTotalIsZero)
{
    const QByteArray body = payload(300000);
    server->put("nolen.bin", body);
    Reports reports;
    const QString dest = out.path() + "/n.bin";
    // The transfer passes through a redirect first, and the cancel function is left empty, which
    // the download has to accept.
    const DownloadResult r = download_update_asset(server->url("redirect/nolength/nolen.bin"), dest, reports.fn(), {});
    ASSERT_EQ(r.status, DownloadResult::Complete) << r.error.toStdString();
    EXPECT_EQ(get(dest), body);
    ASSERT_FALSE(reports.seen.empty());
    for (const auto& [done, total] : reports.seen)
        EXPECT_EQ(total, 0);
    // Even with no known total, the closing report has to carry the full count, so a caller can
    // still show how much arrived.
    EXPECT_EQ(reports.seen.back().first, 300000);
}

TEST_F(Download, FailuresLeaveNoPartFileAndTheOldFileAlone)
{
    server->put("cut.bin", payload(400000));
    server->put("stall.bin", payload(400000));
    struct Case {
        const char* label;
        QString url;
        const char* error_part;
    };
    // The cases fail at different stages: a status that is no success, a body that ends early or
    // stops coming, a refused connection and a scheme that is not HTTP. The same checks on the
    // files apply to them all.
    const std::vector<Case> cases = {
        {"not found", server->url("status/404/x.exe"), "HTTP Error 404: Not Found"},
        {"server error", server->url("status/503/x.exe"), "HTTP Error 503: Service Unavailable"},
        {"missing file", server->url("files/none.exe"), "HTTP Error 404"},
        {"cut short", server->url("cut/cut.bin"), ""},
        {"stalls", server->url("stall/stall.bin"), ""},
        {"nobody listening", "http://127.0.0.1:1/x.exe", ""},
        {"not http", "file:///etc/hostname", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString dest = out.path() + "/keep.exe";
        put(dest, "older file");
        // The last argument is the time-out in milliseconds. One second keeps the stalled case
        // short, and the check on stall_over proves that the wait ended on this side.
        const DownloadResult r = download_update_asset(c.url, dest, {}, {}, 1000);
        EXPECT_EQ(r.status, DownloadResult::Failed);
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error_part))) << r.error.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        // A stalled transfer ends by the timeout, not by the server letting go.
        EXPECT_FALSE(server->stall_over("stall.bin"));
        EXPECT_EQ(get(dest), "older file");
        EXPECT_FALSE(QFile::exists(dest + ".part"));
    }
    // A disk failure: the folder is gone.
    const DownloadResult r = download_update_asset(server->url("files/cut.bin"), out.path() + "/gone/x.exe", {}, {});
    EXPECT_EQ(r.status, DownloadResult::Failed);
    EXPECT_TRUE(r.error.contains("No such file")) << r.error.toStdString();
}

TEST_F(Download, CancelStopsAndCleansUp)
{
    server->put("slow.bin", payload(2000000));
    server->put("stall2.bin", payload(200000));
    // Cancelled once the part file holds `cancel_at` bytes: for the slow
    // transfer while it is under way, for the stalled one once all the server
    // sends before falling silent is in, so that only the silent wait can
    // notice it. The time-out outlasts the stall: nothing but the cancel can
    // end that wait.
    const std::vector<std::pair<const char*, qint64>> cases = {{"slow/slow.bin", 1}, {"stall/stall2.bin", 100000}};
    for (const auto& [path, at] : cases) {
        SCOPED_TRACE(path);
        // A structured binding cannot be captured by a lambda before C++20, so the value is copied
        // into a plain variable for the cancel function.
        const qint64 cancel_at = at;
        const QString dest = out.path() + "/c.exe";
        qint64 received = 0;
        // Serves as both trigger and probe. A part file that does not exist yet has size 0, so
        // even the limit of 1 byte does not cancel before data is on disk. `received` keeps the
        // size seen at the last call, which the check after the download compares with the full
        // length.
        const auto cancel = [&] {
            received = QFileInfo(dest + ".part").size();
            return received >= cancel_at;
        };
        const DownloadResult r = download_update_asset(server->url(path), dest, {}, cancel, 120000);
        EXPECT_EQ(r.status, DownloadResult::Cancelled) << r.error.toStdString();
        // Stopped while the server was still sending or holding the line silent.
        EXPECT_LT(received, path == QLatin1String("slow/slow.bin") ? 2000000 : 200000);
        EXPECT_FALSE(server->stall_over("stall2.bin"));
        // There was no file at the destination before, so a cancelled download must not create
        // one, not even an incomplete one.
        EXPECT_FALSE(QFile::exists(dest));
        EXPECT_FALSE(QFile::exists(dest + ".part"));
    }
}

TEST(InstallerFile, NameAndPrivateFolder)
{
    EXPECT_EQ(installer_file_name("2.1.0"), "Voskel-2.1.0-linux-x86_64.run");
    // Dots, digits, plain letters, the underscore and the hyphen stay; the slashes, colon, space,
    // backslash and the letter outside ASCII are dropped. Without a separator the name cannot lead
    // out of the installer's folder, even though the two leading dots remain.
    EXPECT_EQ(installer_file_name("../2:1 \\x/y_z-ü"), "Voskel-..21xy_z--linux-x86_64.run");
    QString error;
    const auto folder = create_installer_folder(&error);
    ASSERT_TRUE(folder) << error.toStdString();
    EXPECT_EQ(QFileInfo(*folder).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    struct stat st {};
    // lstat does not follow links, so a link to a folder would fail the check below instead of
    // passing as the folder itself.
    ASSERT_EQ(::lstat(QFile::encodeName(*folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner may enter, so other users can neither read the installer nor swap it between
    // its check and its start.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto second = create_installer_folder();
    EXPECT_NE(second, folder);
    QDir(*folder).removeRecursively();
    QDir(*second).removeRecursively();

    // Only builds the command: the path need not exist and nothing is started. The comparison
    // fixes the order as well, with two options before the "--" and the prefix and process id
    // after it. The id 4242 becomes a decimal argument of its own.
    const InstallerCommand cmd = _installer_cmdline("/tmp/v/Voskel-2.1.0-linux-x86_64.run", "/home/u/.local", 4242);
    EXPECT_EQ(cmd.program, "/tmp/v/Voskel-2.1.0-linux-x86_64.run");
    EXPECT_EQ(cmd.arguments,
              (QStringList {"--quiet", "--nox11", "--", "--prefix", "/home/u/.local", "--wait-pid", "4242"}));
}

TEST_F(Download, InstallerIsTrustedOnlyWithAGoodSignatureForANewerVersion)
{
    const QString files = server->root();
    const QByteArray installer = payload(150000);
    server->put("Voskel-2.1.0-linux-x86_64.run", installer);
    server->put("other.exe", payload(1000));
    // Fixtures signed by the minisign tool: <name>.<case>.minisig is served as the signature.
    const QString target = files + "/Voskel-2.1.0-linux-x86_64.run";
    // The trusted comment is covered by the signature, so the version in it cannot be changed
    // without the secret key. This one also has a file entry, which must not disturb the reading
    // of the version.
    sign(*key_a, target, "version:2.1.0 file:Voskel-2.1.0-linux-x86_64.run", target + ".minisig");
    sign(*key_a, target, "version:2.0.10", files + "/old.minisig");
    sign(*key_b, target, "version:2.1.0", files + "/b.minisig");
    // Right key and right version, but made over other content: only the comparison with the
    // downloaded bytes can refuse it.
    sign(*key_a, files + "/other.exe", "version:2.1.0", files + "/other.minisig");
    sign(*key_a, target, "file:Voskel-2.1.0-linux-x86_64.run", files + "/noversion.minisig");
    sign(*key_a, target, "version:2.1.0", files + "/legacy.minisig", {"-l"});

    struct Case {
        const char* label;
        const char* signature;  // served in place of the real one; null keeps it
        QString version;
        QStringList keys;
        bool ready;
        const char* error_part;
    };
    // The version cases differ in what disagrees. Signed 2.0.10 against a job for 2.1.0 is a
    // mismatch; signed 2.0.10 with a job for 2.0.10 agrees but is no newer than the running
    // 2.0.11; signed 2.1.0 against a job for 2.2.0 is a mismatch the other way round. Each must
    // name its own reason, so one check cannot stand in for another.
    const std::vector<Case> cases = {
        {"good", nullptr, "2.1.0", {key_a->public_line}, true, ""},
        {"second of two keys", "b.minisig", "2.1.0", {key_a->public_line, key_b->public_line}, true, ""},
        {"no key configured", nullptr, "2.1.0", {}, false, "no trusted key"},
        {"signed by another key", "b.minisig", "2.1.0", {key_a->public_line}, false, "not trusted"},
        {"another file's signature", "other.minisig", "2.1.0", {key_a->public_line}, false, "does not match"},
        {"older signed version", "old.minisig", "2.1.0", {key_a->public_line}, false, "2.0.10"},
        {"older version throughout", "old.minisig", "2.0.10", {key_a->public_line}, false, "not newer"},
        {"another version being installed", nullptr, "2.2.0", {key_a->public_line}, false, "not 2.2.0"},
        {"no version signed", "noversion.minisig", "2.1.0", {key_a->public_line}, false, "no single version"},
        {"unhashed signature", "legacy.minisig", "2.1.0", {key_a->public_line}, false, "hashed"},
        {"no signature", "", "2.1.0", {key_a->public_line}, false, "HTTP Error 404"},
    };
    // Read before the loop, because the cases overwrite or delete this very file in the server's
    // folder.
    const QByteArray real_signature = get(target + ".minisig");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Sets up the signature afresh in every case, so the order of the cases does not matter:
        // null puts back the real one, an empty name deletes it so that its request gets a 404,
        // and any other name serves that fixture in its place.
        if (!c.signature)
            server->put("Voskel-2.1.0-linux-x86_64.run.minisig", real_signature);
        else if (!*c.signature)
            QFile::remove(target + ".minisig");
        else
            server->put("Voskel-2.1.0-linux-x86_64.run.minisig", get(files + '/' + c.signature));
        // No folder is set, so the job has to make a private one in the temporary folder. That is
        // why the checks below look at the mode of the parent folder and search for folders by
        // pattern.
        InstallerJob job;
        job.url = server->url("files/Voskel-2.1.0-linux-x86_64.run");
        job.version = c.version;
        job.trusted_keys = c.keys;
        const InstallerOutcome r = download_installer(job);
        if (c.ready) {
            ASSERT_EQ(r.status, InstallerOutcome::Ready) << r.error.toStdString();
            EXPECT_EQ(QFileInfo(r.installer).fileName(), installer_file_name(c.version));
            EXPECT_EQ(get(r.installer), installer);
            struct stat st {};
            ::stat(QFile::encodeName(QFileInfo(r.installer).path()).constData(), &st);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_TRUE(QFileInfo(r.installer).isExecutable());
        } else {
            EXPECT_EQ(r.status, InstallerOutcome::Failed);
            // All refusals share this opening, the missing signature included, so the user sees
            // that the check failed and not just a bare HTTP error.
            EXPECT_TRUE(r.error.startsWith("The installer's signature could not be verified")) << r.error.toStdString();
            EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error_part))) << r.error.toStdString();
            EXPECT_TRUE(r.installer.isEmpty());
        }
        // Failed or not, nothing is left but a verified installer.
        const QDir tmp(QDir::tempPath());
        for (const QString& d : tmp.entryList({"voskel-update-*"}, QDir::Dirs)) {
            const QStringList left = QDir(tmp.filePath(d)).entryList(QDir::Files);
            // An empty folder is accepted. A file in it is accepted only in a case that should
            // succeed, and then only the installer itself: a refused installer or a leftover
            // signature fails here.
            EXPECT_TRUE(left.isEmpty() || (c.ready && left == QStringList {installer_file_name(c.version)}));
            // Each case starts without folders, so what is found next time comes from that case
            // alone.
            QDir(tmp.filePath(d)).removeRecursively();
        }
    }
}

TEST_F(Download, NotFoundFetchesAFreshAddressOnce)
{
    const QString files = server->root();
    server->put("Voskel-2.1.0-linux-x86_64.run", payload(5000));
    sign(*key_a, files + "/Voskel-2.1.0-linux-x86_64.run", "version:2.1.0",
         files + "/Voskel-2.1.0-linux-x86_64.run.minisig");

    std::vector<ReleaseInfo> stored;
    InstallerJob job;
    // This address answers 404 whatever is on the server, so the installer can only be had through
    // the refetched release.
    job.url = server->url("status/404/old-linux-x86_64.run");
    job.version = "2.1.0";
    job.trusted_keys = {key_a->public_line};
    job.folder = out.path();
    job.store_release = [&](const ReleaseInfo& r) { stored.push_back(r); };

    // The document now names another address: the second attempt uses it.
    server->put("latest.json",
                "{\"tag_name\": \"2.1.0\", \"assets\": [{\"name\": \"Voskel-2.1.0-linux-x86_64.run\", "
                "\"browser_download_url\": \"" +
                    server->url("files/Voskel-2.1.0-linux-x86_64.run").toUtf8() + "\"}]}");
    // This first round goes through the real request and parser. The later rounds hand back
    // ready-made releases, so that they vary nothing but the address.
    job.refetch_release = [&] { return fetch_latest_release(server->url("files/latest.json")); };
    InstallerOutcome r = download_installer(job);
    ASSERT_EQ(r.status, InstallerOutcome::Ready) << r.error.toStdString();
    // The fresh release is handed over once, so the caller can remember the new address for later
    // runs.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].download_url, server->url("files/Voskel-2.1.0-linux-x86_64.run"));

    // The same address again, or none: the not-found failure stands.
    stored.clear();
    // The lambda reads job.url when it is called and so returns the address that has just failed.
    // Asking it again could not help, and nothing new is stored.
    job.refetch_release = [&] { return std::optional<ReleaseInfo>(ReleaseInfo {"2.1.0", job.url, {}, {}, {}}); };
    r = download_installer(job);
    EXPECT_EQ(r.status, InstallerOutcome::Failed);
    EXPECT_EQ(r.error, "HTTP Error 404: Not Found");
    EXPECT_TRUE(stored.empty());

    // The fresh address is not found either: that error is the outcome.
    job.refetch_release = [&] {
        return std::optional<ReleaseInfo>(ReleaseInfo {"2.1.0", server->url("status/410/gone.exe"), {}, {}, {}});
    };
    // Status 410 on the second attempt replaces the first 404 as the error. The release is stored
    // all the same, since its address was new, whatever came of the download.
    r = download_installer(job);
    EXPECT_EQ(r.status, InstallerOutcome::Failed);
    EXPECT_EQ(r.error, "HTTP Error 410: Gone");
    EXPECT_EQ(stored.size(), 1u);

    // Other failures are not retried.
    int refetched = 0;
    // A server error says nothing about the address being out of date, so the counter must stay at
    // 0.
    job.url = server->url("status/500/x.exe");
    job.refetch_release = [&] {
        ++refetched;
        return std::optional<ReleaseInfo>();
    };
    r = download_installer(job);
    EXPECT_EQ(r.status, InstallerOutcome::Failed);
    EXPECT_EQ(refetched, 0);

    job.url = server->url("files/Voskel-2.1.0-linux-x86_64.run");
    // This address and its signature are both good, so only the cancel function can keep the
    // result from being Ready. The outcome must also be told apart from a failure.
    job.cancelled = [] { return true; };
    EXPECT_EQ(download_installer(job).status, InstallerOutcome::Cancelled);
}

TEST_F(Download, ARetryAfterNotFoundVerifiesTheVersionItDownloaded)
{
    // 2.1.0 was withdrawn; the release document now names 2.1.1.
    const QString files = server->root();
    const QByteArray newer = payload(7000);
    server->put("Voskel-2.1.1-linux-x86_64.run", newer);
    sign(*key_a, files + "/Voskel-2.1.1-linux-x86_64.run", "version:2.1.1",
         files + "/Voskel-2.1.1-linux-x86_64.run.minisig");
    // The older installer really is on the server. Its absence from the request log below then
    // shows that the version kept it from being fetched.
    server->put("Voskel-2.0.9-linux-x86_64.run", payload(100));

    std::vector<ReleaseInfo> stored;
    // Captured by reference in the job, so assigning to it later changes what the next refetch
    // returns without rebuilding the job.
    std::optional<ReleaseInfo> fresh =
        ReleaseInfo {"2.1.1", server->url("files/Voskel-2.1.1-linux-x86_64.run"), {}, {}, {}};
    InstallerJob job;
    job.url = server->url("status/404/Voskel-2.1.0-linux-x86_64.run");
    job.version = "2.1.0";
    job.trusted_keys = {key_a->public_line};
    job.folder = out.path();
    job.refetch_release = [&] { return fresh; };
    job.store_release = [&](const ReleaseInfo& r) { stored.push_back(r); };
    const InstallerOutcome r = download_installer(job);
    ASSERT_EQ(r.status, InstallerOutcome::Ready) << r.error.toStdString();
    // The signature names 2.1.1 while the job still says 2.1.0. Checking against the job's version
    // would refuse a good installer, so the version, the file name and the check must all follow
    // the replacement.
    EXPECT_EQ(r.version, "2.1.1");
    EXPECT_EQ(QFileInfo(r.installer).fileName(), "Voskel-2.1.1-linux-x86_64.run");
    EXPECT_EQ(get(r.installer), newer);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].version, "2.1.1");

    // A replacement that is no newer than the running version is stored (the
    // indicator then goes) but not downloaded: the not-found failure stands.
    stored.clear();
    fresh = ReleaseInfo {"2.0.9", server->url("files/Voskel-2.0.9-linux-x86_64.run"), {}, {}, {}};
    const InstallerOutcome older = download_installer(job);
    EXPECT_EQ(older.status, InstallerOutcome::Failed);
    EXPECT_EQ(older.error, "HTTP Error 404: Not Found");
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_FALSE(server->requests().contains("/files/Voskel-2.0.9-linux-x86_64.run"));
}

TEST_F(Download, StopsPastTheDeclaredSize)
{
    const QByteArray body = payload(300000);
    server->put("sized.bin", body);
    const QString dest = out.path() + "/sized.exe";
    // One answer announces its length and the other does not. The limit must therefore hold for
    // the announced size and also for the bytes counted as they arrive.
    for (const char* path : {"files/sized.bin", "nolength/sized.bin"}) {
        SCOPED_TRACE(path);
        put(dest, "older file");
        const DownloadResult r = download_update_asset(server->url(path), dest, {}, {}, 5000, 100000);
        EXPECT_EQ(r.status, DownloadResult::Failed);
        EXPECT_EQ(r.error, "The installer is larger than expected (over 100000 bytes)");
        EXPECT_EQ(get(dest), "older file");
        EXPECT_FALSE(QFile::exists(dest + ".part"));
        // Exactly the limit is whole.
        const DownloadResult whole = download_update_asset(server->url(path), dest, {}, {}, 5000, body.size());
        EXPECT_EQ(whole.status, DownloadResult::Complete) << whole.error.toStdString();
        EXPECT_EQ(get(dest), body);
    }

    // The size of the release's asset is the limit of the job.
    InstallerJob job;
    job.url = server->url("files/sized.bin");
    job.version = "2.1.0";
    // Far below the 300000 bytes served. The job has no keys, but the size stops it before the
    // signature matters, so the error is the plain size message.
    job.size = 1000;
    const InstallerOutcome r = download_installer(job);
    EXPECT_EQ(r.status, InstallerOutcome::Failed);
    EXPECT_EQ(r.error, "The installer is larger than expected (over 1000 bytes)");

    // A size declared above the cap only lowers it, never raises it: a
    // server declaring 300 MiB is refused before anything is written.
    job.url = server->url("huge/sized.bin");
    // One tebibyte. The operand is widened first because shifting a 32-bit int by 40 is undefined.
    // The error must name DOWNLOAD_SIZE_LIMIT and not this value.
    job.size = qint64(1) << 40;
    const InstallerOutcome huge = download_installer(job);
    EXPECT_EQ(huge.status, InstallerOutcome::Failed);
    EXPECT_EQ(huge.error,
              QStringLiteral("The installer is larger than expected (over %1 bytes)").arg(DOWNLOAD_SIZE_LIMIT));
}

// Cancel stops the signature's request too, while its server holds the line
// silent: the call ends long before the stall would, and leaves nothing.
TEST_F(Download, CancelStopsTheSignatureRequestToo)
{
    server->put("sig.run", payload(1000));
    server->put("sig.run.minisig", payload(2000));
    InstallerJob job;
    job.url = server->url("sigstall/sig.run");
    job.version = "2.1.0";
    job.timeout_ms = 120000;
    // Turns true once the signature's request is in the server's log, by which time the installer
    // itself has been fetched. Cancelling earlier would only test the first transfer again. The
    // server is a static member, so no capture is needed.
    job.cancelled = [] { return server->requests().contains("/sigstall/sig.run.minisig"); };
    const InstallerOutcome r = download_installer(job);
    EXPECT_EQ(r.status, InstallerOutcome::Cancelled) << r.error.toStdString();
    EXPECT_FALSE(server->stall_over("sig.run.minisig"));
    const QDir tmp(QDir::tempPath());
    EXPECT_TRUE(tmp.entryList({"voskel-update-*"}, QDir::Dirs).isEmpty());

    // So does the release document's, fetched again when an installer is gone.
    server->put("stalled.json", R"({"version": "2.1.0"})");
    // A cancelled fetch gives no release, just as a failed one does. The stall still being open
    // afterwards is what shows that the cancel ended it.
    EXPECT_EQ(fetch_latest_release(server->url("stall/stalled.json"), 120000,
                                   [] { return server->requests().contains("/stall/stalled.json"); }),
              std::nullopt);
    EXPECT_FALSE(server->stall_over("stalled.json"));
}

TEST_F(Download, EarlierInstallerFoldersAreRemovedUnlessInUse)
{
    const QString temp = QDir::tempPath();
    // The expected list below is exact, so folders left by other tests have to go first.
    for (const QString& d : installer_folders())
        QDir(temp + '/' + d).removeRecursively();
    auto folder = [&](const QString& name) {
        const QString path = temp + '/' + name;
        EXPECT_TRUE(QDir().mkpath(path));
        put(path + "/Voskel-2.1.0-linux-x86_64.run", "old installer");
        return path;
    };
    folder("voskel-update-old1");
    folder("voskel-update-old2");
    // Another running program's download: it holds its folder.
    const QString held = folder("voskel-update-held");
    // An flock lock belongs to the open descriptor, not to the process, so it conflicts with a
    // lock taken through another open even in this same process. That lets the test play the other
    // program. A shared lock is enough to keep out an exclusive one.
    const int held_fd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held_fd, LOCK_SH), 0);
    // A link of that name is no folder of ours, whatever it points to.
    const QString elsewhere = folder("elsewhere");
    ASSERT_TRUE(QFile::link(elsewhere, temp + "/voskel-update-link"));
    const QString foreign = folder("voskel-update-foreign");
    // Giving a folder to another user needs privileges. Where that fails, the folder stays ours
    // and must be removed like the other old ones, so the expected list depends on the result.
    const bool chowned = ::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0;

    // Making a new folder is what triggers the clean-up of the earlier ones; there is no separate
    // call for it.
    const auto made = create_installer_folder();
    ASSERT_TRUE(made);
    QStringList expected {"voskel-update-held", "voskel-update-link", QFileInfo(*made).fileName()};
    if (chowned)
        expected.append("voskel-update-foreign");
    expected.sort();
    EXPECT_EQ(installer_folders(), expected);
    EXPECT_EQ(get(elsewhere + "/Voskel-2.1.0-linux-x86_64.run"), "old installer");
    EXPECT_EQ(get(held + "/Voskel-2.1.0-linux-x86_64.run"), "old installer");
    ::close(held_fd);

    // This program's own folder is in use as long as it runs; an attempt
    // that gives no installer leaves no folder behind.
    InstallerJob job;
    job.url = server->url("status/404/x-linux-x86_64.run");
    job.version = "2.1.0";
    EXPECT_EQ(download_installer(job).status, InstallerOutcome::Failed);
    job.url = server->url("files/none.exe");
    job.cancelled = [] { return true; };
    EXPECT_EQ(download_installer(job).status, InstallerOutcome::Cancelled);
    // With the lock released, the held folder goes at the next attempt. What remains is the link
    // and this program's own folder, so 2, or 3 when the foreign folder belongs to another user.
    const QStringList after = installer_folders();
    EXPECT_TRUE(after.contains(QFileInfo(*made).fileName()));
    EXPECT_FALSE(after.contains("voskel-update-held"));
    EXPECT_EQ(after.size(), chowned ? 3 : 2);
    // Removes the link itself and leaves the folder it points to.
    QFile::remove(temp + "/voskel-update-link");
    QDir(foreign).removeRecursively();
}

TEST_F(Download, HttpsNeverFollowsARedirectToPlainHttp)
{
    QTemporaryDir tls;
    const QString cert = tls.path() + "/cert.pem", key = tls.path() + "/key.pem";
    run_tool("openssl",
             {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
              "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // A global setting that makes the client accept the self-signed certificate. It is cleared at
    // the end for the tests that follow; the checks in between are EXPECTs, which carry on after a
    // failure and so do not skip that step.
    http::detail::ca_file = QFile::encodeName(cert);
    {
        ReleaseServer secure(cert, key);
        const QByteArray body = payload(20000);
        const QByteArray document = R"({"tag_name": "2.1.0"})";
        // Both servers hold all the files, so the refused case cannot fail merely because its
        // target is missing. The name "down" is used for the downgrade alone, which makes the
        // search of the plain server's log conclusive.
        for (const ReleaseServer* s :
             {static_cast<const ReleaseServer*>(&secure), static_cast<const ReleaseServer*>(server)}) {
            for (const char* name : {"hop", "down"}) {
                s->put(QString(name) + ".bin", body);
                s->put(QString(name) + ".json", document);
            }
        }
        const QString http_port = QString::number(server->port()), https_port = QString::number(secure.port());
        struct Case {
            const char* label;
            QString url;
            bool followed;
        };
        const std::vector<Case> cases = {
            {"https", secure.url("files/hop.bin"), true},
            {"https to https", secure.url("location/https/" + https_port + "/files/hop.bin"), true},
            {"http to https", server->url("location/https/" + https_port + "/files/hop.bin"), true},
            {"https to http", secure.url("location/http/" + http_port + "/files/down.bin"), false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            const QString dest = out.path() + "/hop.exe";
            // The destination is shared by the cases, so the file of an earlier success would
            // otherwise hide a failure to write.
            QFile::remove(dest);
            const DownloadResult r = download_update_asset(c.url, dest, {}, {}, 5000);
            EXPECT_EQ(r.status, c.followed ? DownloadResult::Complete : DownloadResult::Failed)
                << r.error.toStdString();
            EXPECT_EQ(QFile::exists(dest), c.followed);
            EXPECT_FALSE(QFile::exists(dest + ".part"));
            // The release document takes the same route as the installer, with only the ending
            // changed from .bin to .json, so both kinds of request must obey the same redirect
            // rule.
            QString document_url = c.url;
            document_url.replace(".bin", ".json");
            EXPECT_EQ(fetch_latest_release(document_url).has_value(), c.followed);
        }
        // The plain server never saw the downgraded requests.
        EXPECT_FALSE(server->requests().contains("/files/down"));
    }
    http::detail::ca_file.clear();
}

TEST_F(Download, TheSignatureOfAnAddressWithAQueryKeepsTheQuery)
{
    const QString files = server->root();
    server->put("Voskel-2.1.0-linux-x86_64.run", payload(3000));
    sign(*key_a, files + "/Voskel-2.1.0-linux-x86_64.run", "version:2.1.0",
         files + "/Voskel-2.1.0-linux-x86_64.run.minisig");
    InstallerJob job;
    // The suffix belongs on the path, before the query: adding it to the end of the address would
    // change the fragment and ask for the installer twice. The %2F has to stay encoded, and the
    // fragment is not sent, which the line end in the expected log entry confirms.
    job.url = server->url("files/Voskel-2.1.0-linux-x86_64.run?token=a%2Fb&x=1#part");
    job.version = "2.1.0";
    job.trusted_keys = {key_a->public_line};
    job.folder = out.path();
    const InstallerOutcome r = download_installer(job);
    ASSERT_EQ(r.status, InstallerOutcome::Ready) << r.error.toStdString();
    EXPECT_TRUE(server->requests().contains("/files/Voskel-2.1.0-linux-x86_64.run.minisig?token=a%2Fb&x=1\n"))
        << server->requests().toStdString();
}

TEST(StartDetached, InheritsNothingAndLivesInASessionOfItsOwn)
{
    QTemporaryDir tmp;
    const QString script = tmp.path() + "/fake installer";
    // The script writes its arguments first and its process id last, so once the id can be read
    // the arguments are complete. Through exec, sleep keeps that same id and gives the test time
    // to look. The space in the script's name shows that the path is not split on the way.
    put(script,
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\necho $$ > \"$(dirname \"$0\")/pid\"\n"
        "exec sleep 20\n");
    ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0700), 0);
    // A descriptor this process would pass on if it were careless.
    const int leak = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are expected in the child in any case, so a leak on one of those would go
    // unseen.
    ASSERT_GE(leak, 3);

    ASSERT_EQ(platform::start_detached(script, {"/SILENT", "/NOCANCEL"}), std::nullopt);
    QElapsedTimer t;
    t.start();
    while (get(tmp.path() + "/pid").toInt() == 0 && t.elapsed() < 5000)
        QThread::msleep(10);
    const pid_t pid = get(tmp.path() + "/pid").trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(get(tmp.path() + "/args"), "/SILENT\n/NOCANCEL\n");
    // Let the shell exec into sleep, then look at what it holds.
    QElapsedTimer exec;
    exec.start();
    while (!QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith("/sleep") &&
           exec.elapsed() < 15000)
        QThread::msleep(10);
    // sleep itself opens and closes files while it starts (locale data), so
    // look until it has settled; an inherited descriptor never goes away.
    const auto fds = [&] {
        // The System filter is needed because a descriptor on a device such as /dev/null is not a
        // regular file and would otherwise be left out of the list.
        return QDir(QStringLiteral("/proc/%1/fd").arg(pid))
            .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries, QDir::Name);
    };
    // Its own clock: on a busy machine the waits above may already have
    // used what a shared one allows.
    QElapsedTimer settle;
    settle.start();
    // Settled means the same three for a while: sleep may open another
    // file for a moment after it first shows only those.
    for (int quiet = 0; quiet < 20 && settle.elapsed() < 15000; QThread::msleep(10))
        quiet = fds() == QStringList {"0", "1", "2"} ? quiet + 1 : 0;
    // The loop wants 20 equal looks in a row, about 200 ms, and starts again from 0 at any other
    // set. It also ends after 15 seconds, so this last look decides the result.
    EXPECT_EQ(fds(), (QStringList {"0", "1", "2"}));
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/fd/1").arg(pid)).symLinkTarget(), "/dev/null");
    // The program's name in parentheses may itself contain spaces, so the fields are counted from
    // after the closing one. For "812 (sleep) S 1 812 812" the list starts S, 1, 812, 812: index 1
    // is the parent and index 3 the session.
    const QList<QByteArray> stat =
        get(QStringLiteral("/proc/%1/stat").arg(pid)).split(')').value(1).trimmed().split(' ');
    EXPECT_NE(stat.value(1).toInt(), ::getpid());   // not our child
    EXPECT_NE(stat.value(3).toInt(), ::getsid(0));  // in a session of its own
    ::kill(pid, SIGTERM);
    ::close(leak);

    // A program that cannot be started must be reported to the caller, although the child is
    // detached and nobody waits for it. The installer's start has to pass such an error on.
    EXPECT_TRUE(platform::start_detached(tmp.path() + "/no such program", {}).has_value());
    EXPECT_NE(start_installer(tmp.path() + "/absent-linux-x86_64.run", tmp.path()), std::nullopt);
}
