/*
 * Checks that atomic_write replaces a file whole or leaves it as it was, and that read_whole_file
 * gives a file's bytes or the system's error text. Real files in temporary folders are used, and
 * listing a folder afterwards shows whether a temporary file was left behind. atomic_write returns
 * nothing on success and the error text otherwise. The cases for denied access and a full disk run
 * in a forked child, which sends its result back through a pipe, so dropped privileges and lowered
 * limits end with that child.
 */
#include "core/atomic_file.h"

#include "core_test_support.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace voskel;

namespace {

using voskel::testing::put;
using voskel::testing::get;

// Used as both user and group id, for the child that gives up root and for the files handed to it.
constexpr uid_t NOBODY = 65534;

mode_t mode_of(const QString& path)
{
    // lstat looks at the name itself and does not follow a link. The mask drops the file type and
    // keeps the permission, set-id and sticky bits.
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 07777;
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs `body` in a forked child and gives what it returned: "" for success or
// a description of what went wrong. `unprivileged`: the child first becomes
// an ordinary user, since permission bits mean nothing to root. Gives nothing
// when the child could not drop its privileges.
std::optional<QString> in_child(const std::function<QString()>& body, bool unprivileged = false)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray out;
        // The order matters: after setuid the process may no longer change its groups, so the user
        // id goes last. Status 3 tells the parent that the drop failed. A child that is not root
        // to begin with skips all this.
        if (unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) {
            ::_exit(3);
        }
        out = body().toUtf8();
        // The text goes out in one write. The child then leaves through _exit, so it neither runs
        // on into the rest of the test nor removes the parent's temporary folder.
        [[maybe_unused]] const ssize_t n = ::write(fds[1], out.constData(), size_t(out.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[4096];
    ssize_t n;
    // read gives 0 once no write end is open, so the parent had to close its own copy first. The
    // pipe is emptied before waitpid, so a child with much to write cannot block while the parent
    // waits for it.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        got.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        return std::nullopt;
    // A child killed by a signal, or one with another exit code, becomes a text as well, which
    // then fails the caller's comparison.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child died with status %1").arg(status);
    return QString::fromUtf8(got);
}

// A folder that an unprivileged child can own and change.
void hand_to_nobody(const QString& path)
{
    // Without root the child runs as the same user, who already owns the folder, so there is
    // nothing to change.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), NOBODY, NOBODY), 0);
    }
}

class AtomicWrite : public ::testing::Test {
protected:
    // Must stay declared before `dir`, which is initialised from it. The folder and its content go
    // when the test ends.
    QTemporaryDir tmp;
    QString dir = tmp.path();
    QString path(const char* name) const { return dir + u'/' + QLatin1String(name); }
};

}  // namespace

TEST_F(AtomicWrite, ReplacesTheContentAndKeepsPermissionBits)
{
    const QString target = path("notes.vsk");
    EXPECT_EQ(atomic_write(target, "first"), std::nullopt);
    EXPECT_EQ(get(target), "first");
    // The umask can be read only by setting it, so it is set to 0 and put back at once. With a
    // mask of 022, for example, a new file must get 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(target), 0666 & ~mask);

    // 0444 is among the modes because replacing a file by a rename needs write permission on the
    // folder and not on the file.
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0444)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode), 0);
        EXPECT_EQ(atomic_write(target, "mode " + QByteArray::number(mode, 8)), std::nullopt);
        EXPECT_EQ(get(target), "mode " + QByteArray::number(mode, 8));
        EXPECT_EQ(mode_of(target), mode);
    }
    const QByteArray big(3 << 20, 'x');
    EXPECT_EQ(atomic_write(target, big), std::nullopt);
    EXPECT_EQ(get(target), big);
    // Empty content is a valid save and must leave an empty file, not fail.
    EXPECT_EQ(atomic_write(target, QByteArray()), std::nullopt);
    EXPECT_EQ(get(target), QByteArray());
    EXPECT_EQ(entries(dir), QStringList {"notes.vsk"});
}

TEST_F(AtomicWrite, WritesThroughSymbolicLinks)
{
    ASSERT_TRUE(QDir().mkpath(path("real")));
    put(path("real/file.vsk"), "old");
    // A relative link in another folder, and a link to that link.
    ASSERT_EQ(::symlink("real/file.vsk", QFile::encodeName(path("link.vsk")).constData()), 0);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(path("link.vsk")).constData(), QFile::encodeName(path("chain.vsk")).constData()),
        0);

    // The link's target is relative and counts from the link's own folder, not from the working
    // directory.
    EXPECT_EQ(atomic_write(path("link.vsk"), "via link"), std::nullopt);
    EXPECT_EQ(get(path("real/file.vsk")), "via link");
    EXPECT_TRUE(QFileInfo(path("link.vsk")).isSymLink());

    EXPECT_EQ(atomic_write(path("chain.vsk"), "via chain"), std::nullopt);
    EXPECT_EQ(get(path("real/file.vsk")), "via chain");
    EXPECT_TRUE(QFileInfo(path("chain.vsk")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("link.vsk")).isSymLink());
    // Both folders are listed, as a temporary file could be left beside the link or beside the
    // real file.
    EXPECT_EQ(entries(path("real")), QStringList {"file.vsk"});
    EXPECT_EQ(entries(dir), (QStringList {"chain.vsk", "link.vsk", "real"}));

    // A dangling link: the file it names is created.
    ASSERT_EQ(::symlink("real/new.vsk", QFile::encodeName(path("dangling.vsk")).constData()), 0);
    EXPECT_EQ(atomic_write(path("dangling.vsk"), "born"), std::nullopt);
    EXPECT_EQ(get(path("real/new.vsk")), "born");
    EXPECT_TRUE(QFileInfo(path("dangling.vsk")).isSymLink());
}

TEST_F(AtomicWrite, StaleTemporaryFileIsReplaced)
{
    const QString target = path("notes.vsk");
    put(target, "old");
    put(target + ".tmp", "left over from a crash");
    EXPECT_EQ(atomic_write(target, "new"), std::nullopt);
    EXPECT_EQ(get(target), "new");
    EXPECT_EQ(entries(dir), QStringList {"notes.vsk"});
}

// Names up to the longest the folder allows save in place, and leave only
// themselves; a leftover of an interrupted save of such a name is replaced.
TEST_F(AtomicWrite, NamesUpToTheLongestAllowedSaveInPlace)
{
    // With NAME_MAX at 255, the first name has 251 bytes and just leaves room for ".tmp". The
    // second has 252 and would reach 256, so it needs another temporary name. The last two fill
    // the limit, one with 251 + 4 single bytes, the other with 126 * 2 + 3.
    const QString names[] = {
        QString(247, u'n') + QStringLiteral(".vsk"),  // 251 bytes: the ".tmp" name still fits
        QString(248, u'n') + QStringLiteral(".vsk"), QString(251, u'n') + QStringLiteral(".vsk"),
        QString(126, QChar(0xe4)) + QStringLiteral(".vs"),  // 255 bytes, two to a letter
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toUtf8().size());
        ASSERT_LE(name.toUtf8().size(), NAME_MAX);
        const QString target = dir + u'/' + name;
        put(target, "old");
        EXPECT_EQ(atomic_write(target, "new"), std::nullopt);
        EXPECT_EQ(get(target), "new");
        EXPECT_EQ(entries(dir), QStringList {name});

        // The name is asked for rather than built by adding ".tmp", which would not fit the longer
        // names. It must lie in the target's folder for the leftover to be met by the next save.
        const QString temp = QFile::decodeName(temporary_sibling(QFile::encodeName(target)));
        EXPECT_EQ(QFileInfo(temp).absolutePath(), dir);
        put(temp, "left over from a crash");
        EXPECT_EQ(atomic_write(target, "newer"), std::nullopt);
        EXPECT_EQ(get(target), "newer");
        EXPECT_EQ(entries(dir), QStringList {name});
        // Removed so that the next name is again the sole entry in the folder.
        QFile::remove(target);
    }
}

TEST_F(AtomicWrite, PlantedTemporaryLinkIsNeverWrittenThrough)
{
    const QString target = path("notes.vsk");
    const QString victim = path("victim.txt");
    put(target, "old");
    put(victim, "precious");
    // The link sits where the temporary file will be made. Opening that name without care would
    // overwrite the victim's content.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(target + ".tmp").constData()), 0);
    EXPECT_EQ(atomic_write(target, "new"), std::nullopt);
    EXPECT_EQ(get(target), "new");
    EXPECT_EQ(get(victim), "precious");
    EXPECT_EQ(entries(dir), (QStringList {"notes.vsk", "victim.txt"}));

    // A dangling planted link must not create the file it names either.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(path("created.txt")).constData(), QFile::encodeName(target + ".tmp").constData()),
        0);
    EXPECT_EQ(atomic_write(target, "newer"), std::nullopt);
    EXPECT_EQ(get(target), "newer");
    EXPECT_FALSE(QFileInfo::exists(path("created.txt")));
}

TEST_F(AtomicWrite, FailuresLeaveTheTargetAndNoTemporaryFile)
{
    // The target is a folder.
    ASSERT_TRUE(QDir().mkpath(path("folder.vsk/inside")));
    // A file cannot be renamed over a folder, so the save fails late, and the temporary file has
    // to be cleared away.
    const auto err = atomic_write(path("folder.vsk"), "x");
    ASSERT_TRUE(err.has_value());
    EXPECT_TRUE(err->contains(QStringLiteral("[Errno"))) << err->toStdString();
    EXPECT_TRUE(QFileInfo(path("folder.vsk")).isDir());
    EXPECT_EQ(entries(dir), QStringList {"folder.vsk"});

    // The folder does not exist.
    const auto missing = atomic_write(path("nowhere/notes.vsk"), "x");
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->contains(QStringLiteral("No such file or directory"))) << missing->toStdString();
    // The match ends before the closing quote, so it holds whether or not the reported path
    // carries a ".tmp" ending.
    EXPECT_TRUE(missing->contains(QStringLiteral("nowhere/notes.vsk"))) << missing->toStdString();
}

TEST_F(AtomicWrite, ReadOnlyFolderGivesTheSystemsErrorText)
{
    ASSERT_TRUE(QDir().mkpath(path("ro")));
    // The parent folder is handed over as well: a QTemporaryDir is open to its owner alone, and
    // the child has to pass through it.
    hand_to_nobody(dir);
    hand_to_nobody(path("ro"));
    const QString target = path("ro/notes.vsk");
    put(target, "old");
    // 0555 lets the child list and enter the folder but not create a name in it. The mode is put
    // back right after the child ends, so that the folder can be cleaned up.
    ASSERT_EQ(::chmod(QFile::encodeName(path("ro")).constData(), 0555), 0);
    const auto result = in_child([&] { return atomic_write(target, "new").value_or(QString()); }, true);
    ::chmod(QFile::encodeName(path("ro")).constData(), 0755);
    if (!result)
        GTEST_SKIP() << "cannot drop root's privileges here";
    // The path in the message ends in ".tmp" because creating the temporary file is the step that
    // fails, before the target is touched.
    EXPECT_EQ(*result, QStringLiteral("[Errno 13] Permission denied: '%1.tmp'").arg(target));
    EXPECT_EQ(get(target), "old");
    EXPECT_EQ(entries(path("ro")), QStringList {"notes.vsk"});
}

// A folder that may be written but not listed: the rename is the moment the
// save happens, so a folder that cannot be opened for flushing afterwards
// must not turn a completed save into a reported failure.
TEST_F(AtomicWrite, FolderThatCannotBeListedStillSaves)
{
    ASSERT_TRUE(QDir().mkpath(path("dropbox")));
    hand_to_nobody(dir);
    hand_to_nobody(path("dropbox"));
    const QString target = path("dropbox/notes.vsk");
    // 0300 is write and search without read: files can be made and renamed inside, but the folder
    // cannot be opened for reading.
    ASSERT_EQ(::chmod(QFile::encodeName(path("dropbox")).constData(), 0300), 0);
    const auto result = in_child([&] { return atomic_write(target, "saved").value_or(QString()); }, true);
    ::chmod(QFile::encodeName(path("dropbox")).constData(), 0755);
    if (!result)
        GTEST_SKIP() << "cannot drop root's privileges here";
    // An empty text means that atomic_write reported no error.
    EXPECT_EQ(*result, QString());
    EXPECT_EQ(get(target), "saved");
}

TEST_F(AtomicWrite, FullDiskFailsAndLeavesTheOldFile)
{
    const QString target = path("notes.vsk");
    put(target, "old content");
    const auto result = in_child([&] {
        // Unless the signal is ignored, passing the limit kills the child before atomic_write can
        // return its error.
        std::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are lowered, which could not be undone without
        // privileges; they end with the child. The 100000 bytes written below are far beyond 4096.
        const rlimit limit {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return QStringLiteral("setrlimit failed");
        return atomic_write(target, QByteArray(100000, 'z')).value_or(QStringLiteral("reported success"));
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->contains(QStringLiteral("File too large"))) << result->toStdString();
    EXPECT_EQ(get(target), "old content");
    EXPECT_EQ(entries(dir), QStringList {"notes.vsk"});
}

TEST(ReadWholeFile, GivesTheBytesOrTheSystemsErrorText)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/data.bin";
    // A zero byte, 0xFF and a line end of two characters must come back unchanged. The length 4 is
    // given because the text starts with a zero byte, where a plain literal would end.
    const QByteArray bytes = QByteArray("\0\xFF\r\n", 4) + QByteArray(200000, 'q');
    put(file, bytes);
    EXPECT_EQ(read_whole_file(file), bytes);
    put(file, {});
    // An empty file gives an empty array, which is distinct from the missing value that marks an
    // error.
    EXPECT_EQ(read_whole_file(file), QByteArray());

    QString error;
    EXPECT_FALSE(read_whole_file(dir.path(), &error).has_value());
    EXPECT_EQ(error, QStringLiteral("[Errno 21] Is a directory: '%1'").arg(dir.path()));
    EXPECT_FALSE(read_whole_file(dir.path() + "/missing", &error).has_value());
    EXPECT_EQ(error, QStringLiteral("[Errno 2] No such file or directory: '%1/missing'").arg(dir.path()));
}

TEST(ReadWholeFile, UnreadableFileGivesPermissionDenied)
{
    // Root reads anything, so under root the read runs in a child that has
    // become an ordinary user; where that is impossible the case is skipped.
    QTemporaryDir dir;
    hand_to_nobody(dir.path());
    const QString file = dir.path() + "/secret";
    put(file, "s");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0);
    // The child becomes the file's owner, so it is the mode 0 that denies the read, not a foreign
    // owner.
    hand_to_nobody(file);
    const auto result = in_child(
        [&] {
            QString error;
            return read_whole_file(file, &error) ? QStringLiteral("read it") : error;
        },
        true);
    if (!result)
        GTEST_SKIP() << "running as root without a way to drop privileges";
    EXPECT_EQ(*result, QStringLiteral("[Errno 13] Permission denied: '%1'").arg(file));
}

// A named pipe or a device picked in the open dialog must give an error at
// once, not hang the program or read forever.
TEST(ReadWholeFile, RefusesPipesAndDevicesWithoutBlocking)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a pipe without a writer normally blocks, and /dev/zero never comes to an end, so a
    // plain read to the end would not return for either.
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        QString error;
        EXPECT_FALSE(voskel::read_whole_file(path, &error).has_value()) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ReadWholeFile, ReadsFilesLargerThanOneBuffer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    // The extra 17 bytes keep the size from being a round multiple of a buffer, and the single 'y'
    // shows up a block that was misplaced or read twice.
    QByteArray data(3 * 1024 * 1024 + 17, 'x');
    data[12345] = 'y';
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    EXPECT_EQ(voskel::read_whole_file(path).value_or(QByteArray()), data);
}
