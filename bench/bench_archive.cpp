// Packing 500 notebooks (200 MB in all) into an archive and unpacking it,
// beside Info-ZIP's zip -6 and unzip on the same files in the same run.

#include "archive/archive.h"
#include "archive_data.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace voskel;
using voskel::bench::data;
using voskel::bench::Data;
using voskel::bench::NOTEBOOKS;
using voskel::bench::NOTEBOOK_BYTES;

namespace {

void run(const QString& command)
{
    if (std::system(command.toLocal8Bit().constData()) != 0)
        std::abort();
}

void BM_write_archive(benchmark::State& state)
{
    const Data& d = data();
    const QString target = d.root + QStringLiteral("/ours.vsx");
    for (auto _ : state) {
        QString error;
        if (!write_archive(target, d.paths, QString(), {}, &error))
            state.SkipWithError(error.toUtf8().constData());
    }
    state.SetBytesProcessed(state.iterations() * NOTEBOOKS * NOTEBOOK_BYTES);
}

void BM_zip6(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state) {
        QFile::remove(d.root + QStringLiteral("/theirs.zip"));
        run(QStringLiteral("cd '%1' && zip -q -6 ../theirs.zip *.vsk").arg(d.src));
    }
    state.SetBytesProcessed(state.iterations() * NOTEBOOKS * NOTEBOOK_BYTES);
}

void BM_extract_archive(benchmark::State& state)
{
    const Data& d = data();
    const QString archive = d.root + QStringLiteral("/ours.vsx");
    if (!QFile::exists(archive))
        write_archive(archive, d.paths);
    const QString out = d.root + QStringLiteral("/out-ours");
    for (auto _ : state) {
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

void BM_unzip(benchmark::State& state)
{
    const Data& d = data();
    const QString archive = d.root + QStringLiteral("/theirs.zip");
    if (!QFile::exists(archive))
        run(QStringLiteral("cd '%1' && zip -q -6 ../theirs.zip *.vsk").arg(d.src));
    const QString out = d.root + QStringLiteral("/out-theirs");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        state.ResumeTiming();
        run(QStringLiteral("unzip -q -o '%1' -d '%2'").arg(archive, out));
    }
    state.SetBytesProcessed(state.iterations() * NOTEBOOKS * NOTEBOOK_BYTES);
}

}  // namespace

BENCHMARK(BM_write_archive)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_zip6)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_extract_archive)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_unzip)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
