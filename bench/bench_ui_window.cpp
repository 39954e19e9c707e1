// The window as a user feels it: opening and saving a big notebook, repainting
// a strip of thousands of tabs, the status bar's counts per keystroke, a key
// in a huge line and a tab of many empty lines.
#include "app/notebook_window.h"
#include "bench_env.h"
#include "core/atomic_file.h"
#include "editor/note_editor.h"
#include "notebook_fixture.h"
#include "tabs/deck_sync.h"
#include "tabs/tab_deck.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

using voskel::bench::env;

QString big_notebook_path()
{
    static const QString path = [] {
        const QString p = env().dir.filePath(QStringLiteral("big.vsk"));
        (void)voskel::atomic_write(p, voskel::bench::generated_notebook(2000, 20000));
        return p;
    }();
    return path;
}

void BM_open_big_notebook(benchmark::State& state)
{
    const QString path = big_notebook_path();
    voskel::NotebookWindow window(nullptr);
    for (auto _ : state) {
        window.open_notebook(path);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_open_big_notebook)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_save_big_notebook(benchmark::State& state)
{
    const QString path = big_notebook_path();
    voskel::NotebookWindow window(nullptr);
    window.open_notebook(path);
    const QString target = env().dir.filePath(QStringLiteral("saved.vsk"));
    for (auto _ : state) {
        window.document().notebook().mark_structural();
        benchmark::DoNotOptimize(window.document()._write(target));
    }
}
BENCHMARK(BM_save_big_notebook)->Unit(benchmark::kMillisecond)->Iterations(5);

// Saving a tab of 200 million characters after an edit in its middle; the
// counter is how far the process's peak memory rose (MB), the text itself
// taking 400 MB.
void BM_save_edited_200m_tab(benchmark::State& state)
{
    voskel::NotebookWindow window(nullptr);
    QString text;
    {
        const QString line = QStringLiteral("a line of ordinary words for the editor to hold\n");
        text.reserve(200'000'000);
        while (text.size() < 200'000'000)
            text += line;
    }
    voskel::NoteEditor* editor = window.deck_sync().add_note(QStringLiteral("Big"), text)->text();
    text = QString();
    editor->set_text_cursor(voskel::TextCursor(&editor->buffer(), editor->buffer().size() / 2));
    editor->insert_text(QStringLiteral("edit"));
    const QString target = env().dir.filePath(QStringLiteral("edited.vsk"));
    const auto peak_mb = [] {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_maxrss) / 1024;
    };
    const double before = peak_mb();
    for (auto _ : state)
        benchmark::DoNotOptimize(window.document()._write(target));
    state.counters["peak_rise_mb"] = peak_mb() - before;
}
BENCHMARK(BM_save_edited_200m_tab)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_strip_repaint_5000_tabs(benchmark::State& state)
{
    voskel::NotebookWindow window(nullptr);
    for (int i = 0; i < 4999; ++i)
        window.deck_sync().add_note(QStringLiteral("Some tab %1").arg(i), QString(), false);
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    QWidget* strip = window.deck().strip();
    QImage image(strip->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        window.deck().refresh();  // a full relayout each time, as after any change
        QPainter painter(&image);
        strip->render(&painter);
    }
}
BENCHMARK(BM_strip_repaint_5000_tabs)->Unit(benchmark::kMicrosecond);

// One keystroke in a 20 MB tab; with argument 1 the status bar is updated as
// after every key, with 0 it shows what the editor itself costs.
void BM_keystroke_in_20mb_tab(benchmark::State& state)
{
    const bool with_status = state.range(0) != 0;
    voskel::NotebookWindow window(nullptr);
    const auto tabs = voskel::bench::generated_tabs(1, 20'000'000);
    window.deck_sync().add_note(QStringLiteral("big"), tabs[0].content, true);
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    voskel::NoteEditor* editor = window.current_text();
    window.refresh_status();  // first count of the whole text
    for (auto _ : state) {
        editor->insert_text(QStringLiteral("x"));
        if (with_status)
            window.refresh_status();
    }
}
BENCHMARK(BM_keystroke_in_20mb_tab)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A key and the repaint after it in a tab that holds one line of 1 MiB
// without a break opportunity (a minified file, a hex dump), under word wrap.
void BM_keystroke_in_1mib_line(benchmark::State& state)
{
    voskel::NotebookWindow window(nullptr);
    window.deck_sync().add_note(QStringLiteral("line"), QString(1 << 20, u'x'), true);
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    voskel::NoteEditor* editor = window.current_text();
    for (auto _ : state) {
        editor->insert_text(QStringLiteral("x"));
        editor->viewport()->repaint();
    }
}
BENCHMARK(BM_keystroke_in_1mib_line)->Unit(benchmark::kMillisecond);

// Building the editor of a tab of 200,000 empty lines, per line.
void BM_editor_of_empty_lines(benchmark::State& state)
{
    const QString text(200'000, u'\n');
    for (auto _ : state) {
        voskel::NotebookWindow window(nullptr);
        window.deck_sync().add_note(QStringLiteral("lines"), text, true);
        window.resize(1000, 700);
        window.show();
        benchmark::DoNotOptimize(window.current_text());  // builds the editor now
        window.refresh_status();
    }
    state.SetItemsProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_editor_of_empty_lines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
