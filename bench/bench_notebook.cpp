// Reading and writing a big notebook against the JSON library alone.
#include "core/atomic_file.h"
#include "core/json_text.h"
#include "core/notebook_format.h"
#include "notebook_fixture.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

// Both parse benchmarks read this one document, built on first use: 2,000 tabs of 20,000
// characters. The library's bare parse is the baseline, and whatever parse_notebook_bytes takes
// beyond it is the cost of the notebook layer.
const QByteArray& big_notebook()
{
    static const QByteArray doc = voskel::bench::generated_notebook(2000, 20000);  // ~40 MB
    return doc;
}

void BM_json_library_parse(benchmark::State& state)
{
    const QByteArray& doc = big_notebook();
    for (auto _ : state) {
        auto value = voskel::Json::parse(doc.constBegin(), doc.constEnd());
        benchmark::DoNotOptimize(value);
    }
    // Both parsers report bytes of the same input, so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * doc.size());
}
BENCHMARK(BM_json_library_parse)->Unit(benchmark::kMillisecond);

void BM_parse_notebook_bytes(benchmark::State& state)
{
    const QByteArray& doc = big_notebook();
    for (auto _ : state) {
        auto parsed = voskel::parse_notebook_bytes(doc, QStringLiteral("big.vsk"));
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * doc.size());
}
BENCHMARK(BM_parse_notebook_bytes)->Unit(benchmark::kMillisecond);

// The floor for saving: dump a parsed document and write it durably.
void BM_json_library_dump_and_write(benchmark::State& state)
{
    QTemporaryDir dir;
    // Parsed ahead of the loop, so only the dump and the write are timed.
    const auto value = voskel::Json::parse(big_notebook().constBegin(), big_notebook().constEnd());
    const QString target = dir.filePath(QStringLiteral("big.vsk"));
    for (auto _ : state) {
        const std::string text = value.dump(2);
        // fromRawData does not copy: text must stay alive and unchanged until atomic_write
        // returns, which its scope in the loop body ensures.
        auto error = voskel::atomic_write(target, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
        benchmark::DoNotOptimize(error);
    }
}
BENCHMARK(BM_json_library_dump_and_write)->Unit(benchmark::kMillisecond);

// Counterpart of the dump above, with the same tab count and size, but starting from tab records
// instead of a parsed JSON value.
void BM_notebook_document_and_write(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto records = voskel::bench::generated_tabs(2000, 20000);
    const auto categories = voskel::parse_categories(voskel::Json::object(), records);
    const QString target = dir.filePath(QStringLiteral("big.vsk"));
    for (auto _ : state) {
        // The document is built anew on every pass, so its construction is timed together with the
        // write.
        auto error = voskel::atomic_write(target, voskel::notebook_document(records, categories, 0));
        benchmark::DoNotOptimize(error);
    }
}
BENCHMARK(BM_notebook_document_and_write)->Unit(benchmark::kMillisecond);

}  // namespace
