// The text buffer on big texts: loading (the line index), keys at random
// places, line lookups in a fragmented table, and the whole text after an
// edit.
#include "editor/text_buffer.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <random>

namespace {

// Prose-like lines of 20 to 100 characters.
QString generated_text(qsizetype units)
{
    QString text(units, Qt::Uninitialized);
    std::mt19937 random(1);
    QChar* out = text.data();
    qsizetype line = 0;
    qsizetype line_length = 20 + qsizetype(random() % 80);
    for (qsizetype i = 0; i < units; ++i) {
        if (line == line_length) {
            out[i] = u'\n';
            line = 0;
            line_length = 20 + qsizetype(random() % 80);
            continue;
        }
        out[i] = random() % 6 == 0 ? u' ' : QChar(char16_t(u'a' + random() % 26));
        ++line;
    }
    return text;
}

const QString& text_100mb()
{
    static const QString text = generated_text(100'000'000);
    return text;
}

const QString& text_20mb()
{
    static const QString text = generated_text(20'000'000);
    return text;
}

void BM_load_100mb(benchmark::State& state)
{
    const QString& text = text_100mb();
    for (auto _ : state) {
        voskel::TextBuffer b(text);
        benchmark::DoNotOptimize(b.line_count());
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_load_100mb)->Unit(benchmark::kMillisecond);

// The words and code points of a loaded text, counted on first request.
void BM_first_count_100mb(benchmark::State& state)
{
    for (auto _ : state) {
        const voskel::TextBuffer fresh(text_100mb());
        benchmark::DoNotOptimize(fresh.words());
    }
    state.SetBytesProcessed(state.iterations() * text_100mb().size() * 2);
}
BENCHMARK(BM_first_count_100mb)->Unit(benchmark::kMillisecond);

// Each key at a new random place: the worst case for the table, one more
// piece or two per key. The counts are kept up to date as an editor's
// status bar would have them.
void BM_keys_at_random_places_20mb(benchmark::State& state)
{
    constexpr int keys = 10'000;
    for (auto _ : state) {
        state.PauseTiming();
        voskel::TextBuffer b(text_20mb());
        b.words();
        std::mt19937 random(2);
        state.ResumeTiming();
        for (int k = 0; k < keys; ++k) {
            const qsizetype at = qsizetype(random() % quint32(b.size()));
            b.insert(at, k % 5 == 4 ? u" " : u"k");
            benchmark::DoNotOptimize(b.line_of(at));
        }
        benchmark::DoNotOptimize(b.code_points());
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_keys_at_random_places_20mb)->Unit(benchmark::kMillisecond);

// A key in the middle of one 5 MB line, with the counts kept.
void BM_key_in_5mb_line(benchmark::State& state)
{
    QString line = generated_text(5'000'000);
    line.replace(u'\n', u' ');
    voskel::TextBuffer b(line);
    b.words();
    qsizetype at = b.size() / 2;
    for (auto _ : state) {
        b.insert(at++, u"k");
        benchmark::DoNotOptimize(b.words());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_key_in_5mb_line);

// Lookups in a table fragmented by 10,000 keys at random places.
void BM_line_lookups_fragmented_20mb(benchmark::State& state)
{
    voskel::TextBuffer b(text_20mb());
    std::mt19937 random(3);
    for (int k = 0; k < 10'000; ++k)
        b.insert(qsizetype(random() % quint32(b.size())), k % 7 == 6 ? u"\n" : u"k");
    const qsizetype lines = b.line_count();
    const qsizetype size = b.size();
    for (auto _ : state) {
        const qsizetype line = b.line_of(qsizetype(random() % quint32(size)));
        benchmark::DoNotOptimize(b.line_start(line));
        benchmark::DoNotOptimize(b.line_end(qsizetype(random() % quint32(lines))));
    }
    state.counters["pieces"] = double(b.piece_count());
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_line_lookups_fragmented_20mb);

// Saving after a key: the whole text built once from the table.
void BM_to_string_after_edit_100mb(benchmark::State& state)
{
    voskel::TextBuffer b(text_100mb());
    for (auto _ : state) {
        b.insert(b.size() / 2, u"k");
        benchmark::DoNotOptimize(b.to_string().size());
    }
    state.SetBytesProcessed(state.iterations() * b.size() * 2);
}
BENCHMARK(BM_to_string_after_edit_100mb)->Unit(benchmark::kMillisecond);

}  // namespace
