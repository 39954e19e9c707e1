// Merging a change made on disk into an open notebook of 1,000 tabs of 4 KB
// each, ten of them changed in the file, with unsaved edits in another tab:
// the whole merge as the window runs it (read, key every text, plan, apply),
// and the plan alone.
#include "app/notebook_window.h"
#include "bench_env.h"
#include "core/atomic_file.h"
#include "notebook_fixture.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

using voskel::bench::env;

constexpr int TABS = 1000;
constexpr int CHANGED = 10;

// The file with ten tabs changed; `round` makes each round's change new.
QByteArray changed_on_disk(voskel::TabRecords tabs, int round)
{
    for (int i = 0; i < CHANGED; ++i)
        tabs[std::size_t(i * (TABS / CHANGED))].content += QStringLiteral(" changed %1").arg(round);
    return voskel::notebook_document(tabs, {}, 0);
}

void BM_merge_ten_tabs_changed_on_disk(benchmark::State& state)
{
    const voskel::TabRecords tabs = voskel::bench::generated_tabs(TABS, 4096);
    const QString path = env().dir.filePath(QStringLiteral("merge.vsk"));
    (void)voskel::atomic_write(path, voskel::notebook_document(tabs, {}, 0));
    voskel::NotebookWindow window(nullptr);
    window.open_notebook(path);
    // An unsaved edit here, in a tab the disk leaves alone.
    window.pages()[5]->note().session().insert_text(QStringLiteral("typed here"));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)voskel::atomic_write(path, changed_on_disk(tabs, ++round));
        state.ResumeTiming();
        benchmark::DoNotOptimize(window.document().disk().merge());
    }
    state.counters["tabs"] = double(window.pages().size());
}
BENCHMARK(BM_merge_ten_tabs_changed_on_disk)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_plan_ten_tabs_changed_on_disk(benchmark::State& state)
{
    const voskel::TabRecords tabs = voskel::bench::generated_tabs(TABS, 64);
    std::vector<voskel::TabShape> base, disk;
    std::vector<voskel::OurTab> ours;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const voskel::TextKey key = voskel::text_key(tabs[i].content);
        base.push_back({tabs[i].name, tabs[i].category, key});
        ours.push_back({int(i), tabs[i].name, tabs[i].category, key, false});
        disk.push_back(base.back());
    }
    for (int i = 0; i < CHANGED; ++i)
        disk[std::size_t(i * (TABS / CHANGED))].key = voskel::text_key(QStringLiteral("changed %1").arg(i));
    for (auto _ : state)
        benchmark::DoNotOptimize(voskel::plan_merge(base, ours, disk));
}
BENCHMARK(BM_plan_ten_tabs_changed_on_disk)->Unit(benchmark::kMicrosecond);

}  // namespace
