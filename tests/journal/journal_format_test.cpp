// The journal as written by a notebook's recorder and read back: what a
// crash would bring back, whole, torn, damaged, of another version and
// after compaction.

#include "core/text_key.h"
#include "journal/journal_fixture.h"
#include "journal/journal_format.h"
#include "support/qstring_print.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace voskel {
namespace {

using testing::describe;
using testing::JournalFixture;
using testing::read_bytes;

// Where each record of a journal starts, the end of the file last.
std::vector<qsizetype> record_starts(const QByteArray& bytes)
{
    std::vector<qsizetype> out;
    qsizetype at = JOURNAL_HEADER_SIZE;
    while (at + JOURNAL_RECORD_HEAD <= bytes.size()) {
        out.push_back(at);
        at += JOURNAL_RECORD_HEAD + qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at));
    }
    out.push_back(bytes.size());
    return out;
}

// A session of work on a notebook of three notes: typing, corrections,
// an undo, a selection, notes added, renamed, moved, filed and removed, the
// current note changed, and texts outside the Basic Multilingual Plane and
// a lone surrogate.
class Worked : public JournalFixture {
public:
    Worked()
    {
        book.categories().on_structure_changed = [this] { book.mark_structural(); };
        book.set_path(QStringLiteral("/notes/work.vsk"));
        add(QStringLiteral("One"), QStringLiteral("h\u00e9llo \U0001D11E world"));
        add(QStringLiteral("Two"), QStringLiteral("second\nline"));
        add(QStringLiteral("Gone"), QStringLiteral("to be removed"));
        book.set_save_point();
    }

    void work()
    {
        EditSession& one = book.note(0).session();
        one.set_caret(5, 5);
        for (const QChar c : QStringLiteral(" there"))
            one.edit(one.position(), one.position(), QString(c), EditSession::Run::typing);
        one.edit(one.position() - 1, one.position(), QString(), EditSession::Run::deleting);
        one.edit(one.position() - 1, one.position(), QString(), EditSession::Run::deleting);
        one.insert_text(QStringLiteral("\U0001F600") + QChar(0xD800));
        EditSession& two = book.note(1).session();
        two.set_caret(0, 0);
        two.insert_text(QStringLiteral("first "));
        two.insert_text(QStringLiteral("oops"));
        two.undo();
        two.set_caret(2, 7);
        Note& added = add(QStringLiteral("Added"), QStringLiteral("new note"), 1);
        book.mark_structural();
        book.note(2).rename(QStringLiteral("Deux"));
        book.move_note(added, 0);
        book.categories().add_category(QStringLiteral("Work"), QStringLiteral("blue"));
        book.categories().set_category(&added, QStringLiteral("Work"), book.filed());
        book.remove_note(book.note(3));
        recorder->set_current(&added);
        current = &added;
    }

    const Note* current = nullptr;
};

TEST(JournalFormat, WorkOnANotebookComesBackAsItWas)
{
    Worked w;
    w.work();
    const RestoredJournal back = read_bytes(w.bytes());
    EXPECT_EQ(back.outcome, RestoredJournal::Outcome::whole);
    EXPECT_TRUE(back.is_dirty());
    EXPECT_EQ(describe(back), describe(w.book, w.current));
}

TEST(JournalFormat, ATornLastRecordGivesEverythingBeforeIt)
{
    Worked w;
    w.work();
    const QByteArray bytes = w.bytes();
    const std::vector<qsizetype> starts = record_starts(bytes);
    ASSERT_EQ(starts.back(), bytes.size());
    const qsizetype last = starts[starts.size() - 2];
    const QString before = describe(read_bytes(bytes.left(last)));
    ASSERT_NE(before, describe(read_bytes(bytes))) << "the last record changes nothing";
    for (qsizetype cut = last + 1; cut < bytes.size(); ++cut) {
        const RestoredJournal back = read_bytes(bytes.left(cut));
        EXPECT_EQ(back.outcome, RestoredJournal::Outcome::damaged) << "cut at " << cut;
        EXPECT_EQ(describe(back), before) << "cut at " << cut;
    }
}

TEST(JournalFormat, ABadChecksumInTheMiddleStopsThere)
{
    Worked w;
    w.work();
    QByteArray bytes = w.bytes();
    const std::vector<qsizetype> starts = record_starts(bytes);
    const std::size_t middle = (starts.size() - 1) / 2;
    ASSERT_GT(middle, 4u);
    const QString before = describe(read_bytes(bytes.left(starts[middle])));
    // The record's last byte: its payload, not its length.
    bytes[starts[middle + 1] - 1] = char(bytes[starts[middle + 1] - 1] ^ 0x40);
    const RestoredJournal back = read_bytes(bytes);
    EXPECT_EQ(back.outcome, RestoredJournal::Outcome::damaged);
    EXPECT_EQ(back.records, qint64(middle));
    EXPECT_EQ(describe(back), before);
}

TEST(JournalFormat, OtherVersionsAndOtherFilesAreNotRead)
{
    Worked w;
    w.work();
    QByteArray newer = w.bytes();
    qToLittleEndian(JOURNAL_VERSION + 1, newer.data() + 8);
    const RestoredJournal back = read_bytes(newer);
    EXPECT_EQ(back.outcome, RestoredJournal::Outcome::other_version);
    EXPECT_EQ(back.version, JOURNAL_VERSION + 1);
    EXPECT_FALSE(back.has_snapshot);
    EXPECT_TRUE(back.notes.empty());

    for (const QByteArray& other : {QByteArray(), QByteArray("VSKJOUR"), QByteArray("{\"tabs\": []}")})
        EXPECT_EQ(read_bytes(other).outcome, RestoredJournal::Outcome::foreign) << other.constData();
    // The header alone: whole, but nothing to bring back.
    const RestoredJournal empty = read_bytes(journal_header());
    EXPECT_EQ(empty.outcome, RestoredJournal::Outcome::whole);
    EXPECT_FALSE(empty.has_snapshot);
}

TEST(JournalFormat, CompactionKeepsTheStateAndBoundsTheFile)
{
    JournalFixture f(0);
    f.add(QStringLiteral("Long"), QString(2000, u'x'));
    f.add(QStringLiteral("Short"), QStringLiteral("y"));
    f.book.set_save_point();
    EditSession& text = f.book.note(0).session();
    qint64 written_before = 0;
    for (int round = 0; round < 40; ++round) {
        // Edits far apart, so that none joins the one before.
        for (int i = 0; i < 25; ++i) {
            const qsizetype at = (i % 2) ? 0 : text.buffer().size();
            text.replace_range(at, at, QStringLiteral("%1.%2 ").arg(round).arg(i));
        }
        written_before = f.recorder->writer().bytes_written();
        f.recorder->writer().flush();
    }
    const QByteArray bytes = f.bytes();
    // Three times the snapshot (the texts and a little more) and what
    // came after the last compaction was asked for.
    const qint64 snapshot = 2 * (text.buffer().size() + 1) + 1024;
    EXPECT_LT(bytes.size(), 3 * snapshot + 2 * (f.recorder->writer().bytes_written() - written_before));
    EXPECT_GT(f.recorder->writer().bytes_written(), 4 * bytes.size());
    EXPECT_EQ(f.files(), QStringList {QFileInfo(f.recorder->writer().file()).fileName()});
    EXPECT_EQ(describe(read_bytes(bytes)), describe(f.book, nullptr));
}

TEST(JournalRecorder, JournalsOnlyWhileThereIsUnsavedWork)
{
    JournalFixture f;
    f.add(QStringLiteral("Note1"));
    f.book.set_save_point();
    // A notebook read in and left alone writes nothing.
    f.book.clear_notes();
    f.add(QStringLiteral("Read"), QStringLiteral("from a file"));
    f.book.set_save_point();
    f.recorder->writer().flush();
    EXPECT_EQ(f.recorder->writer().bytes_written(), 0);
    EXPECT_TRUE(f.files().isEmpty());

    EditSession& text = f.book.note(0).session();
    text.insert_text(QStringLiteral("typed"));
    f.recorder->writer().flush();
    EXPECT_EQ(f.files().size(), 1);
    EXPECT_EQ(read_bytes(f.bytes()).notes.at(0)->text.to_string(), QStringLiteral("from a filetyped"));

    // Saved: the journal goes; the next change starts a fresh one.
    f.book.set_save_point();
    f.recorder->writer().flush();
    EXPECT_TRUE(f.files().isEmpty());
    text.insert_text(QStringLiteral("!"));
    EXPECT_EQ(read_bytes(f.bytes()).notes.at(0)->text.to_string(), QStringLiteral("from a filetyped!"));

    // Dropped on purpose: gone, and back with the next change.
    f.recorder->retire();
    f.recorder->writer().flush();
    EXPECT_TRUE(f.files().isEmpty());
    text.insert_text(QStringLiteral("?"));
    EXPECT_EQ(read_bytes(f.bytes()).notes.at(0)->text.to_string(), QStringLiteral("from a filetyped!?"));
}

// The first key after a save names the texts the file holds instead of
// copying them, and the journal brings them back from the file while it
// still holds them; settle() writes them whole.
TEST(JournalRecorder, TextsAsTheFileHasThemAreNamedUntilSettled)
{
    JournalFixture f;
    f.recorder->name_texts_from = 16;
    const QString big = QStringLiteral("a text long enough to be named\nin the file");
    const QString small = QStringLiteral("short");
    f.book.set_path(QStringLiteral("/notes/named.vsk"));
    f.add(QStringLiteral("Big"), big);
    const QString other = QStringLiteral("another text long enough to be named");
    f.add(QStringLiteral("Small"), small);
    f.add(QStringLiteral("Other"), other);
    f.book.set_save_point();
    f.book.set_base_to_notes({text_key(big), text_key(small), text_key(other)});
    // The file as the reader of a journal finds it.
    QStringList file {big, small, other};
    const JournalBaseTexts from_file = [&file](const QString& path, int slot, const TextKey& key) {
        EXPECT_EQ(path, QStringLiteral("/notes/named.vsk"));
        const QString text = file.value(slot);
        return text_key(text) == key ? std::optional<QString>(text) : std::nullopt;
    };
    auto read = [&f](const JournalBaseTexts& base_texts) {
        QBuffer buffer;
        buffer.setData(f.bytes());
        buffer.open(QIODevice::ReadOnly);
        return read_journal(buffer, base_texts);
    };
    auto utf16 = [](const QString& s) { return QByteArray(reinterpret_cast<const char*>(s.utf16()), 2 * s.size()); };

    EditSession& text = f.book.note(0).session();
    text.set_caret(2, 2);
    text.insert_text(QStringLiteral("first "));
    f.book.note(1).session().insert_text(QStringLiteral("!"));
    text.insert_text(QStringLiteral("and next "));
    const QString expected = describe(f.book, nullptr);
    EXPECT_FALSE(f.bytes().contains(utf16(big.left(16))));
    EXPECT_TRUE(f.bytes().contains(utf16(small)));
    EXPECT_EQ(describe(read(from_file)), expected);

    // The file rewritten before a restart: the named text is lost, and said to be.
    file[0] = QStringLiteral("rewritten elsewhere");
    RestoredJournal lost = read(from_file);
    ASSERT_EQ(lost.notes.size(), 3u);
    EXPECT_TRUE(lost.notes[0]->unresolved);
    EXPECT_FALSE(lost.notes[1]->unresolved);
    EXPECT_EQ(lost.notes[1]->text.to_string(), QStringLiteral("short!"));

    // Settled, the journal no longer needs the file for the text with
    // unsaved changes; the untouched one stays named until it has some.
    f.recorder->settle();
    text.insert_text(QStringLiteral("then "));
    EXPECT_FALSE(f.bytes().contains(utf16(other)));
    const RestoredJournal settled = read({});
    EXPECT_FALSE(settled.notes[0]->unresolved);
    EXPECT_TRUE(settled.notes[2]->unresolved);
    f.book.note(2).session().insert_text(QStringLiteral("."));
    f.recorder->settle();
    EXPECT_EQ(describe(read({})), describe(f.book, nullptr));
}

}  // namespace
}  // namespace voskel
