// A process killed while saving must leave the previous notebook or the new
// one on disk, whole, never an empty or partial file.

#include "core/atomic_file.h"
#include "core/notebook_format.h"

#include "core_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace voskel;

namespace {

QByteArray big_notebook(const QString& tag, int tabs)
{
    TabRecords records;
    for (int i = 0; i < tabs; ++i)
        records.push_back({QStringLiteral("%1 tab %2").arg(tag).arg(i),
                           QStringLiteral("%1 ünï 😀 line\n").arg(tag).repeated(400), QStringLiteral("1.0"),
                           i % 2 ? std::optional<QString>(tag) : std::nullopt});
    return notebook_document(records, {}, 0);
}

}  // namespace

TEST(CrashSafety, KilledSaverLeavesOneOfTheTwoDocumentsWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.path() + QStringLiteral("/notes.vsk");
    const QByteArray docs[2] = {big_notebook("A", 40), big_notebook("B", 55)};
    ASSERT_NE(docs[0].size(), docs[1].size());
    const TabRecords tabs[2] = {parse_notebook_bytes(docs[0], target).tabs, parse_notebook_bytes(docs[1], target).tabs};
    ASSERT_EQ(atomic_write(target, docs[0]), std::nullopt);

    const unsigned seed = std::random_device {}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 40000);
    int left_a_temporary = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", round " << round);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (unsigned i = 0;; ++i)
                if (atomic_write(target, docs[i % 2]))
                    ::_exit(1);
        }
        // The random pause is the scenario: it picks where in a save the kill lands.
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Dying of the signal is the only way out; an exit means a save failed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "saver exited with " << WEXITSTATUS(status);

        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray on_disk = f.readAll();
        ASSERT_TRUE(on_disk == docs[0] || on_disk == docs[1]) << on_disk.size() << " bytes";
        const TabRecords read = parse_notebook_bytes(on_disk, target).tabs;
        EXPECT_TRUE(read == tabs[0] || read == tabs[1]);
        if (QFileInfo::exists(target + QStringLiteral(".tmp")))
            ++left_a_temporary;
    }
    // Informative only: how often a kill landed in the middle of a write.
    RecordProperty("kills_during_a_write", left_a_temporary);
    std::cout << "kills during a write: " << left_a_temporary << " of 30\n";
}
