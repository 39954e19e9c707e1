// Packing 500 notebooks (200 MB in all) into an archive and unpacking it,
// beside Info-ZIP's zip -6 and unzip on the same files in the same run.

#include "archive/archive.h"
#include "archive_data.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace voskel;
using voskel::bench::BM_unzip;
using voskel::bench::BM_zip6;
using voskel::bench::data;
using voskel::bench::Data;
using voskel::bench::NOTEBOOKS;
using voskel::bench::NOTEBOOK_BYTES;

namespace {

// Each pass writes the same ours.vsx from the shared notebook paths, and the file stays in place
// afterwards for BM_extract_archive to read.
void BM_write_archive(benchmark::State& state)
{
    const Data& d = data();
    const QString target = d.root + QStringLiteral("/ours.vsx");
    for (auto _ : state) {
        QString error;
        if (!write_archive(target, d.paths, QString(), {}, &error))
            state.SkipWithError(error.toUtf8().constData());
    }
    // Throughput counts the notebooks' unpacked size, not the archive's: 500 × 400,000 =
    // 200,000,000 bytes a pass, so five passes count as 1 GB.
    state.SetBytesProcessed(state.iterations() * NOTEBOOKS * NOTEBOOK_BYTES);
}

void BM_extract_archive(benchmark::State& state)
{
    const Data& d = data();
    const QString archive = d.root + QStringLiteral("/ours.vsx");
    // An ours.vsx already there is reused, so this benchmark also works when it is filtered to run
    // alone.
    if (!QFile::exists(archive))
        write_archive(archive, d.paths);
    const QString out = d.root + QStringLiteral("/out-ours");
    for (auto _ : state) {
        // Clearing the last pass's output is kept off the clock, and every pass unpacks into an
        // empty folder.
        state.PauseTiming();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        state.ResumeTiming();
        QString error;
        if (!extract_archive(archive, out, &error))
            state.SkipWithError(error.toUtf8().constData());
    }
    state.SetBytesProcessed(state.iterations() * NOTEBOOKS * NOTEBOOK_BYTES);
}

}  // namespace

// Wall-clock time is needed for the comparison: zip and unzip run as child processes, whose work
// this process's CPU time would leave out.
BENCHMARK(BM_write_archive)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_zip6)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_extract_archive)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_unzip)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
