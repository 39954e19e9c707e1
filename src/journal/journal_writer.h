#pragma once
// The thread that writes one window's journal. It owns the journal file
// (created private to the user and locked for the writer's life, so that a
// start after a crash can tell a journal whose owner has gone), the queue
// the GUI thread fills, and the carets still to write. Callers only append
// to the queue under a mutex; the thread writes what gathered over a short
// delay in one batch (a killed process loses only that delay: the system
// keeps what was written), and flushes it to the disk at most once per sync
// interval, so that a power cut loses at most that interval of typing.

#include "editor/edit_history.h"
#include "journal/journal_format.h"
#include "platform/posix_file.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace voskel {

// The whole notebook, as a journal starts from it. Texts are shared copies:
// taking one costs the GUI thread nothing.
struct JournalSnapshot {
    std::optional<QString> path;
    bool structure_dirty = false;
    CategoryRecords categories;
    std::vector<JournalNote> notes;
    // The notes closed from it, oldest first, each with the place it had.
    std::vector<std::pair<int, JournalNote>> closed;
    quint32 current = NO_NOTE;
};

class JournalWriter {
public:
    struct Options {
        // Where the journal file is made (made itself, private, when missing).
        QString folder;
        std::chrono::milliseconds write_delay {100};
        std::chrono::milliseconds sync_interval {1000};
        // The file is compacted once it outgrows three times its snapshot
        // and this much.
        qint64 compact_slack = qint64(1) << 20;
        // Told on the writer's thread why nothing more is written; once per
        // failure.
        std::function<void(const QString& reason)> on_error;
        // Told on the writer's thread, once per tell_when_quiet(), when
        // nothing was written for `quiet_delay` (or `quiet_at_most` after
        // the call, however busy the journal is).
        std::function<void()> on_quiet;
        std::chrono::milliseconds quiet_delay {2000};
        std::chrono::milliseconds quiet_at_most {30000};
    };

    explicit JournalWriter(Options options);
    // Writes and flushes what is queued; the file stays unless retired (the
    // work in it is unsaved).
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Starts a fresh file from the snapshot, in place of the current one
    // when there is one (the compaction): written beside it, flushed, and
    // renamed over it.
    void snapshot(JournalSnapshot snapshot);
    void record(EncodedRecord record);
    // One change of a note's text and the caret after it. Changes that
    // continue the one still queued (the next key typed, the next
    // backspace) join it, so that typing writes one record a batch.
    void edit(quint32 note, qint64 at, qint64 removed, QString text, Caret caret);
    void caret(quint32 note, Caret caret);
    // The notebook holds nothing unsaved: the file goes.
    void retire();
    // A journal this window was restored from: kept (and locked) until this
    // writer's own file is on the disk, or until the work is retired.
    void adopt(platform::FileDescriptor fd, const QString& path);

    // Asks for on_quiet once the journal has been quiet a while.
    void tell_when_quiet();
    // Blocks until everything queued is written and on the disk.
    void flush();
    // The file outgrew its snapshot; the owner answers with snapshot().
    bool wants_compaction() const { return _wants_compaction.load(std::memory_order_relaxed); }
    void compaction_started() { _wants_compaction.store(false, std::memory_order_relaxed); }
    // Writing failed; nothing is written until the next snapshot.
    bool failed() const { return _failed.load(std::memory_order_relaxed); }

    // The current file (empty when there is none) and what was written.
    QString file() const;
    qint64 bytes_written() const { return _bytes_written.load(); }
    int syncs() const { return _syncs.load(); }

private:
    struct Item {
        enum class Kind { snapshot, record, edit, retire, adopt };
        Kind kind = Kind::record;
        std::shared_ptr<JournalSnapshot> snapshot;
        EncodedRecord record;
        quint32 note = 0;
        qint64 at = 0;
        qint64 removed = 0;
        QString text;
        std::shared_ptr<platform::FileDescriptor> adopted;
    };

    void _push(Item item);
    bool _has_work() const { return !_queue.empty() || !_carets.empty(); }
    void _run();
    void _write_batch(std::vector<Item>& items, std::map<quint32, Caret>& carets);
    void _write_snapshot(const JournalSnapshot& snapshot);
    // Appends to the file through a buffer; false once writing failed.
    bool _append(const EncodedRecord& record);
    bool _drain();
    void _retire();
    void _drop_adopted();
    void _fail(int err, const QByteArray& path);

    const Options _options;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _done;
    std::vector<Item> _queue;
    std::map<quint32, Caret> _carets;
    bool _stop = false;
    bool _idle = false;
    bool _quiet_asked = false;
    std::chrono::steady_clock::time_point _quiet_since;
    quint64 _flush_asked = 0;
    quint64 _flush_done = 0;
    QString _file_shown;

    // The thread's own.
    platform::FileDescriptor _fd;
    QByteArray _path;
    QByteArray _buffer;
    qint64 _file_bytes = 0;
    qint64 _snapshot_bytes = 0;
    qint64 _compact_above = 0;
    bool _unsynced = false;
    std::vector<std::pair<std::shared_ptr<platform::FileDescriptor>, QByteArray>> _adopted;
    // Each note's caret as a reader of the file sees it now, so that a caret
    // where the last edit put it is not written again.
    std::map<quint32, Caret> _carets_read;
    std::chrono::steady_clock::time_point _last_sync;
    std::chrono::steady_clock::time_point _last_write;
    // The last time something was handed to the writer (not a flush alone).
    std::chrono::steady_clock::time_point _last_batch;

    std::atomic<bool> _wants_compaction {false};
    std::atomic<bool> _failed {false};
    std::atomic<qint64> _bytes_written {0};
    std::atomic<int> _syncs {0};
    std::thread _thread;
};

}  // namespace voskel
