// A big notebook as a whole: what opening, replacing across every tab and
// saving cost in time and in memory. Run each benchmark in a process of its
// own (--benchmark_filter), since the peak memory counters are the process's.
#include "app/notebook_window.h"
#include "bench_env.h"
#include "core/atomic_file.h"
#include "document/notebook_document.h"
#include "find/find_dialog.h"
#include "notebook_fixture.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace {

using voskel::bench::env;

double peak_mb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

double resident_mb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

// Written by a child process, so that making the notebook does not count in
// this process's peak memory.
QString notebook_file(int tabs, qsizetype chars_per_tab)
{
    const QString path = env().dir.filePath(QStringLiteral("nb-%1x%2.vsk").arg(tabs).arg(chars_per_tab));
    if (QFileInfo::exists(path))
        return path;
    const pid_t child = fork();
    if (child == 0) {
        const bool written = !voskel::atomic_write(path, voskel::bench::generated_notebook(tabs, chars_per_tab));
        _exit(written ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return path;
}

std::unique_ptr<voskel::NotebookWindow> shown_window()
{
    auto window = std::make_unique<voskel::NotebookWindow>(nullptr);
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    return window;
}

void open_and_wait(voskel::NotebookWindow& window, const QString& path)
{
    window.open_notebook(path);
    while (window.document().is_opening())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();  // the first tab shown and painted
}

int editors_built(const voskel::NotebookWindow& window)
{
    int built = 0;
    for (voskel::TabPage* page : window.pages())
        built += page->has_editor() ? 1 : 0;
    return built;
}

// 1,000 tabs, 100 MB: open until the first tab is shown, replace a word that
// every tab holds many times in every tab, save. The time counters are
// milliseconds; `peak_over_file` is the rise of the peak memory over the
// shown empty window's, in multiples of the file's size, and the
// `*_peak_over_file` counters are the same after opening and after replacing.
void BM_notebook_1000_tabs_100mb(benchmark::State& state)
{
    const QString path = notebook_file(1000, 100'000);
    const double file_mb = double(QFileInfo(path).size()) / (1 << 20);
    auto window = shown_window();
    const double empty_peak = peak_mb();
    const QString target = env().dir.filePath(QStringLiteral("saved.vsk"));
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        open_and_wait(*window, path);
        state.counters["open_ms"] = double(clock.elapsed());
        state.counters["open_peak_over_file"] = (peak_mb() - empty_peak) / file_mb;

        window->open_find();
        voskel::FindDialog& d = *window->find_dialog();
        d.find_field()->setText(QStringLiteral("plan"));
        d.replace_field()->setText(QStringLiteral("PLAN"));
        d.case_box()->setChecked(true);
        d.all_tabs_box()->setChecked(true);
        clock.start();
        d.replace_all();
        QApplication::processEvents();
        state.counters["replace_all_ms"] = double(clock.elapsed());
        state.counters["replace_peak_over_file"] = (peak_mb() - empty_peak) / file_mb;

        clock.start();
        benchmark::DoNotOptimize(window->document()._write(target));
        state.counters["save_ms"] = double(clock.elapsed());
    }
    state.counters["file_mb"] = file_mb;
    state.counters["empty_peak_mb"] = empty_peak;
    state.counters["peak_mb"] = peak_mb();
    state.counters["peak_over_file"] = (peak_mb() - empty_peak) / file_mb;
    state.counters["editors_built"] = editors_built(*window);
}
BENCHMARK(BM_notebook_1000_tabs_100mb)->Unit(benchmark::kMillisecond)->Iterations(1);

// 2,000 tabs of 20,000 characters: after opening, only the shown tab has an
// editor, and `resident_per_text` is the rise of the resident memory over the
// tabs' text as UTF-16 (1.0: each tab's text held once).
void BM_open_2000_tabs(benchmark::State& state)
{
    const QString path = notebook_file(2000, 20'000);
    auto window = shown_window();
    const double before = resident_mb();
    for (auto _ : state)
        open_and_wait(*window, path);
    const double after = resident_mb();
    qint64 units = 0;
    for (voskel::TabPage* page : window->pages())
        units += page->get_content().size();
    const double text_mb = double(units) * 2 / (1 << 20);
    state.counters["editors_built"] = editors_built(*window);
    state.counters["text_mb"] = text_mb;
    state.counters["resident_per_text"] = (after - before) / text_mb;
}
BENCHMARK(BM_open_2000_tabs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
