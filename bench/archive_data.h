#pragma once
// The notebooks the archive benchmarks pack and unpack: 500 of 400 kB (200 MB
// in all) of word-like text, the same bytes on every run; and Info-ZIP's zip -6
// and unzip on them, which each archive benchmark program runs beside its own
// so that the two are timed on the same machine in the same state.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace voskel::bench {

inline constexpr int NOTEBOOKS = 500;
inline constexpr qsizetype NOTEBOOK_BYTES = 400 * 1000;

struct Data {
    QString root, src;
    QStringList paths;
};

// Notebook documents of word-like text, the same bytes on every run; made
// once and kept in the temporary folder between runs.
inline const Data& data()
{
    static const Data d = [] {
        Data out;
        out.root = QDir::tempPath() + QStringLiteral("/voskel-bench-archive");
        out.src = out.root + QStringLiteral("/src");
        QDir().mkpath(out.src);
        std::mt19937 rng(42);
        const char* words[] = {"the",  "notebook", "tab",    "plans",  "für",      "meeting", "idea",
                               "call", "list",     "écrire", "budget", "draft",    "review",  "2025",
                               "todo", "note",     "…",      "ready",  "remember", "ok"};
        for (int i = 0; i < NOTEBOOKS; ++i) {
            const QString path = out.src + QStringLiteral("/Notebook %1.vsk").arg(i, 3, 10, QLatin1Char('0'));
            out.paths.append(path);
            if (QFileInfo(path).size() == NOTEBOOK_BYTES)
                continue;
            QByteArray text =
                "{\n  \"format\": \"Voskel\",\n  \"version\": 2,\n  \"tabs\": [\n    {\n      \"name\": \"Tab\",\n      \"content\": \"";
            while (text.size() < NOTEBOOK_BYTES - 40) {
                text += words[rng() % 20];
                text += (rng() % 12 == 0) ? "\\n" : " ";
            }
            text += "\"\n    }\n  ]\n}";
            text.resize(NOTEBOOK_BYTES, ' ');
            QFile f(path);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(text);
        }
        return out;
    }();
    return d;
}

inline void run(const QString& command)
{
    if (std::system(command.toLocal8Bit().constData()) != 0)
        std::abort();
}

inline void BM_zip6(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state) {
        QFile::remove(d.root + QStringLiteral("/theirs.zip"));
        run(QStringLiteral("cd '%1' && zip -q -6 ../theirs.zip *.vsk").arg(d.src));
    }
    state.SetBytesProcessed(state.iterations() * NOTEBOOKS * NOTEBOOK_BYTES);
}

inline void BM_unzip(benchmark::State& state)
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

}  // namespace voskel::bench
