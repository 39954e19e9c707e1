// Listing a folder of 5,000 notebooks in the order its metadata names them:
// the sidebar does this on every refill.

#include "library/cabinet.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace voskel;

namespace {

// Both benchmarks share one folder of empty files and one metadata record, built on the first call
// of folder(). BM_cabinet_files lists from the record in memory, while BM_load_cabinet reads back
// what save_cabinet stored.
constexpr int NOTEBOOKS = 5000;

struct Folder {
    QString path;
    CabinetMeta meta;
};

const Folder& folder()
{
    static const Folder f = [] {
        Folder out;
        out.path = QDir::tempPath() + QStringLiteral("/voskel-bench-cabinet");
        QDir().mkpath(out.path);
        QStringList names;
        for (int i = 0; i < NOTEBOOKS; ++i) {
            names.append(QStringLiteral("Notebook %1 ünï.vsk").arg(i));
            QFile file(out.path + u'/' + names.back());
            // Files left by an earlier run are kept; new ones are only opened, since the listing
            // needs names, not contents.
            if (!file.exists())
                file.open(QIODevice::WriteOnly);
        }
        // The fixed seed repeats the shuffle on every run, so the metadata order is not simply the
        // order of creation.
        std::mt19937 rng(7);
        std::shuffle(names.begin(), names.end(), rng);
        for (const QString& n : names)
            out.meta.files.push_back({n, QStringLiteral("teal")});
        save_cabinet(out.path, out.meta);
        return out;
    }();
    return f;
}

void BM_cabinet_files(benchmark::State& state)
{
    // Fetched before the loop, so that making the files is never timed.
    const Folder& f = folder();
    for (auto _ : state) {
        const QStringList files = cabinet_files(f.path, f.meta);
        if (files.size() != NOTEBOOKS)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(files);
    }
}

void BM_load_cabinet(benchmark::State& state)
{
    const Folder& f = folder();
    for (auto _ : state)
        benchmark::DoNotOptimize(load_cabinet(f.path));
}

}  // namespace

BENCHMARK(BM_cabinet_files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_cabinet)->Unit(benchmark::kMillisecond);
