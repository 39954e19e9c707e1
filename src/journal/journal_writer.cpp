#include "journal/journal_writer.h"

#include "core/system_error.h"
#include "journal/journal_files.h"

#include <cerrno>
#include <unistd.h>

namespace voskel {

namespace {

// Small records gather here and go to the file in one write.
constexpr qsizetype BUFFER_LIMIT = qsizetype(1) << 20;
// A text longer than this (in units) is written from where it is held, not
// copied first.
constexpr qsizetype LONG_TAIL = qsizetype(64) << 10;

std::atomic<int> journals_made {0};

// Adds a record to what `buffer` gathers for `fd`, writing out what has
// gathered once it is big and any long piece of text straight from where it
// is held. 0 or errno.
int write_record(int fd, QByteArray& buffer, const EncodedRecord& record)
{
    buffer += record.head;
    int err = 0;
    record.tail_parts([fd, &buffer, &err](const char* data, qint64 size) {
        if (err)
            return;
        if (size > 2 * LONG_TAIL) {
            err = platform::write_all(fd, std::exchange(buffer, {}));
            if (!err)
                err = platform::write_all(fd, data, size);
        } else {
            buffer.append(data, size);
            if (buffer.size() >= BUFFER_LIMIT)
                err = platform::write_all(fd, std::exchange(buffer, {}));
        }
    });
    return err;
}

}  // namespace

JournalWriter::JournalWriter(Options options) : _options(std::move(options))
{
    // Long enough ago that the first change is written and flushed at once.
    _last_write = _last_sync = std::chrono::steady_clock::now() - std::chrono::hours(24 * 365);
    _thread = std::thread([this] { _run(); });
}

JournalWriter::~JournalWriter()
{
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    _thread.join();
}

void JournalWriter::_push(Item item)
{
    bool wake = false;
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(std::move(item));
        wake = _idle;
    }
    // A writer holding off until its next flush is due is not woken for
    // every key.
    if (wake)
        _wake.notify_one();
}

void JournalWriter::snapshot(JournalSnapshot snapshot)
{
    Item item;
    item.kind = Item::Kind::snapshot;
    item.snapshot = std::make_shared<JournalSnapshot>(std::move(snapshot));
    _push(std::move(item));
}

void JournalWriter::record(EncodedRecord record)
{
    Item item;
    item.record = std::move(record);
    _push(std::move(item));
}

void JournalWriter::edit(quint32 note, qint64 at, qint64 removed, QString text, Caret caret)
{
    // The text may share the buffer it was read from (all of a buffer's
    // store, as the first key typed is): the writer's thread gets a copy of
    // its own, so that what it lets go of is never the editor's.
    text.detach();
    bool wake = false;
    {
        std::lock_guard lock(_mutex);
        _carets[note] = caret;
        Item* last = _queue.empty() ? nullptr : &_queue.back();
        if (last && last->kind == Item::Kind::edit && last->note == note) {
            const qint64 end = last->at + last->text.size();
            if (removed == 0 && at == end) {
                // The next key typed.
                last->text += text;
                return;
            }
            if (text.isEmpty() && at >= last->at && at + removed == end) {
                // Backspace over what was just typed.
                last->text.chop(qsizetype(removed));
                return;
            }
            if (text.isEmpty() && last->text.isEmpty() && at + removed == last->at) {
                // Backspace, again.
                last->at = at;
                last->removed += removed;
                return;
            }
            if (text.isEmpty() && last->text.isEmpty() && at == last->at) {
                // Delete, again.
                last->removed += removed;
                return;
            }
        }
        Item item;
        item.kind = Item::Kind::edit;
        item.note = note;
        item.at = at;
        item.removed = removed;
        item.text = std::move(text);
        _queue.push_back(std::move(item));
        wake = _idle;
    }
    if (wake)
        _wake.notify_one();
}

void JournalWriter::caret(quint32 note, Caret caret)
{
    bool wake = false;
    {
        std::lock_guard lock(_mutex);
        _carets[note] = caret;
        wake = _idle;
    }
    if (wake)
        _wake.notify_one();
}

void JournalWriter::retire()
{
    Item item;
    item.kind = Item::Kind::retire;
    _push(std::move(item));
}

void JournalWriter::adopt(platform::FileDescriptor fd, const QString& path)
{
    Item item;
    item.kind = Item::Kind::adopt;
    item.adopted = std::make_shared<platform::FileDescriptor>(std::move(fd));
    item.text = path;
    _push(std::move(item));
}

void JournalWriter::tell_when_quiet()
{
    {
        std::lock_guard lock(_mutex);
        _quiet_asked = true;
        _quiet_since = std::chrono::steady_clock::now();
    }
    _wake.notify_one();
}

void JournalWriter::flush()
{
    std::unique_lock lock(_mutex);
    const quint64 ticket = ++_flush_asked;
    _wake.notify_all();
    _done.wait(lock, [this, ticket] { return _flush_done >= ticket; });
}

QString JournalWriter::file() const
{
    std::lock_guard lock(_mutex);
    return _file_shown;
}

void JournalWriter::_run()
{
    using clock = std::chrono::steady_clock;
    std::unique_lock lock(_mutex);
    for (;;) {
        // Asleep until there is work, a flush is asked for, one is due or
        // the owner is to hear that the journal went quiet.
        _idle = true;
        auto ready = [this] { return _stop || _flush_asked > _flush_done || _has_work(); };
        const auto quiet_at = [this] {
            return std::min(std::max(_last_batch, _quiet_since) + _options.quiet_delay,
                            _quiet_since + _options.quiet_at_most);
        };
        auto deadline = clock::time_point::max();
        if (_unsynced)
            deadline = _last_sync + _options.sync_interval;
        if (_quiet_asked)
            deadline = std::min(deadline, quiet_at());
        if (deadline == clock::time_point::max())
            _wake.wait(lock, ready);
        else
            _wake.wait_until(lock, deadline, ready);
        _idle = false;
        if (_quiet_asked && !_stop && !_has_work() && clock::now() >= quiet_at()) {
            _quiet_asked = false;
            lock.unlock();
            if (_options.on_quiet)
                _options.on_quiet();
            lock.lock();
        }
        // What is typed meanwhile joins this batch.
        if (_has_work())
            _wake.wait_until(lock, _last_write + _options.write_delay,
                             [this] { return _stop || _flush_asked > _flush_done; });
        std::vector<Item> items = std::move(_queue);
        _queue.clear();
        std::map<quint32, Caret> carets = std::move(_carets);
        _carets.clear();
        const quint64 ticket = _flush_asked;
        const bool now = _stop || ticket > _flush_done;
        lock.unlock();

        const bool batch = !items.empty() || !carets.empty();
        _write_batch(items, carets);
        items.clear();
        _last_write = clock::now();
        if (batch)
            _last_batch = _last_write;
        if (_drain() && _unsynced && _fd && (now || _last_write >= _last_sync + _options.sync_interval)) {
            if (const int err = platform::sync_data(_fd.get()))
                _fail(err, _path);
            ++_syncs;
            _unsynced = false;
            _last_sync = clock::now();
        }
        if (_fd && !_failed && _file_bytes > _compact_above)
            _wants_compaction.store(true, std::memory_order_relaxed);

        lock.lock();
        _file_shown = _fd ? platform::decode_path(_path) : QString();
        _flush_done = ticket;
        _done.notify_all();
        if (_stop && !_has_work())
            break;
    }
}

void JournalWriter::_write_batch(std::vector<Item>& items, std::map<quint32, Caret>& carets)
{
    for (Item& item : items) {
        switch (item.kind) {
        case Item::Kind::snapshot: _write_snapshot(*item.snapshot); break;
        case Item::Kind::record: _append(item.record); break;
        case Item::Kind::edit:
            if (_append(encode_edit(item.note, item.at, item.removed, item.text)))
                _carets_read[item.note] = {item.at + item.text.size(), item.at + item.text.size()};
            break;
        case Item::Kind::retire: _retire(); break;
        case Item::Kind::adopt:
            _adopted.emplace_back(item.adopted, platform::encode_path(item.text));
            if (_fd && !_failed)
                _drop_adopted();
            break;
        }
    }
    for (const auto& [note, caret] : carets) {
        const auto read = _carets_read.find(note);
        if (read != _carets_read.end() && read->second == caret)
            continue;
        if (_append(encode_caret(note, caret.anchor, caret.position)))
            _carets_read[note] = caret;
    }
}

bool JournalWriter::_append(const EncodedRecord& record)
{
    if (!_fd || _failed)
        return false;
    if (const int err = write_record(_fd.get(), _buffer, record)) {
        _fail(err, _path);
        return false;
    }
    _file_bytes += record.size();
    _bytes_written += record.size();
    _unsynced = true;
    return _buffer.size() < BUFFER_LIMIT || _drain();
}

bool JournalWriter::_drain()
{
    if (_buffer.isEmpty())
        return !_failed;
    const QByteArray out = std::exchange(_buffer, {});
    if (!_fd || _failed)
        return false;
    if (const int err = platform::write_all(_fd.get(), out)) {
        _fail(err, _path);
        return false;
    }
    return true;
}

void JournalWriter::_write_snapshot(const JournalSnapshot& snapshot)
{
    const QString folder = _options.folder;
    if (const int err = platform::make_private_folder(folder)) {
        _fail(err, platform::encode_path(folder));
        return;
    }
    // A fresh journal gets a name no other window has; a compaction keeps it.
    QByteArray target = _path;
    if (target.isEmpty()) {
        target = platform::encode_path(
            new_journal_name(folder, int(::getpid()), journals_made.fetch_add(1, std::memory_order_relaxed)));
    }
    // What the old file still has to take goes there first, in case the new
    // one cannot be finished.
    _drain();
    const QByteArray temporary = target + ".tmp";
    platform::remove_path(temporary);
    platform::FileDescriptor fd = platform::create_new_file(temporary, 0600);
    int err = fd ? 0 : errno;
    qint64 bytes = 0;
    if (!err) {
        // Locked before it has its name, so that no start ever finds it unlocked.
        platform::try_lock(fd.get());
        QByteArray buffer;
        auto put = [&](const EncodedRecord& record) {
            if (err)
                return;
            err = write_record(fd.get(), buffer, record);
            bytes += record.size();
        };
        put({journal_header(), {}, {}});
        put(encode_begin(snapshot.path, snapshot.structure_dirty, snapshot.categories));
        for (const JournalNote& note : snapshot.notes)
            put(encode_snapshot_note(note));
        for (const auto& [index, note] : snapshot.closed)
            put(encode_closed(index, note));
        put(encode_end(snapshot.current));
        if (!err && !buffer.isEmpty())
            err = platform::write_all(fd.get(), buffer);
        if (!err)
            err = platform::sync_file(fd.get());
        if (!err)
            err = platform::durable_rename(temporary, target);
        if (err)
            platform::remove_path(temporary);
    }
    if (err) {
        // A compaction that cannot be written leaves the journal as it is,
        // and is tried again only once the file has grown as much again.
        if (_fd && !_failed) {
            _compact_above = _file_bytes * 2;
            return;
        }
        _fail(err, temporary);
        return;
    }
    _fd = std::move(fd);
    _path = target;
    _failed = false;
    _carets_read.clear();
    for (const JournalNote& note : snapshot.notes)
        _carets_read[note.id] = {note.anchor, note.position};
    _file_bytes = bytes;
    // Texts the snapshot names in the notebook's file count as written:
    // the journal is compacted for growing past the notebook, not past the
    // few bytes that name them.
    _snapshot_bytes = bytes;
    for (const JournalNote& note : snapshot.notes)
        if (note.base)
            _snapshot_bytes += 2 * note.base->key.length;
    _compact_above = 3 * _snapshot_bytes + _options.compact_slack;
    _bytes_written += bytes;
    _unsynced = false;
    ++_syncs;
    _last_sync = std::chrono::steady_clock::now();
    _drop_adopted();
}

void JournalWriter::_drop_adopted()
{
    for (auto& [fd, path] : _adopted) {
        platform::remove_path(path);
        fd->close();
    }
    _adopted.clear();
    if (!_path.isEmpty())
        platform::flush_folder(platform::folder_of(_path));
}

void JournalWriter::_retire()
{
    _buffer.clear();
    if (!_path.isEmpty())
        platform::remove_path(_path);
    _fd = {};
    _path.clear();
    _carets_read.clear();
    _drop_adopted();
    _failed = false;
    _unsynced = false;
    _wants_compaction.store(false, std::memory_order_relaxed);
}

void JournalWriter::_fail(int err, const QByteArray& path)
{
    _unsynced = false;
    if (_failed.exchange(true))
        return;
    _buffer.clear();
    if (_options.on_error)
        _options.on_error(system_error(err, platform::decode_path(path)));
}

}  // namespace voskel
