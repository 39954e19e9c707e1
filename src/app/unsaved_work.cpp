#include "app/unsaved_work.h"

#include "app/notebook_window.h"
#include "core/text.h"
#include "document/disk_merge.h"
#include "journal/journal_files.h"
#include "journal/journal_reader.h"
#include "platform/posix_file.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

namespace voskel {

namespace {

// A note whose text the journal named in a file that has changed since,
// with no whole copy after: what was typed into it is gone. It comes back
// as the file has it now (unchanged; its tab found by name, or by its place
// when renamed since), or not at all when the file has no such tab; gives
// the names of those that had unsaved changes.
QStringList settle_lost_texts(RestoredJournal& journal, JournalFileTexts& files)
{
    QStringList lost;
    auto& notes = journal.notes;
    for (auto at = notes.begin(); at != notes.end();) {
        RestoredNote& note = **at;
        if (!note.unresolved) {
            ++at;
            continue;
        }
        // A note without unsaved changes loses nothing: it is the file's.
        if (note.dirty)
            lost.append(note.name);
        const TabRecord* now = journal.path ? files.tab_named(*journal.path, note.name) : nullptr;
        // Renamed since the snapshot: its place in the file, unless that
        // tab is another note's by name.
        if (!now && journal.path && note.base_slot) {
            const TabRecord* placed = files.tab_at(*journal.path, *note.base_slot);
            const bool taken = placed && std::any_of(notes.begin(), notes.end(), [placed](const auto& other) {
                                   return other->name == placed->name;
                               });
            if (placed && !taken)
                now = placed;
        }
        if (!now) {
            at = notes.erase(at);
            continue;
        }
        note.text.reset(now->content);
        note.unresolved = false;
        note.dirty = false;
        note.anchor = std::clamp<qint64>(note.anchor, 0, note.text.size());
        note.position = std::clamp<qint64>(note.position, 0, note.text.size());
        ++at;
    }
    return lost;
}

}  // namespace

RestoredWork restore_unsaved_work(QWidget* root)
{
    RestoredWork out;
    QStringList messages;
    QStringList set_aside;
    for (OrphanJournal& orphan : take_orphan_journals(journal_folder())) {
        QFile file;
        if (!file.open(orphan.fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            continue;
        JournalFileTexts files;
        RestoredJournal journal = read_journal(file, files.as_base_texts());
        file.close();
        const QStringList lost = settle_lost_texts(journal, files);
        using Outcome = RestoredJournal::Outcome;
        if (journal.outcome == Outcome::other_version || journal.outcome == Outcome::foreign) {
            if (const auto kept = keep_journal_aside(orphan))
                set_aside.append(platform::shown_path(*kept));
            continue;
        }
        if (!journal.has_snapshot || (!journal.is_dirty() && lost.isEmpty())) {
            // Nothing unsaved in it (its window was retiring it).
            platform::remove_path(platform::encode_path(orphan.path));
            continue;
        }
        const auto stamp = journal.path ? platform::file_stamp(platform::encode_path(*journal.path)) : std::nullopt;
        const bool file_there = stamp && !stamp->is_dir;
        QString message = QStringLiteral("Restored unsaved work from %1")
                              .arg(QDateTime::fromMSecsSinceEpoch(orphan.modified_ms).toString(u"yyyy-MM-dd HH:mm"));
        if (journal.path && !file_there)
            message += QStringLiteral("; %1 no longer exists, so the notebook is untitled now")
                           .arg(platform::shown_path(file_name(*journal.path)));
        if (!lost.isEmpty())
            message += QStringLiteral("; the unsaved changes to %1 were lost: the file changed on disk first")
                           .arg(lost.join(QStringLiteral(", ")));
        if (journal.outcome == Outcome::damaged)
            message += QStringLiteral(" (the journal was damaged: its last changes could not be read)");
        auto* window = new NotebookWindow(root);
        // The file read for named texts is not read again for the merge base.
        std::optional<DiskVersion> version;
        if (journal.path)
            if (std::optional<JournalFileTexts::Read> read = files.take(*journal.path))
                version = DiskVersion {std::move(read->parsed), std::move(read->keys), read->stamp, read->steady};
        window->restore_journal(journal, file_there, std::move(orphan.fd), orphan.path, std::move(version));
        out.windows.append(window);
        messages.append(message);
    }
    if (!set_aside.isEmpty()) {
        out.notice = QStringLiteral("A journal of unsaved work from another version of the program was set aside: %1")
                         .arg(set_aside.join(QStringLiteral(", ")));
        if (!messages.isEmpty())
            messages.first() += QStringLiteral(". ") + std::exchange(out.notice, {});
    }
    for (qsizetype i = 0; i < out.windows.size(); ++i)
        out.windows[i]->show_status_message(messages[i]);
    return out;
}

}  // namespace voskel
