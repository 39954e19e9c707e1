// Reading any bytes as a journal of unsaved work: never crashes, asks for no
// more memory than the bytes could hold, and what it brings back (texts
// named in the notebook's file included), written as a fresh journal, reads
// back the same.

#include "fuzz_check.h"
#include "journal/journal_format.h"
#include "journal/journal_reader.h"

#include <QBuffer>

using namespace voskel;

namespace {

// A notebook file that holds a text at every odd tab and none the snapshot
// names at the even ones.
std::optional<QString> file_text(const QString& /*path*/, int slot, const TextKey& /*key*/)
{
    if (slot % 2 == 0)
        return std::nullopt;
    return QStringLiteral("text of tab %1\n").arg(slot);
}

RestoredJournal read(const QByteArray& bytes)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    return read_journal(in, file_text);
}

void append(QByteArray& out, const EncodedRecord& record)
{
    out += record.head;
    record.tail_parts([&out](const char* data, qint64 size) { out.append(data, size); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const RestoredJournal journal = read(bytes);
    if (journal.outcome == RestoredJournal::Outcome::other_version ||
        journal.outcome == RestoredJournal::Outcome::foreign) {
        FUZZ_CHECK(journal.notes.empty());
        return 0;
    }
    if (!journal.has_snapshot)
        return 0;

    QByteArray again = journal_header();
    append(again, encode_begin(journal.path, journal.structure_dirty, journal.categories));
    // Every other note written from its buffer's pieces, the rest from its string.
    for (std::size_t i = 0; i < journal.notes.size(); ++i) {
        const RestoredNote& note = *journal.notes[i];
        // A text the file no longer holds reads back as none at all.
        FUZZ_CHECK(!note.unresolved || note.text.empty());
        JournalNote n {note, {}, {}, {}};
        if (i % 2)
            n.buffer = std::shared_ptr<const TextBuffer>(&note.text, [](const TextBuffer*) {});
        else
            n.text = note.text.to_string();
        append(again, encode_note(n));
    }
    for (const RestoredClosed& closed : journal.closed)
        append(again, encode_closed(closed.index, JournalNote {*closed.note, closed.note->text.to_string(), {}, {}}));
    append(again, encode_end(journal.current));
    const RestoredJournal back = read(again);
    FUZZ_CHECK(back.outcome == RestoredJournal::Outcome::whole);
    FUZZ_CHECK(back.path == journal.path);
    FUZZ_CHECK(back.structure_dirty == journal.structure_dirty);
    FUZZ_CHECK(back.categories == journal.categories);
    FUZZ_CHECK(back.current == journal.current);
    FUZZ_CHECK(back.notes.size() == journal.notes.size());
    for (std::size_t i = 0; i < back.notes.size(); ++i) {
        const RestoredNote& a = *journal.notes[i];
        const RestoredNote& b = *back.notes[i];
        FUZZ_CHECK(a.id == b.id && a.name == b.name && a.category == b.category && a.dirty == b.dirty);
        FUZZ_CHECK(a.anchor == b.anchor && a.position == b.position);
        FUZZ_CHECK(a.text.to_string() == b.text.to_string());
    }
    FUZZ_CHECK(back.closed.size() == journal.closed.size());
    for (std::size_t i = 0; i < back.closed.size(); ++i) {
        FUZZ_CHECK(back.closed[i].index == journal.closed[i].index);
        FUZZ_CHECK(back.closed[i].note->name == journal.closed[i].note->name);
        FUZZ_CHECK(back.closed[i].note->text.to_string() == journal.closed[i].note->text.to_string());
    }
    return 0;
}
