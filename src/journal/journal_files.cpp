/*
 * Names the files that hold journals and, at a start, claims those left behind. Claiming rests on
 * the file lock: the scan tries it on each journal and hands the locked descriptors out with the
 * paths, so a caller holds its claim through the descriptor. A claimed journal can then be renamed
 * out of the next scan's sight.
 */
#include "journal/journal_files.h"

#include "platform/platform.h"

#include <QDateTime>

#include <algorithm>

namespace voskel {

namespace {
// One minute in the unit of mtime_ns; the cast comes first because the product does not fit an
// int.
constexpr qint64 STALE_TEMPORARY_NS = qint64(60) * 1000000000;
}  // namespace

QString journal_folder()
{
    return platform::state_dir() + QStringLiteral("/voskel");
}

QString new_journal_name(const QString& folder, int pid, int n)
{
    return QStringLiteral("%1/window-%2-%3%4").arg(folder).arg(pid).arg(n).arg(JOURNAL_EXT);
}

std::vector<OrphanJournal> take_orphan_journals(const QString& folder)
{
    std::vector<OrphanJournal> out;
    const auto names = platform::list_folder(folder);
    if (!names)
        return out;
    for (const QString& name : *names) {
        if (name.endsWith(JOURNAL_EXT + QStringLiteral(".tmp"))) {
            // A compaction that its window did not live to finish.
            const QByteArray path = platform::encode_path(folder + u'/' + name);
            const platform::FileDescriptor fd = platform::open_existing(path);
            // (Made a moment ago, it may be one that is not locked yet.)
            const auto stamp = fd ? platform::descriptor_stamp(fd.get()) : std::nullopt;
            const qint64 now_ns = QDateTime::currentMSecsSinceEpoch() * 1000000;
            // The age is tested before the lock, so a file 59 seconds old is not even locked for a
            // moment, while one of 61 seconds goes if its lock is free.
            if (stamp && now_ns - stamp->mtime_ns > STALE_TEMPORARY_NS && platform::try_lock(fd.get()) == 0)
                platform::remove_path(path);
            continue;
        }
        // Journals set aside end in ".journal.kept" and are passed over here.
        if (!name.endsWith(JOURNAL_EXT))
            continue;
        OrphanJournal journal;
        journal.path = folder + u'/' + name;
        const QByteArray path = platform::encode_path(journal.path);
        journal.fd = platform::open_existing(path);
        if (!journal.fd || platform::try_lock(journal.fd.get()) != 0)
            continue;
        // The lock is on what was opened; the name must still lead there.
        const auto held = platform::descriptor_stamp(journal.fd.get());
        const auto named = platform::file_stamp(path);
        // Inode numbers are unique only within one device, hence both. If a new file was renamed
        // over the name between open and lock, the descriptor holds the old inode and the name
        // shows the new one.
        if (!held || !named || held->inode != named->inode || held->device != named->device)
            continue;
        journal.modified_ms = held->mtime_ns / 1000000;
        out.push_back(std::move(journal));
    }
    std::sort(out.begin(), out.end(),
              [](const OrphanJournal& a, const OrphanJournal& b) { return a.modified_ms < b.modified_ms; });
    return out;
}

std::optional<QString> keep_journal_aside(const OrphanJournal& journal)
{
    const QString kept = journal.path + KEPT_JOURNAL_EXT;
    // An earlier kept file of the same name is not overwritten: the rename fails instead. The
    // journal's own path still holds the old name afterwards.
    if (platform::rename_no_replace(platform::encode_path(journal.path), platform::encode_path(kept)) != 0)
        return std::nullopt;
    return kept;
}

}  // namespace voskel
