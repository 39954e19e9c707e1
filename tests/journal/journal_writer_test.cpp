// The writer thread: what reaches the file and when, the lock that tells a
// live window's journal from a dead one's, and a folder that cannot be used.

#include "journal/journal_files.h"
#include "journal/journal_fixture.h"
#include "journal/journal_writer.h"
#include "support/files.h"
#include "support/qstring_print.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace voskel {
namespace {

using testing::read_bytes;

JournalSnapshot one_note(const QString& text)
{
    JournalSnapshot s;
    JournalNote note;
    note.id = 7;
    note.name = QStringLiteral("Note1");
    note.dirty = true;
    note.text = text;
    s.notes.push_back(note);
    s.current = 7;
    return s;
}

qint64 file_size(const QString& path)
{
    return QFileInfo(path).size();
}

// Waits for the writer's thread, which runs on its own.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class JournalWriterTest : public ::testing::Test {
protected:
    JournalWriter::Options options(std::chrono::milliseconds interval = std::chrono::hours(1),
                                   std::chrono::milliseconds delay = std::chrono::hours(1))
    {
        JournalWriter::Options o;
        o.folder = folder;
        o.sync_interval = interval;
        o.write_delay = delay;
        return o;
    }

    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("voskel"));
};

TEST_F(JournalWriterTest, KeysTypedBeforeTheNextFlushIsDueGoTogetherInOneRecord)
{
    JournalWriter writer(options());
    writer.snapshot(one_note(QStringLiteral("abc")));
    // Idle, the writer takes the first change at once...
    ASSERT_TRUE(eventually([&] { return writer.syncs() == 1; }));
    const QString file = writer.file();
    const qint64 snapshot = file_size(file);
    // Private to the user: the folder 0700, the file 0600.
    const auto owner_only = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    EXPECT_EQ(QFileInfo(folder).permissions(), owner_only | QFile::ExeOwner | QFile::ExeUser);
    EXPECT_EQ(QFileInfo(file).permissions(), owner_only);

    // ...and holds what follows for the write delay (an hour here).
    for (int i = 0; i < 5; ++i)
        writer.edit(7, 3 + i, 0, QStringLiteral("d"), {4 + i, 4 + i});
    writer.edit(7, 7, 1, QString(), {7, 7});
    writer.edit(7, 6, 1, QString(), {6, 6});
    EXPECT_EQ(file_size(file), snapshot);
    EXPECT_EQ(writer.syncs(), 1);

    writer.flush();
    EXPECT_EQ(writer.syncs(), 2);
    const QByteArray bytes = testing::get(file);
    // One edit record; the caret is where that edit leaves it.
    const RestoredJournal back = read_bytes(bytes);
    EXPECT_EQ(back.records, 3 + 1);
    EXPECT_EQ(back.notes.at(0)->text.to_string(), QStringLiteral("abcddd"));
    EXPECT_EQ(back.notes.at(0)->position, 6);
}

TEST_F(JournalWriterTest, ChangesAreWrittenAtOnceAndFlushedToTheDiskOncePerInterval)
{
    JournalWriter writer(options(std::chrono::hours(1), std::chrono::milliseconds(0)));
    writer.snapshot(one_note(QStringLiteral("abc")));
    ASSERT_TRUE(eventually([&] { return writer.syncs() == 1; }));
    const qint64 snapshot = file_size(writer.file());
    writer.edit(7, 3, 0, QStringLiteral("d"), {4, 4});
    // In the file, where a killed process leaves it for the next start...
    ASSERT_TRUE(eventually([&] { return file_size(writer.file()) > snapshot; }));
    writer.edit(7, 4, 0, QStringLiteral("e"), {5, 5});
    ASSERT_TRUE(eventually([&] { return read_bytes(testing::get(writer.file())).records == 3 + 2; }));
    // ...but on the disk only once the interval (an hour here) has passed.
    EXPECT_EQ(writer.syncs(), 1);
    writer.flush();
    EXPECT_EQ(writer.syncs(), 2);
}

// The owner hears once that the journal went quiet: after a pause in the
// writing, or after the longest wait however busy the journal stays.
TEST_F(JournalWriterTest, TheOwnerHearsOnceWhenTheJournalGoesQuiet)
{
    {
        // Not while changes keep coming faster than the pause it waits for.
        std::atomic<int> told {0};
        JournalWriter::Options o = options(std::chrono::hours(1), std::chrono::milliseconds(0));
        o.quiet_delay = std::chrono::milliseconds(500);
        o.on_quiet = [&told] { ++told; };
        JournalWriter writer(o);
        writer.snapshot(one_note(QStringLiteral("abc")));
        writer.tell_when_quiet();
        for (int key = 0; key < 60; ++key) {
            writer.edit(7, 3 + key, 0, QStringLiteral("x"), {4 + key, 4 + key});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(told, 0);
        ASSERT_TRUE(eventually([&] { return told == 1; }));
    }
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "pausing");
        std::atomic<int> told {0};
        JournalWriter::Options o = options(std::chrono::hours(1), std::chrono::milliseconds(0));
        o.quiet_delay = busy ? std::chrono::hours(1) : std::chrono::milliseconds(30);
        o.quiet_at_most = busy ? std::chrono::milliseconds(200) : std::chrono::hours(1);
        o.on_quiet = [&told] { ++told; };
        JournalWriter writer(o);
        writer.snapshot(one_note(QStringLiteral("abc")));
        writer.tell_when_quiet();
        for (int key = 0; busy && key < 100 && told == 0; ++key) {
            writer.edit(7, 3 + key, 0, QStringLiteral("x"), {4 + key, 4 + key});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(eventually([&] { return told == 1; }));
        writer.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(told, 1);
    }
}

TEST_F(JournalWriterTest, ALiveJournalIsLockedAndADeadOneIsTaken)
{
    QString file;
    {
        JournalWriter writer(options());
        writer.snapshot(one_note(QStringLiteral("unsaved")));
        writer.flush();
        file = writer.file();
        EXPECT_TRUE(take_orphan_journals(folder).empty());
    }
    // The writer went without retiring its journal, as a killed window does.
    std::vector<OrphanJournal> orphans = take_orphan_journals(folder);
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0].path, file);
    EXPECT_TRUE(take_orphan_journals(folder).empty()) << "taken twice";

    // A window restored from it removes it once its own journal is written.
    JournalWriter next(options());
    next.adopt(std::move(orphans[0].fd), orphans[0].path);
    next.flush();
    EXPECT_TRUE(QFileInfo::exists(file)) << "removed before a new journal was written";
    next.snapshot(one_note(QStringLiteral("unsaved")));
    next.flush();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(next.file()));
    EXPECT_NE(next.file(), file);

    next.retire();
    next.flush();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(JournalWriterTest, AFolderThatCannotBeMadeIsSaidOnceAndNothingElseFails)
{
    testing::put(dir.filePath(QStringLiteral("file")), "not a folder");
    JournalWriter::Options o = options(std::chrono::milliseconds(0));
    o.folder = dir.filePath(QStringLiteral("file/voskel"));
    QStringList errors;
    o.on_error = [&errors](const QString& reason) { errors << reason; };
    JournalWriter writer(std::move(o));
    writer.snapshot(one_note(QStringLiteral("a")));
    writer.edit(7, 1, 0, QStringLiteral("b"), {2, 2});
    writer.flush();
    writer.edit(7, 2, 0, QStringLiteral("c"), {3, 3});
    writer.flush();
    EXPECT_TRUE(writer.failed());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Not a directory"))) << errors[0].toStdString();
    EXPECT_TRUE(writer.file().isEmpty());
}

TEST_F(JournalWriterTest, AJournalOfOtherWindowsOrAnotherVersionIsNotTaken)
{
    ASSERT_EQ(platform::make_private_folder(folder), 0);
    JournalWriter live(options());
    live.snapshot(one_note(QStringLiteral("live")));
    live.flush();
    // Not journals: a compaction in progress, one set aside.
    testing::put(folder + QStringLiteral("/window-1-1.journal.tmp"), "x");
    testing::put(folder + QStringLiteral("/window-1-2.journal.kept"), "x");
    EXPECT_TRUE(take_orphan_journals(folder).empty());
    // The compaction's temporary file is new: left alone.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/window-1-1.journal.tmp")));

    testing::put(folder + QStringLiteral("/window-1-3.journal"), QByteArray("VSKJOURN\x09\0\0\0\0\0\0\0", 16));
    std::vector<OrphanJournal> orphans = take_orphan_journals(folder);
    ASSERT_EQ(orphans.size(), 1u);
    const auto kept = keep_journal_aside(orphans[0]);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, folder + QStringLiteral("/window-1-3.journal.kept"));
    EXPECT_TRUE(take_orphan_journals(folder).empty());
}

}  // namespace
}  // namespace voskel
