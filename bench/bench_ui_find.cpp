// Find and replace as a user feels them, through the dialog of a shown
// window: replace all of a million matches, finding the one match at the end
// of a huge tab, replace all across thousands of tabs never shown, and
// importing a big text file beside opening it.
#include "app/notebook_window.h"
#include "bench_env.h"
#include "dialogs/prompter.h"
#include "document/import_export.h"
#include "document/notebook_document.h"
#include "editor/note_editor.h"
#include "find/find_dialog.h"
#include "notebook_fixture.h"
#include "tabs/deck_sync.h"
#include "tabs/tab_page.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

#include <memory>

namespace {

using voskel::bench::env;

std::unique_ptr<voskel::NotebookWindow> shown_window()
{
    auto window = std::make_unique<voskel::NotebookWindow>(nullptr);
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    return window;
}

voskel::FindDialog& dialog(voskel::NotebookWindow& window, const QString& find, const QString& replace, bool match_case)
{
    window.open_find();
    voskel::FindDialog& d = *window.find_dialog();
    d.find_field()->setText(find);
    d.replace_field()->setText(replace);
    d.case_box()->setChecked(match_case);
    return d;
}

// 10 MB in one tab, a match every ten characters. Each round swaps the
// matches back and forth, so every round replaces a million of them.
void BM_replace_all_1m_matches_in_10mb(benchmark::State& state)
{
    QString text;
    text.reserve(10'000'000);
    while (text.size() < 10'000'000)
        text += QStringLiteral("one two x\n");
    auto window = shown_window();
    window->deck_sync().add_note(QStringLiteral("big"), text, true);
    QApplication::processEvents();
    voskel::FindDialog& d = dialog(*window, QStringLiteral("x"), QStringLiteral("y"), true);
    bool forth = true;
    for (auto _ : state) {
        d.find_field()->setText(forth ? QStringLiteral("x") : QStringLiteral("y"));
        d.replace_field()->setText(forth ? QStringLiteral("y") : QStringLiteral("x"));
        d.replace_all();
        QApplication::processEvents();  // the editor shows the new text
        forth = !forth;
    }
    state.counters["matches"] = 1'000'000;
}
BENCHMARK(BM_replace_all_1m_matches_in_10mb)->Unit(benchmark::kMillisecond)->Iterations(4);

// A 100 MB tab whose only match is its last word, searched from the start.
// First argument: 1 keeps case, 0 ignores it. Second: 1 when the text was
// just edited (the editor's text is read out afresh), 0 for the steps that
// follow (Return pressed again).
void BM_find_next_in_100mb_match_at_end(benchmark::State& state)
{
    const bool match_case = state.range(0) != 0;
    const bool after_edit = state.range(1) != 0;
    QString text = voskel::bench::generated_tabs(1, 100'000'000)[0].content;
    text += QStringLiteral(" needle");
    auto window = shown_window();
    window->deck_sync().add_note(QStringLiteral("huge"), text, true);
    text.clear();
    QApplication::processEvents();
    voskel::FindDialog& d = dialog(*window, QStringLiteral("Needle"), QString(), match_case);
    if (match_case)
        d.find_field()->setText(QStringLiteral("needle"));
    voskel::NoteEditor* editor = window->current_text();
    (void)editor->content();  // as after a first search
    for (auto _ : state) {
        state.PauseTiming();
        editor->set_text_cursor(voskel::TextCursor(&editor->buffer()));
        if (after_edit) {
            editor->insert_text(QStringLiteral("x"));
            editor->undo();
            editor->set_text_cursor(voskel::TextCursor(&editor->buffer()));
        }
        QApplication::processEvents();
        state.ResumeTiming();
        benchmark::DoNotOptimize(d.find_next());
        QApplication::processEvents();  // scrolled to the match and painted
    }
}
BENCHMARK(BM_find_next_in_100mb_match_at_end)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A 40 MB notebook of 2,000 tabs, only the first ever shown; every tab holds
// matches. Each round swaps them back and forth.
void BM_replace_all_across_2000_tabs(benchmark::State& state)
{
    auto window = shown_window();
    const auto records = voskel::bench::generated_tabs(2000, 20'000);
    for (const auto& record : records)
        window->deck_sync().add_note(record.name, record.content, false);
    QApplication::processEvents();
    voskel::FindDialog& d = dialog(*window, QStringLiteral("plan"), QStringLiteral("PLAN"), true);
    bool forth = true;
    for (auto _ : state) {
        d.find_field()->setText(forth ? QStringLiteral("plan") : QStringLiteral("PLAN"));
        d.replace_field()->setText(forth ? QStringLiteral("PLAN") : QStringLiteral("plan"));
        d.replace_all();
        QApplication::processEvents();
        forth = !forth;
    }
    int built = 0;
    for (voskel::TabPage* page : window->pages())
        built += page->has_editor() ? 1 : 0;
    state.counters["editors_built"] = built;
}
BENCHMARK(BM_replace_all_across_2000_tabs)->Unit(benchmark::kMillisecond)->Iterations(4);

// Answers every file question with one path.
class FixedPrompter : public voskel::QtPrompter {
public:
    explicit FixedPrompter(QString path) : _path(std::move(path)) {}
    std::optional<QString> open_file(QWidget*, const QString&, const QString&, const QStringList&) override
    {
        return _path;
    }

private:
    QString _path;
};

QString text_file_20mb()
{
    static const QString path = [] {
        const QString p = env().dir.filePath(QStringLiteral("big.txt"));
        QFile file(p);
        (void)file.open(QIODevice::WriteOnly);
        file.write(voskel::bench::generated_tabs(1, 20'000'000)[0].content.toUtf8());
        return p;
    }();
    return path;
}

// A 20 MB text file to a usable tab: by import (argument 1) or by opening
// it as the notebook (argument 0).
void BM_import_or_open_20mb_text(benchmark::State& state)
{
    const bool import = state.range(0) != 0;
    const QString path = text_file_20mb();
    for (auto _ : state) {
        state.PauseTiming();
        auto window = shown_window();
        window->set_prompter(std::make_unique<FixedPrompter>(path));
        state.ResumeTiming();
        if (import) {
            window->import_export().import_text();
        } else {
            window->open_notebook(path);
            while (window->document().is_opening())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QApplication::processEvents();  // the tab shown and painted
        state.PauseTiming();
        window->document().clear_dirty();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_import_or_open_20mb_text)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
