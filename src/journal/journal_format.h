#pragma once
// The journal of unsaved work, byte for byte: a header (magic and format
// version) and then records, each its payload's length and CRC-32 before the
// payload, which starts with the record's type. Numbers are little-endian;
// texts are their UTF-16 units (count, then the units), so that any text a
// note can hold, lone surrogates included, comes back unchanged.

#include "core/records.h"
#include "core/text_key.h"
#include "editor/text_buffer.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace voskel {

inline constexpr char JOURNAL_MAGIC[] = "VSKJOURN";
inline constexpr quint32 JOURNAL_VERSION = 1;
// Magic, version, four bytes kept zero.
inline constexpr int JOURNAL_HEADER_SIZE = 16;
// Length and checksum before each payload.
inline constexpr int JOURNAL_RECORD_HEAD = 8;
inline constexpr quint32 NO_NOTE = 0xffffffffu;

// A snapshot is `begin`, one `note` per note in order, one `closed` per
// closed note (oldest first), and `end`; everything after it changes what it
// holds. Adding a kind is adding a number here, its
// encoder and its case in the reader.
enum class JournalRecord : quint8 {
    begin = 1,      // path, structure changed, categories
    note = 2,       // one note of the snapshot
    end = 3,        // the current note; the snapshot is whole
    edit = 4,       // note, at, units removed, text inserted
    caret = 5,      // note, anchor, position
    added = 6,      // index and a whole note
    removed = 7,    // note
    moved = 8,      // note, new index
    renamed = 9,    // note, name
    filing = 10,    // categories and every note's category; the structure changed
    current = 11,   // note
    text = 12,      // note, its whole new text
    dirty = 13,     // note, whether it has unsaved changes
    closed = 14,    // the place it had and a whole note: the newest closed note
    reopened = 15,  // a closed note (from the oldest, 0) leaves the closed ones
    based = 16,     // one note of the snapshot whose text is the notebook file's tab, by its key
};

// What the journal keeps of a note besides its text.
struct JournalNoteHead {
    quint32 id = 0;
    QString name;
    std::optional<QString> category;
    bool dirty = false;
    qint64 anchor = 0;
    qint64 position = 0;
};

// A note's text as the notebook's file holds it: the tab at `slot` of the
// file as read or saved last, known by its key. A snapshot names such a text
// instead of copying it, which would cost as much as writing the file again.
struct JournalBase {
    int slot = 0;
    TextKey key;
};

// One note as a snapshot or an addition writes it.
struct JournalNote : JournalNoteHead {
    QString text;
    // The text as a copy of the note's buffer instead, when given: it shares
    // the pieces the text is held in, so that taking it copies no text even
    // when the text has been edited.
    std::shared_ptr<const TextBuffer> buffer;
    // In a snapshot: the text is the file's, and only this is written.
    std::optional<JournalBase> base;
};

// One record ready for the disk: its head (length, checksum and the payload
// up to its last text) and that text, written after it as it is (from the
// string or from the buffer's pieces), so that a long text is never copied
// into a record first.
struct EncodedRecord {
    QByteArray head;
    QString tail;
    std::shared_ptr<const TextBuffer> tail_buffer;

    qint64 tail_units() const { return tail_buffer ? tail_buffer->size() : tail.size(); }
    qint64 size() const { return head.size() + 2 * tail_units(); }
    // Calls `part` with the tail's bytes, one piece after another.
    template <typename Part>
    void tail_parts(const Part& part) const
    {
        if (!tail_buffer) {
            part(reinterpret_cast<const char*>(tail.utf16()), 2 * qint64(tail.size()));
            return;
        }
        tail_buffer->visit(0, tail_buffer->size(), [&part](QStringView piece) {
            part(reinterpret_cast<const char*>(piece.utf16()), 2 * qint64(piece.size()));
            return true;
        });
    }
};

QByteArray journal_header();

EncodedRecord encode_begin(const std::optional<QString>& path, bool structure_dirty, const CategoryRecords& categories);
EncodedRecord encode_note(const JournalNote& note);
EncodedRecord encode_end(quint32 current);
EncodedRecord encode_edit(quint32 note, qint64 at, qint64 removed, const QString& text);
EncodedRecord encode_caret(quint32 note, qint64 anchor, qint64 position);
EncodedRecord encode_added(int index, const JournalNote& note);
EncodedRecord encode_removed(quint32 note);
EncodedRecord encode_moved(quint32 note, int to);
EncodedRecord encode_renamed(quint32 note, const QString& name);
// Each note's category by id.
using JournalFiling = std::vector<std::pair<quint32, std::optional<QString>>>;
EncodedRecord encode_filing(const CategoryRecords& categories, const JournalFiling& filing);
EncodedRecord encode_current(quint32 note);
// A note's whole new text, from a copy of its buffer, written from its pieces.
EncodedRecord encode_text(quint32 note, std::shared_ptr<const TextBuffer> text);
// A snapshot's note as `based` when it names the file's text, else `note`.
EncodedRecord encode_snapshot_note(const JournalNote& note);
EncodedRecord encode_dirty(quint32 note, bool dirty);
EncodedRecord encode_closed(int index, const JournalNote& note);
EncodedRecord encode_reopened(int entry);

// CRC-32 (zlib's) of `size` bytes, continuing `crc`.
quint32 journal_crc(quint32 crc, const void* data, qint64 size);

}  // namespace voskel
