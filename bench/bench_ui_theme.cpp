// Switching the theme with a thousand tabs open: the application palette,
// every follower (each tab's editor among them) and the repaint of the shown
// window, from the choice to the last pixel on screen. A tab's editor is
// made when the tab is first shown; the second case has made all of them,
// as after a find through every tab.
#include "app/notebook_window.h"
#include "bench_env.h"
#include "core/atomic_file.h"
#include "notebook_fixture.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

using voskel::bench::env;

void BM_switch_theme_1000_tabs(benchmark::State& state)
{
    const QString path = env().dir.filePath(QStringLiteral("theme-1000.vsk"));
    (void)voskel::atomic_write(path, voskel::bench::generated_notebook(1000, 2000));
    voskel::NotebookWindow window(nullptr);
    window.open_notebook(path);
    if (state.range(0) == 1)
        for (voskel::TabPage* page : window.pages())
            benchmark::DoNotOptimize(page->text());
    window.show();
    QApplication::processEvents();
    voskel::Theme& theme = voskel::Theme::ensure();
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        theme.set_choice(dark ? voskel::ThemeChoice::Dark : voskel::ThemeChoice::Light);
        // What the switch queued: the sidebar's refresh, then the paint.
        QApplication::processEvents();
        window.repaint();
    }
    theme.set_choice(voskel::ThemeChoice::Desktop);
    state.counters["tabs"] = double(window.pages().size());
}
BENCHMARK(BM_switch_theme_1000_tabs)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("every_editor_made")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
