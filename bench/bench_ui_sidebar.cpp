// The sidebar over a big library: 50 folders of 100 notebooks and one folder
// of 1,000 in view, with a 40 MB notebook unfolded beside the open one.
// Refilling, the refresh from disk on window focus, and what the first edit
// after a save costs over any other keystroke.
#include "app/notebook_window.h"
#include "bench_env.h"
#include "core/atomic_file.h"
#include "core/constants.h"
#include "core/json_text.h"
#include "core/settings.h"
#include "editor/note_editor.h"
#include "library/cabinet.h"
#include "notebook_fixture.h"
#include "sidebar/sidebar.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>

#include <chrono>
#include <thread>

namespace {

using voskel::bench::env;

struct Library {
    QStringList folders;
    QString big_folder;
    QString open_notebook;
    QString huge_notebook;
};

const Library& library()
{
    static const Library lib = [] {
        Library out;
        const QString root = env().dir.filePath(QStringLiteral("library"));
        const QByteArray small = voskel::bench::generated_notebook(3, 200);
        for (int f = 0; f < 50; ++f) {
            const QString folder = root + QStringLiteral("/folder %1").arg(f);
            QDir().mkpath(folder);
            for (int n = 0; n < 100; ++n)
                (void)voskel::atomic_write(folder + QStringLiteral("/notebook %1.vsk").arg(n), small);
            out.folders.append(folder);
        }
        out.big_folder = root + QStringLiteral("/big");
        QDir().mkpath(out.big_folder);
        for (int n = 0; n < 1000; ++n)
            (void)voskel::atomic_write(
                out.big_folder + QStringLiteral("/notebook %1.vsk").arg(n, 4, 10, QLatin1Char('0')), small);
        out.open_notebook = out.big_folder + QStringLiteral("/notebook 0000.vsk");
        out.huge_notebook = out.big_folder + QStringLiteral("/notebook 0001.vsk");
        (void)voskel::atomic_write(out.huge_notebook, voskel::bench::generated_notebook(40, 1'000'000));
        out.folders.append(out.big_folder);
        // The big folder's metadata names every notebook, in reverse order.
        voskel::CabinetMeta meta = voskel::load_cabinet(out.big_folder);
        meta.color = QStringLiteral("blue");
        for (int n = 999; n >= 0; --n)
            meta.files.push_back({QStringLiteral("notebook %1.vsk").arg(n, 4, 10, QLatin1Char('0')),
                                  voskel::category_color_at(std::size_t(n))});
        (void)voskel::save_cabinet(out.big_folder, meta);
        voskel::Json settings = voskel::Json::object();
        voskel::Json cabinets = voskel::Json::array();
        for (const QString& folder : out.folders)
            cabinets.push_back(voskel::to_std(folder));
        settings["cabinets"] = cabinets;
        settings["open_folders"] = voskel::Json::array({voskel::to_std(out.big_folder)});
        voskel::save_settings(settings);
        // The sidebar trusts what it read of a file only once the file's
        // stamp is older than the file system's clock step.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return out;
    }();
    return lib;
}

// A window with the library's open notebook, its folder in view and the
// 40 MB notebook unfolded.
std::unique_ptr<voskel::NotebookWindow> library_window()
{
    const Library& lib = library();
    auto window = std::make_unique<voskel::NotebookWindow>(nullptr);
    window->resize(1000, 700);
    window->show();
    window->open_notebook(lib.open_notebook);
    QApplication::processEvents();
    window->sidebar().notebook_row(lib.huge_notebook)->setExpanded(true);
    QApplication::processEvents();
    return window;
}

void BM_refresh_sidebar(benchmark::State& state)
{
    auto window = library_window();
    for (auto _ : state)
        window->sidebar().refresh_sidebar();
    state.counters["rows"] = window->sidebar().file_tree()->topLevelItemCount();
    state.counters["parses"] = window->sidebar().lists().notebook_parses();
}
BENCHMARK(BM_refresh_sidebar)->Unit(benchmark::kMillisecond);

// A refill that must compute every row and compare it with the list.
void BM_refresh_sidebar_every_row(benchmark::State& state)
{
    auto window = library_window();
    for (auto _ : state) {
        window->sidebar().lists().invalidate_rows();
        window->sidebar().refresh_sidebar();
    }
}
BENCHMARK(BM_refresh_sidebar_every_row)->Unit(benchmark::kMillisecond);

// What a refill costs when the rows must be built anew: another folder's
// notebooks come into view each time.
void BM_refill_changed_folder(benchmark::State& state)
{
    auto window = library_window();
    const Library& lib = library();
    int i = 0;
    for (auto _ : state) {
        window->sidebar().toggle_folder(i++ % 2 ? lib.big_folder : lib.folders[0]);
    }
}
BENCHMARK(BM_refill_changed_folder)->Unit(benchmark::kMillisecond);

void BM_refresh_from_disk(benchmark::State& state)
{
    auto window = library_window();
    for (auto _ : state)
        window->sidebar().refresh_from_disk();
}
BENCHMARK(BM_refresh_from_disk)->Unit(benchmark::kMillisecond);

// A key typed into a clean tab (argument 1: the first edit, which refreshes
// the sidebar) or into a tab already changed (0), with the events it leaves
// behind handled.
void BM_keystroke_with_sidebar(benchmark::State& state)
{
    const bool first_edit = state.range(0) != 0;
    auto window = library_window();
    voskel::NoteEditor* editor = window->current_text();
    editor->setFocus();
    for (auto _ : state) {
        if (first_edit) {
            state.PauseTiming();
            window->current_page()->note().set_dirty(false);
            QApplication::processEvents();
            state.ResumeTiming();
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(editor, &release);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_keystroke_with_sidebar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
