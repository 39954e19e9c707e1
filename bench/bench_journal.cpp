// The journal of unsaved work: what it writes per typed character, and how
// long a start takes to read back a big notebook with many journaled edits.

#include "core/text_key.h"
#include "journal/journal_reader.h"
#include "journal/journal_recorder.h"
#include "journal/journal_writer.h"
#include "notebook/notebook.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <random>
#include <thread>

using namespace voskel;

namespace {

JournalWriter::Options options_in(const QTemporaryDir& dir)
{
    JournalWriter::Options options;
    options.folder = dir.filePath(QStringLiteral("voskel"));
    // Batches as the test gives them, not as time does.
    options.write_delay = std::chrono::hours(1);
    options.sync_interval = std::chrono::hours(1);
    return options;
}

// The writer as the program runs it: a batch a tenth of a second, a flush
// a second.
JournalWriter::Options options_as_typed(const QTemporaryDir& dir)
{
    JournalWriter::Options options = options_in(dir);
    options.write_delay = std::chrono::milliseconds(100);
    options.sync_interval = std::chrono::milliseconds(1000);
    return options;
}

// Keys typed into a 1 MB note, a batch written after every `keys_per_batch`
// keys (a typist at 5 keys a second gives a batch of 5 a second; a key now
// and then, a batch of 1).
void BM_JournalBytesPerTypedCharacter(benchmark::State& state)
{
    const int keys_per_batch = int(state.range(0));
    QTemporaryDir dir;
    Notebook book;
    book.insert_note(std::nullopt, std::make_unique<Note>(QStringLiteral("Note1"), QString(1000000, u'x')));
    book.set_save_point();
    JournalRecorder recorder(book, options_in(dir));
    EditSession& text = book.note(0).session();
    text.set_caret(500000, 500000);
    text.insert_text(QStringLiteral("s"));
    recorder.writer().flush();
    const qint64 snapshot = recorder.writer().bytes_written();
    qint64 keys = 0;
    for (auto _ : state) {
        for (int i = 0; i < keys_per_batch; ++i)
            text.edit(text.position(), text.position(), QStringLiteral("k"), EditSession::Run::typing);
        recorder.writer().flush();
        keys += keys_per_batch;
    }
    state.counters["bytes_per_char"] = double(recorder.writer().bytes_written() - snapshot) / double(keys);
    state.counters["keys"] = double(keys);
}
BENCHMARK(BM_JournalBytesPerTypedCharacter)->Arg(1)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

// The cost of a key typed into a 1 MB note with and without a journal: the
// edit itself, the recorder's share on the typing path and the writer's on
// its thread (the process's CPU time is counted, both threads). Keys come
// as fast as the loop goes, so the writer's batches are bigger than a
// typist's: its share per key is lower here than at a keyboard.
void BM_TypingKey(benchmark::State& state)
{
    const bool journal = state.range(0) != 0;
    QTemporaryDir dir;
    Notebook book;
    book.insert_note(std::nullopt, std::make_unique<Note>(QStringLiteral("Note1"), QString(1000000, u'x')));
    book.set_save_point();
    std::optional<JournalRecorder> recorder;
    if (journal)
        recorder.emplace(book, options_as_typed(dir));
    EditSession& text = book.note(0).session();
    text.set_caret(500000, 500000);
    // The snapshot the first key starts is not what a key costs.
    text.insert_text(QStringLiteral("s"));
    if (recorder)
        recorder->writer().flush();
    for (auto _ : state)
        text.edit(text.position(), text.position(), QStringLiteral("k"), EditSession::Run::typing);
    if (recorder)
        recorder->writer().flush();
}
BENCHMARK(BM_TypingKey)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// What typing costs after a save, as a user meets it: 200 keys at a
// typist's pace (one every 5 ms) into a 1 MB or a 20 MB note of a notebook
// file, the first of them starting the journal. Rows: no journal (0), the
// journal (1), and the journal that also writes the big text whole, as it
// does once it has been quiet a while after those keys (2). CPU time of the
// process per key, both threads.
void BM_TypingAfterASave(benchmark::State& state)
{
    const int journal = int(state.range(0));
    const qsizetype size = qsizetype(state.range(1)) * 1000000;
    QTemporaryDir dir;
    Notebook book;
    book.set_path(dir.filePath(QStringLiteral("notes.vsk")));
    book.insert_note(std::nullopt, std::make_unique<Note>(QStringLiteral("Note1"), QString(size, u'x')));
    std::optional<JournalRecorder> recorder;
    if (journal)
        recorder.emplace(book, options_as_typed(dir));
    EditSession& text = book.note(0).session();
    text.set_caret(size / 2, size / 2);
    for (auto _ : state) {
        state.PauseTiming();
        // Saved: the file holds the text, whose key the notebook keeps.
        book.set_base_to_notes({text_key(text.content())});
        book.set_save_point();
        if (recorder)
            recorder->writer().flush();
        state.ResumeTiming();
        for (int key = 0; key < 200; ++key) {
            text.edit(text.position(), text.position(), QStringLiteral("k"), EditSession::Run::typing);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (recorder && journal == 2)
            recorder->settle();
        if (recorder)
            recorder->writer().flush();
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_TypingAfterASave)
    ->ArgsProduct({{0, 1, 2}, {1, 20}})
    ->MeasureProcessCPUTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A 100 MB notebook (ten notes of 10 MB) with 10,000 journaled edits
// scattered over it: reading the journal back and taking each note's text
// as a window's restore does. With 0 the snapshot holds the texts; with 1 it
// names them in the notebook's file, which the restore reads and checks.
void BM_JournalRestore100MBWith10000Edits(benchmark::State& state)
{
    const bool named = state.range(0) != 0;
    QTemporaryDir dir;
    const QString notebook = dir.filePath(QStringLiteral("big.vsk"));
    QString file;
    {
        JournalWriter writer(options_in(dir));
        JournalSnapshot snapshot;
        snapshot.path = notebook;
        const QString line = QStringLiteral("the quick brown fox jumps over the lazy dog and runs away again\n");
        QString text;
        text.reserve(10000000);
        while (text.size() < 10000000)
            text += line;
        QByteArray document = R"({"format": "Voskel", "tabs": [)";
        for (quint32 id = 1; id <= 10; ++id) {
            JournalNote note;
            note.id = id;
            note.name = QStringLiteral("Note%1").arg(id);
            note.dirty = true;
            if (named)
                note.base = JournalBase {int(id - 1), text_key(text)};
            else
                note.text = text;  // 10 MB of text, 20 MB as the journal holds it
            snapshot.notes.push_back(note);
            document += (id > 1 ? "," : "") + QStringLiteral(R"({"name": "%1", "content": ")").arg(note.name).toUtf8() +
                text.toUtf8().replace("\n", "\\n") + "\"}";
        }
        QFile out(notebook);
        if (!out.open(QIODevice::WriteOnly) || out.write(document + "]}") < 0)
            state.SkipWithError("the notebook could not be written");
        out.close();
        writer.snapshot(std::move(snapshot));
        std::mt19937 random(7);
        for (int i = 0; i < 10000; ++i) {
            const quint32 id = 1 + random() % 10;
            const qint64 at = qint64(random() % 9000000);
            writer.edit(id, at, i % 3 == 0 ? 3 : 0, QStringLiteral("edit %1 ").arg(i), {at, at});
            if (i % 100 == 99)
                writer.flush();
        }
        writer.flush();
        file = writer.file();
    }
    state.counters["journal_mb"] = double(QFileInfo(file).size()) / 1e6;
    for (auto _ : state) {
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        JournalFileTexts texts;
        const RestoredJournal journal = read_journal(in, texts.as_base_texts());
        qsizetype units = 0;
        for (const auto& note : journal.notes)
            units += note->unresolved ? 0 : note->text.to_string().size();
        benchmark::DoNotOptimize(units);
        if (journal.outcome != RestoredJournal::Outcome::whole || journal.notes.size() != 10 || units < 100000000)
            state.SkipWithError("the journal did not read back whole");
    }
}
BENCHMARK(BM_JournalRestore100MBWith10000Edits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
