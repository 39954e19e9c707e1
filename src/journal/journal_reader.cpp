/*
 * Replays a journal into the notebook it describes. read_journal() checks the header, then takes
 * one record at a time, tests its length and checksum, and lets apply() decode the payload through
 * a Cursor and change the state. The first record that fails ends the replay. Snapshot notes that
 * only name a tab of the notebook file get their text through a callback; JournalFileTexts can
 * supply it, keeping the parsed file until another path is asked for or take() hands it on.
 */
#include "journal/journal_reader.h"

#include "core/notebook_format.h"
#include "core/text_key.h"
#include "journal/journal_format.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>

namespace voskel {

namespace {

// Room an edited text may take beyond twice its size before it is rebuilt: a note of 1 Mi units is
// rebuilt once its buffer holds more than 18 Mi. Without it, short notes would be rebuilt after
// very few edits.
constexpr qsizetype HELD_SLACK = qsizetype(16) << 20;

// Reads a payload front to back; any read past its end fails the record.
class Cursor {
public:
    // Only points into the bytes, so the payload must outlive the cursor.
    explicit Cursor(const QByteArray& bytes) : _data(bytes.constData()), _left(bytes.size()) {}

    bool ok() const { return _ok; }
    bool at_end() const { return _left == 0; }

    // _take() moves the pointer first, so the value lies just behind it. A failed read gives 0,
    // and so does each number read after it, which lets callers test ok() once after several
    // reads.
    quint8 u8() { return _take(1) ? quint8(_data[-1]) : 0; }
    quint32 u32() { return _take(4) ? qFromLittleEndian<quint32>(_data - 4) : 0; }
    qint64 i64() { return _take(8) ? qFromLittleEndian<qint64>(_data - 8) : 0; }
    // The size is tested before the string is allocated: a count of 5 with 8 bytes left needs 10
    // and fails. The product is computed in 64 bits, where twice a 32-bit count cannot overflow.
    QString text()
    {
        const qint64 units = u32();
        if (!_ok || units * 2 > _left) {
            _ok = false;
            return {};
        }
        QString out(qsizetype(units), Qt::Uninitialized);
        std::memcpy(out.data(), _data, size_t(units) * 2);
        _take(units * 2);
        return out;
    }
    // The text is taken even when the flag says there is none, because the encoder writes an empty
    // one; leaving it would shift every field after it.
    std::optional<QString> maybe()
    {
        const bool has = u8() != 0;
        QString s = text();
        if (!has)
            return std::nullopt;
        return s;
    }
    // The loop ends with the first failed read, so a huge count in a short payload does not run
    // on. The list may then end in a half-read entry, and ok() tells.
    CategoryRecords categories()
    {
        CategoryRecords out;
        const quint32 count = u32();
        for (quint32 i = 0; _ok && i < count; ++i) {
            CategoryRecord c;
            c.name = text();
            c.color = text();
            c.collapsed = u8() != 0;
            out.push_back(std::move(c));
        }
        return out;
    }

private:
    // Failure is lasting: after one read past the end, a shorter read that would fit fails too, so
    // fields cannot be taken from the wrong place.
    bool _take(qint64 n)
    {
        if (!_ok || n > _left) {
            _ok = false;
            return false;
        }
        _data += n;
        _left -= n;
        return true;
    }

    const char* _data;
    qint64 _left;
    bool _ok = true;
};

// Mirrors note_body() field for field; the two must change together.
void read_note_head(Cursor& in, JournalNoteHead& note)
{
    note.id = in.u32();
    note.name = in.text();
    note.category = in.maybe();
    note.dirty = in.u8() != 0;
    note.anchor = in.i64();
    note.position = in.i64();
}

// Applies one payload; false when it does not make sense (the record is
// then treated as damaged, and so is everything after it).
bool apply(RestoredJournal& state, const QByteArray& payload, const JournalBaseTexts& base_texts)
{
    Cursor in(payload);
    // A number without an enumerator converts all the same and ends in the default case.
    const auto type = JournalRecord(in.u8());
    if (type != JournalRecord::begin && !state.has_snapshot)
        return false;
    // Null for an id no open note has. An edit then fails the record, while caret, renamed,
    // filing, text and dirty read their fields and change no note.
    auto note_of = [&state](quint32 id) -> RestoredNote* {
        const int at = state.index_of(id);
        return at < 0 ? nullptr : state.notes[std::size_t(at)].get();
    };
    switch (type) {
    // Drops the notes of any snapshot before it, so a journal may hold several and the last one
    // counts. The path is set here, ahead of the based records that need it.
    case JournalRecord::begin:
        state.notes.clear();
        state.closed.clear();
        state.has_snapshot = true;
        state.path = in.maybe();
        state.structure_dirty = in.u8() != 0;
        state.categories = in.categories();
        state.current = NO_NOTE;
        break;
    case JournalRecord::note:
    case JournalRecord::added: {
        // A snapshot's note gets the largest index, which the limit below turns into the end of
        // the list. With three notes, an added one with index 1 lands second, and one with index 9
        // lands last.
        const quint32 index = type == JournalRecord::added ? in.u32() : NO_NOTE;
        auto note = std::make_unique<RestoredNote>();
        read_note_head(in, *note);
        note->text.reset(in.text());
        // A repeated id is refused because index_of() stops at the first match, so later records
        // could never reach the second note.
        if (!in.ok() || state.index_of(note->id) >= 0)
            return false;
        const std::size_t at = std::min<std::size_t>(index, state.notes.size());
        state.notes.insert(state.notes.begin() + qsizetype(at), std::move(note));
        break;
    }
    case JournalRecord::based: {
        auto note = std::make_unique<RestoredNote>();
        read_note_head(in, *note);
        const quint32 slot = in.u32();
        TextKey key;
        key.length = in.i64();
        for (unsigned char& byte : key.digest)
            byte = in.u8();
        // The slot is kept as an int, and a larger value would turn negative.
        if (!in.ok() || slot > quint32(INT_MAX) || state.index_of(note->id) >= 0)
            return false;
        note->base_slot = int(slot);
        std::optional<QString> text;
        // Without a path or a callback the text cannot be had. The note is kept all the same, so
        // that its name and category survive and later records still find its id.
        if (state.path && base_texts)
            text = base_texts(*state.path, int(slot), key);
        if (text)
            note->text.reset(std::move(*text));
        else
            note->unresolved = true;
        state.notes.push_back(std::move(note));
        break;
    }
    case JournalRecord::closed: {
        RestoredClosed closed;
        // Limited so that the conversion to int cannot turn negative.
        closed.index = int(std::min<quint32>(in.u32(), quint32(INT_MAX)));
        closed.note = std::make_unique<RestoredNote>();
        read_note_head(in, *closed.note);
        closed.note->text.reset(in.text());
        if (!in.ok())
            return false;
        // Appending keeps the oldest first, which the positions in reopened records rely on.
        // Closed notes are not looked up by id, so a repeated id is no obstacle here.
        state.closed.push_back(std::move(closed));
        break;
    }
    case JournalRecord::reopened: {
        const quint32 entry = in.u32();
        // Only takes the entry off the closed list; nothing is put back among the open notes here.
        // A position past the end changes nothing.
        if (entry < state.closed.size())
            state.closed.erase(state.closed.begin() + qsizetype(entry));
        break;
    }
    // The id is not matched against the notes, so a caller must expect a current note that
    // index_of() does not find.
    case JournalRecord::end:
    case JournalRecord::current: state.current = in.u32(); break;
    case JournalRecord::edit: {
        RestoredNote* note = note_of(in.u32());
        const qint64 at = in.i64();
        const qint64 removed = in.i64();
        const QString text = in.text();
        if (!in.ok() || !note || at < 0 || removed < 0)
            return false;
        // Changes to a text that could not be had apply to nothing.
        if (!note->unresolved) {
            // A place equal to the size is allowed: it appends.
            if (at > note->text.size())
                return false;
            // The removal stops at the text's end: at 8, removing 5 from 10 units replaces 8 to
            // 10. Comparing with what is left, rather than adding the two numbers first, keeps a
            // huge count from overflowing.
            note->text.replace(at, at + std::min(removed, note->text.size() - at), text);
        }
        // The caret goes after what was inserted, as an edit leaves it; a
        // caret record follows only when it went elsewhere.
        note->anchor = note->position = at + text.size();
        // A long journal of edits that take each other back would otherwise
        // keep everything ever typed: the text is held again, alone.
        if (note->text.held_units() > 2 * note->text.size() + HELD_SLACK)
            note->text.reset(QString(note->text.to_string()));
        break;
    }
    // Both offsets are read before the note is tested, since bytes left over would fail the record
    // even for an unknown note.
    case JournalRecord::caret: {
        RestoredNote* note = note_of(in.u32());
        const qint64 anchor = in.i64();
        const qint64 position = in.i64();
        if (note) {
            note->anchor = anchor;
            note->position = position;
        }
        break;
    }
    case JournalRecord::removed: {
        const int at = state.index_of(in.u32());
        if (at >= 0)
            state.notes.erase(state.notes.begin() + at);
        break;
    }
    case JournalRecord::moved: {
        const int from = state.index_of(in.u32());
        const quint32 to = in.u32();
        if (from >= 0) {
            // The note leaves the list before it is put back, so the new index counts places
            // without it: A moved to 2 in A, B, C gives B, C, A.
            std::unique_ptr<RestoredNote> taken = std::move(state.notes[std::size_t(from)]);
            state.notes.erase(state.notes.begin() + from);
            const std::size_t at = std::min<std::size_t>(to, state.notes.size());
            state.notes.insert(state.notes.begin() + qsizetype(at), std::move(taken));
        }
        break;
    }
    case JournalRecord::renamed: {
        RestoredNote* note = note_of(in.u32());
        QString name = in.text();
        if (note)
            note->name = std::move(name);
        break;
    }
    case JournalRecord::filing: {
        CategoryRecords categories = in.categories();
        const quint32 count = in.u32();
        // Ids that match no open note are read and passed over, and the loop ends at the first
        // failed read.
        for (quint32 i = 0; in.ok() && i < count; ++i) {
            RestoredNote* note = note_of(in.u32());
            std::optional<QString> category = in.maybe();
            if (note)
                note->category = std::move(category);
        }
        state.categories = std::move(categories);
        state.structure_dirty = true;
        break;
    }
    case JournalRecord::text: {
        RestoredNote* note = note_of(in.u32());
        QString text = in.text();
        if (note) {
            // A whole text needs nothing of what was there before, so a note whose file text was
            // lost is usable again and later edits apply to it.
            note->text.reset(std::move(text));
            note->unresolved = false;
        }
        break;
    }
    case JournalRecord::dirty: {
        RestoredNote* note = note_of(in.u32());
        const bool dirty = in.u8() != 0;
        if (note)
            note->dirty = dirty;
        break;
    }
    // An unknown kind ends the replay, as later records may build on what it changed.
    default: return false;
    }
    // Bytes left over count as damage too, so a field added to an encoder needs its read here.
    return in.ok() && in.at_end();
}

}  // namespace

// Closed notes do not count, even when they were closed with unsaved changes.
bool RestoredJournal::is_dirty() const
{
    return structure_dirty ||
        std::any_of(notes.begin(), notes.end(), [](const std::unique_ptr<RestoredNote>& n) { return n->dirty; });
}

// A linear search over the open notes only. Ids are unique among them because the note, added and
// based cases refuse a repeated one.
int RestoredJournal::index_of(quint32 id) const
{
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (notes[i]->id == id)
            return int(i);
    return -1;
}

RestoredJournal read_journal(QIODevice& in, const JournalBaseTexts& base_texts)
{
    RestoredJournal state;
    const QByteArray header = in.read(JOURNAL_HEADER_SIZE);
    // The outcome is still its initial value, foreign, when this returns.
    if (header.size() < JOURNAL_HEADER_SIZE || std::memcmp(header.constData(), JOURNAL_MAGIC, 8) != 0)
        return state;
    state.version = qFromLittleEndian<quint32>(header.constData() + 8);
    if (state.version != JOURNAL_VERSION) {
        state.outcome = RestoredJournal::Outcome::other_version;
        return state;
    }
    // Set ahead of the loop, so that each early return inside it reports damage; only a file
    // ending exactly between two records gets past it.
    state.outcome = RestoredJournal::Outcome::damaged;
    for (;;) {
        const QByteArray head = in.read(JOURNAL_RECORD_HEAD);
        // No bytes at the end of the file is the regular finish, while one to seven bytes are a
        // torn head.
        if (head.isEmpty() && in.atEnd())
            break;
        if (head.size() < JOURNAL_RECORD_HEAD)
            return state;
        const quint32 length = qFromLittleEndian<quint32>(head.constData());
        const quint32 crc = qFromLittleEndian<quint32>(head.constData() + 4);
        // A length beyond the file's end is a torn record: nothing that big
        // is asked of the allocator.
        const qint64 left = in.isSequential() ? in.bytesAvailable() : in.size() - in.pos();
        // Each payload has at least its type byte, so a length of zero cannot be a record.
        if (length == 0 || qint64(length) > left)
            return state;
        const QByteArray payload = in.read(length);
        if (payload.size() != qsizetype(length) || journal_crc(0, payload.constData(), payload.size()) != crc)
            return state;
        if (!apply(state, payload, base_texts))
            return state;
        // Counts applied records only; the one that ended the replay is not among them.
        ++state.records;
    }
    state.outcome = RestoredJournal::Outcome::whole;
    return state;
}

// One file as read, kept under its path. A failed read is kept as well, with `parsed` empty, so
// the same path is not tried again for every note that names it.
struct JournalFileTexts::File {
    QString path;
    std::optional<platform::FileStamp> stamp;
    bool steady = false;
    std::optional<ParsedNotebook> parsed;
    std::vector<std::optional<TextKey>> keys;

    // Keys are computed on first use, since each has to go through a whole text. The file must
    // have been parsed and the slot must be in range.
    const TextKey& key(std::size_t slot)
    {
        if (!keys[slot])
            keys[slot] = text_key(parsed->tabs[slot].content);
        return *keys[slot];
    }
};

// Defined here, where File is complete: the unique_ptr in the class needs that to destroy it.
JournalFileTexts::JournalFileTexts() = default;
JournalFileTexts::~JournalFileTexts() = default;

// Asking for a different path discards the file held before, along with references and tab
// pointers given out from it.
JournalFileTexts::File& JournalFileTexts::_file(const QString& path)
{
    if (!_read || _read->path != path) {
        _read = std::make_unique<File>();
        _read->path = path;
        const QByteArray native = platform::encode_path(path);
        _read->stamp = platform::file_stamp(native);
        QString error;
        _read->parsed = read_notebook_file(path, &error);
        // The stamps before and after are compared so that a file written during the read can be
        // told from a quiet one. Two missing stamps compare equal too, so steady alone does not
        // mean that the file exists.
        _read->steady = platform::file_stamp(native) == _read->stamp;
        if (_read->parsed)
            _read->keys.resize(_read->parsed->tabs.size());
    }
    return *_read;
}

std::optional<JournalFileTexts::Read> JournalFileTexts::take(const QString& path)
{
    // Does not read anything itself: the path must be the one last asked for, and its parse must
    // have succeeded.
    if (!_read || _read->path != path || !_read->parsed)
        return std::nullopt;
    Read out;
    out.stamp = _read->stamp;
    out.steady = _read->steady;
    // Keys not computed yet are made now, before the tabs they are computed from are moved out.
    for (std::size_t slot = 0; slot < _read->keys.size(); ++slot)
        out.keys.push_back(_read->key(slot));
    out.parsed = std::move(*_read->parsed);
    // The held file has been emptied, so it is forgotten; a later question about the same path
    // reads it anew.
    _read.reset();
    return out;
}

std::optional<QString> JournalFileTexts::text(const QString& path, int slot, const TextKey& key)
{
    File& file = _file(path);
    if (!file.parsed || slot < 0 || std::size_t(slot) >= file.parsed->tabs.size())
        return std::nullopt;
    const QString& content = file.parsed->tabs[std::size_t(slot)].content;
    // The length is compared first because it is cheap: a text of another size is turned down
    // without computing its key.
    if (content.size() != key.length || file.key(std::size_t(slot)) != key)
        return std::nullopt;
    return content;
}

// Gives the first tab when several share the name. No key is compared, so the content may differ
// from what the journal was based on. The pointer lasts until take() or a question about another
// path.
const TabRecord* JournalFileTexts::tab_named(const QString& path, const QString& name)
{
    const std::optional<ParsedNotebook>& file = _file(path).parsed;
    if (!file)
        return nullptr;
    const auto tab =
        std::find_if(file->tabs.begin(), file->tabs.end(), [&name](const TabRecord& t) { return t.name == name; });
    return tab == file->tabs.end() ? nullptr : &*tab;
}

// Nothing for a negative slot or one past the last tab; the pointer lasts as long as that of
// tab_named().
const TabRecord* JournalFileTexts::tab_at(const QString& path, int slot)
{
    const std::optional<ParsedNotebook>& file = _file(path).parsed;
    if (!file || slot < 0 || std::size_t(slot) >= file->tabs.size())
        return nullptr;
    return &file->tabs[std::size_t(slot)];
}

// The function holds a plain pointer to this object and must not be called after it is gone.
JournalBaseTexts JournalFileTexts::as_base_texts()
{
    return [this](const QString& path, int slot, const TextKey& key) { return text(path, slot, key); };
}

}  // namespace voskel
