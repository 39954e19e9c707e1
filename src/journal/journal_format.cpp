/*
 * Turns each change to a notebook into the bytes of one journal record. An encoder fills a Payload
 * with the type and the fields in the order the reader takes them back, and finish() then writes
 * length and checksum into the space kept at the front. A last text may stay outside the head, as
 * a string or a shared buffer, yet it counts in both length and checksum, so head and tail must
 * reach the disk back to back. Field order and width are the format: a change here needs the same
 * change in the reader.
 */
#include "journal/journal_format.h"

#include <QtEndian>

#include <zlib.h>

#include <cstring>

namespace voskel {

// Texts are copied from memory unit by unit without conversion, unlike the numbers, so on a
// big-endian machine the two would disagree.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "journal texts are written as the units are held");

namespace {

// A payload being built: numbers little-endian, texts as count and units.
class Payload {
public:
    // Leaves the eight bytes of the record head open and starts the payload after them; finish()
    // fills the gap once length and checksum are known.
    explicit Payload(JournalRecord type)
    {
        _bytes.reserve(64);
        _bytes.resize(JOURNAL_RECORD_HEAD);
        u8(quint8(type));
    }
    Payload& u8(quint8 v)
    {
        _bytes.append(char(v));
        return *this;
    }
    Payload& u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        _bytes.append(b, 4);
        return *this;
    }
    Payload& i64(qint64 v)
    {
        char b[8];
        qToLittleEndian(v, b);
        _bytes.append(b, 8);
        return *this;
    }
    // The count is in UTF-16 units, not bytes: "ab" becomes the number 2 and four bytes, eight
    // bytes in all.
    Payload& text(const QString& s)
    {
        u32(quint32(s.size()));
        _bytes.append(reinterpret_cast<const char*>(s.utf16()), 2 * s.size());
        return *this;
    }
    // An absent text is still written, as flag 0 and a count of 0, so the reader can take both
    // parts without branching. An empty text that is present has flag 1 and stays distinct.
    Payload& maybe(const std::optional<QString>& s)
    {
        u8(s ? 1 : 0);
        return text(s ? *s : QString());
    }
    // The record without a text at its end.
    EncodedRecord finish() { return finish(EncodedRecord {}, false); }
    // The record, with the text's count here and its units after the head.
    EncodedRecord finish(const QString& tail) { return finish(EncodedRecord {{}, tail, {}}, true); }
    // The tail's count has to be appended before the length is taken, as it belongs to the
    // payload. An edit inserting "ab" has 1 + 4 + 8 + 8 + 4 = 25 payload bytes in the head and 4
    // in the tail, so its length is 29. The checksum runs over the head's part and continues
    // through the tail's pieces, which equals one pass over the whole payload.
    EncodedRecord finish(EncodedRecord record, bool with_tail)
    {
        if (with_tail)
            u32(quint32(record.tail_units()));
        const qint64 length = _bytes.size() - JOURNAL_RECORD_HEAD + 2 * record.tail_units();
        quint32 crc = journal_crc(0, _bytes.constData() + JOURNAL_RECORD_HEAD, _bytes.size() - JOURNAL_RECORD_HEAD);
        record.tail_parts([&crc](const char* data, qint64 size) { crc = journal_crc(crc, data, size); });
        qToLittleEndian(quint32(length), _bytes.data());
        qToLittleEndian(crc, _bytes.data() + 4);
        // The bytes are moved out, so a Payload is good for one finish().
        record.head = std::move(_bytes);
        return record;
    }

private:
    QByteArray _bytes;
};

// The fields that note, based, added and closed records share, in the order read_note_head()
// expects them. The caller appends what differs: a text or a key.
Payload& note_body(Payload& p, const JournalNote& note)
{
    return p.u32(note.id)
        .text(note.name)
        .maybe(note.category)
        .u8(note.dirty ? 1 : 0)
        .i64(note.anchor)
        .i64(note.position);
}

}  // namespace

// zlib takes the size as a uInt, so longer data goes in steps of at most 1 GiB: 2.5 GiB takes
// three calls. With size 0 the given checksum comes back unchanged.
quint32 journal_crc(quint32 crc, const void* data, qint64 size)
{
    auto* bytes = static_cast<const Bytef*>(data);
    uLong value = crc;
    while (size > 0) {
        const auto part = static_cast<uInt>(std::min<qint64>(size, qint64(1) << 30));
        value = crc32(value, bytes, part);
        bytes += part;
        size -= part;
    }
    return quint32(value);
}

QByteArray journal_header()
{
    QByteArray out(JOURNAL_HEADER_SIZE, '\0');
    std::memcpy(out.data(), JOURNAL_MAGIC, 8);
    qToLittleEndian(JOURNAL_VERSION, out.data() + 8);
    return out;
}

// Has to be the first record of a journal, since the reader refuses other kinds until it has seen
// one.
EncodedRecord encode_begin(const std::optional<QString>& path, bool structure_dirty, const CategoryRecords& categories)
{
    Payload p(JournalRecord::begin);
    p.maybe(path).u8(structure_dirty ? 1 : 0).u32(quint32(categories.size()));
    for (const CategoryRecord& c : categories)
        p.text(c.name).text(c.color).u8(c.collapsed ? 1 : 0);
    return p.finish();
}

// A buffer, when set, wins over the plain text.
EncodedRecord encode_note(const JournalNote& note)
{
    Payload p(JournalRecord::note);
    if (note.buffer)
        return note_body(p, note).finish(EncodedRecord {{}, {}, note.buffer}, true);
    return note_body(p, note).finish(note.text);
}

// A base wins over both buffer and text, and then neither is written. The digest goes out without
// a count, so its size in TextKey is part of the format.
EncodedRecord encode_snapshot_note(const JournalNote& note)
{
    if (!note.base)
        return encode_note(note);
    Payload p(JournalRecord::based);
    note_body(p, note).u32(quint32(note.base->slot)).i64(note.base->key.length);
    for (unsigned char byte : note.base->key.digest)
        p.u8(byte);
    return p.finish();
}

EncodedRecord encode_end(quint32 current)
{
    return Payload(JournalRecord::end).u32(current).finish();
}

EncodedRecord encode_edit(quint32 note, qint64 at, qint64 removed, const QString& text)
{
    return Payload(JournalRecord::edit).u32(note).i64(at).i64(removed).finish(text);
}

EncodedRecord encode_caret(quint32 note, qint64 anchor, qint64 position)
{
    return Payload(JournalRecord::caret).u32(note).i64(anchor).i64(position).finish();
}

// The index stands before the note's fields; the reader takes it first and limits it to the end of
// the list.
EncodedRecord encode_added(int index, const JournalNote& note)
{
    Payload p(JournalRecord::added);
    p.u32(quint32(index));
    if (note.buffer)
        return note_body(p, note).finish(EncodedRecord {{}, {}, note.buffer}, true);
    return note_body(p, note).finish(note.text);
}

EncodedRecord encode_removed(quint32 note)
{
    return Payload(JournalRecord::removed).u32(note).finish();
}

EncodedRecord encode_moved(quint32 note, int to)
{
    return Payload(JournalRecord::moved).u32(note).u32(quint32(to)).finish();
}

EncodedRecord encode_renamed(quint32 note, const QString& name)
{
    return Payload(JournalRecord::renamed).u32(note).text(name).finish();
}

// Carries the whole category list, which replaces the old one on reading; a note missing from the
// filing keeps the category it had.
EncodedRecord encode_filing(const CategoryRecords& categories, const JournalFiling& filing)
{
    Payload p(JournalRecord::filing);
    p.u32(quint32(categories.size()));
    for (const CategoryRecord& c : categories)
        p.text(c.name).text(c.color).u8(c.collapsed ? 1 : 0);
    p.u32(quint32(filing.size()));
    for (const auto& [id, category] : filing)
        p.u32(id).maybe(category);
    return p.finish();
}

EncodedRecord encode_current(quint32 note)
{
    return Payload(JournalRecord::current).u32(note).finish();
}

// The record shares ownership of the buffer, so the pieces stay alive until the record itself is
// gone.
EncodedRecord encode_text(quint32 note, std::shared_ptr<const TextBuffer> text)
{
    return Payload(JournalRecord::text).u32(note).finish(EncodedRecord {{}, {}, std::move(text)}, true);
}

EncodedRecord encode_dirty(quint32 note, bool dirty)
{
    return Payload(JournalRecord::dirty).u32(note).u8(dirty ? 1 : 0).finish();
}

EncodedRecord encode_closed(int index, const JournalNote& note)
{
    Payload p(JournalRecord::closed);
    p.u32(quint32(index));
    if (note.buffer)
        return note_body(p, note).finish(EncodedRecord {{}, {}, note.buffer}, true);
    return note_body(p, note).finish(note.text);
}

// The entry is a position at this point of the journal: once entry 0 has left, the former entry 1
// is entry 0.
EncodedRecord encode_reopened(int entry)
{
    return Payload(JournalRecord::reopened).u32(quint32(entry)).finish();
}

}  // namespace voskel
