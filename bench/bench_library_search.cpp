// The search over every notebook of a library against ripgrep on the same
// folder, files in the page cache: a literal word found in one tab of one
// notebook (case matched, as rg -F; and any case, as rg -F -i) and a
// regular expression. VOSKEL_BENCH_LIBRARY_MB sets the library's size
// (1024 by default), always in 5,000 notebooks. Counters: the first
// result's delay and the peak memory above the program's before the search.

#include "bench_env.h"
#include "library_search/library_search.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

using namespace voskel;

namespace {

// The library's size is divided by this, so a bigger library has bigger notebooks, not more of
// them.
constexpr int NOTEBOOKS = 5000;
constexpr int TABS = 8;
// None of the filler words in library() contains this or matches either pattern below, so the one
// planted copy is the only match. run_search relies on that, so a new filler word must keep it
// true.
const char* const WORD = "quetzalcoatlus";
// Matches the planted word as "quetzal", then "coatl" for the class, then "us".
const char* const PATTERN = "quetzal[a-z]+us";
// No plain text to look for first: every byte is decoded and matched.
const char* const BARE_PATTERN = "[p-r][t-v][d-f][s-u][y-z][a-b][k-l][b-d][n-p]";

// The size asked for in bytes: the megabytes are shifted by 20 bits, so the default 1024 gives
// 1,073,741,824. The files come out slightly different, as the JSON around the texts is not
// counted.
qint64 library_bytes()
{
    const QByteArray mb = qgetenv("VOSKEL_BENCH_LIBRARY_MB");
    return (mb.isEmpty() ? 1024 : mb.toLongLong()) << 20;
}

// The folder, written once per run: notebooks of prose-like lines with the
// word in one tab of one notebook.
const QString& library()
{
    // Built on the first call and then shared by all the benchmarks here, so callers must ask for
    // it before their timed loop.
    static const QString folder = [] {
        const QString dir = bench::env().dir.filePath(QStringLiteral("library"));
        QDir().mkpath(dir);
        static const char* const words[] = {"the",   "notebook", "keeps", "every", "tab",    "of",      "plain",
                                            "text",  "with",     "its",   "own",   "cursor", "and",     "colour",
                                            "notes", "for",      "years", "list",  "ideas",  "meeting", "Tuesday",
                                            "draft", "é",        "naïve", "café",  "résumé", "quote",   "\\\"x\\\""};
        // A fixed seed: the same size gives the same texts on every run.
        std::mt19937 random(7);
        // With 1024 MB this is 214,748 bytes a notebook, and 26,843 for each of its 8 tabs.
        const qint64 per_notebook = library_bytes() / NOTEBOOKS;
        for (int n = 0; n < NOTEBOOKS; ++n) {
            std::string doc = R"({"format": "Voskel", "version": 2, "active": 0, "categories": [], "tabs": [)";
            for (int t = 0; t < TABS; ++t) {
                doc += (t ? ", " : "") + std::string(R"({"name": "Tab )") + std::to_string(t) + R"(", "content": ")";
                // Measured from the end of the tab's header, so only the content counts. The last
                // word may run a little past it.
                const std::size_t until = doc.size() + std::size_t(per_notebook / TABS);
                int column = 0;
                while (doc.size() < until) {
                    const char* word = words[random() % (sizeof(words) / sizeof(*words))];
                    doc += word;
                    column += int(std::strlen(word)) + 1;
                    // The column counts UTF-8 bytes, so "é" and its space make 3. The break is the
                    // JSON escape, two characters in the file, so each notebook is a single line
                    // to rg.
                    if (column > 70) {
                        doc += "\\n";
                        column = 0;
                    } else {
                        doc += ' ';
                    }
                }
                if (n == NOTEBOOKS / 2 && t == 3)
                    doc += std::string("found: ") + WORD + " here";
                doc += R"(", "cursor": "1.0"})";
            }
            doc += "]}";
            // The temporary stream is closed at the end of this statement, so each file is
            // complete before cat reads it.
            std::ofstream(QDir(dir).filePath(QStringLiteral("n%1.vsk").arg(n, 4, 10, QChar(u'0'))).toStdString(),
                          std::ios::binary)
                .write(doc.data(), std::streamsize(doc.size()));
        }
        // Into the page cache.
        const std::string warm = "cat '" + dir.toStdString() + "'/*.vsk > /dev/null";
        if (std::system(warm.c_str()) != 0)
            std::abort();
        return dir;
    }();
    return folder;
}

// `field` includes its colon and must start the line; atoll skips the blanks after it and stops at
// " kB". Gives 0 if the field is not found.
qint64 status_kb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(field));
    return 0;
}

void run_search(benchmark::State& state, const SearchOptions& options)
{
    const QString& folder = library();
    // The peak is counted from here ("5" resets it).
    std::ofstream("/proc/self/clear_refs") << "5";
    // Read after library() has returned, so memory still held from writing the notebooks is not
    // charged to the search.
    const qint64 rss_before = status_kb("VmRSS:");
    double first_ms = 0;
    for (auto _ : state) {
        // This guards `first`, `matches` and `finished`, which the callbacks write and the wait
        // below reads.
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        qsizetype matches = 0;
        QElapsedTimer clock;
        clock.start();
        double first = -1;
        SearchCallbacks callbacks;
        callbacks.found = [&](NotebookHits hits) {
            std::lock_guard g(lock);
            if (first < 0)
                first = double(clock.nsecsElapsed()) / 1e6;
            matches += hits.matches;
        };
        // Notifying under the lock keeps the waiting thread from leaving the iteration, and
        // destroying `done`, before notify_all has returned.
        callbacks.finished = [&] {
            std::lock_guard g(lock);
            finished = true;
            done.notify_all();
        };
        // Declared after everything the callbacks refer to, so it is destroyed before them.
        LibrarySearch search(options, {{folder}, {}}, callbacks);
        std::unique_lock g(lock);
        // The predicate also covers a search that finished before the wait began.
        done.wait(g, [&] { return finished; });
        if (matches != 1)
            state.SkipWithError("the word was not found exactly once");
        // Overwritten each time, so the counter shows the last iteration's delay, not a mean.
        first_ms = first;
    }
    state.counters["first_result_ms"] = first_ms;
    state.counters["peak_above_idle_MB"] = double(status_kb("VmHWM:") - rss_before) / 1024.0;
    state.SetBytesProcessed(state.iterations() * library_bytes());
}

// The time includes starting the shell and rg. `args` goes into the command unquoted, so callers
// quote what the shell would expand.
void run_rg(benchmark::State& state, const std::string& args)
{
    const std::string command = "rg " + args + " '" + library().toStdString() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) == -1)
            state.SkipWithError("rg did not run");
    state.SetBytesProcessed(state.iterations() * library_bytes());
}

void BM_search_literal(benchmark::State& state)
{
    run_search(state, {QString::fromLatin1(WORD), true});
}
void BM_rg_literal(benchmark::State& state)
{
    run_rg(state, std::string("-F -c ") + WORD);
}
void BM_search_literal_any_case(benchmark::State& state)
{
    run_search(state, {QString::fromLatin1(WORD), false});
}
void BM_rg_literal_any_case(benchmark::State& state)
{
    run_rg(state, std::string("-F -i -c ") + WORD);
}
void BM_search_regex(benchmark::State& state)
{
    // The regular expression searches set the fourth option; the literal ones leave it out.
    run_search(state, {QString::fromLatin1(PATTERN), true, false, true});
}
void BM_rg_regex(benchmark::State& state)
{
    // The quotes keep the shell from taking the brackets as a file name pattern.
    run_rg(state, std::string("-c '") + PATTERN + "'");
}

void BM_search_bare_regex(benchmark::State& state)
{
    run_search(state, {QString::fromLatin1(BARE_PATTERN), true, false, true});
}
void BM_rg_bare_regex(benchmark::State& state)
{
    run_rg(state, std::string("-c '") + BARE_PATTERN + "'");
}

}  // namespace

// Real time, because the work is done elsewhere while this thread waits: for the callbacks in a
// search, for a child process with rg.
BENCHMARK(BM_search_literal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_rg_literal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_search_literal_any_case)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_rg_literal_any_case)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_search_regex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_rg_regex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_search_bare_regex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_rg_bare_regex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
