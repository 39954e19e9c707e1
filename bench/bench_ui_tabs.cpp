// The tab strip and the tab commands with a notebook of 5,000 tabs: a repaint,
// a hover change, a drag step that reorders, the category filter, completing
// the category list, and closing 1,000 ticked tabs at once.
#include "app/notebook_window.h"
#include "bench_env.h"
#include "categories/category_commands.h"
#include "dialogs/prompter.h"
#include "document/import_export.h"
#include "tabs/deck_sync.h"
#include "tabs/tab_commands.h"
#include "tabs/tab_deck.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace {

using voskel::TabPage;
using voskel::NotebookWindow;

// Includes the tab that a new window starts with, which is why big_window counts from 1 and adds
// 4,999 notes. The check after closing 1,000 tabs relies on this total.
constexpr int TABS = 5000;

using voskel::bench::env;

// Every question answered yes.
class YesPrompter : public voskel::Prompter {
public:
    // A dialog would block the run until someone closed it, so messages return at once and
    // questions get their answer without one being shown.
    void info(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
    voskel::Answer ask_yes_no_cancel(QWidget*, const QString&, const QString&) override { return voskel::Answer::Yes; }
    std::optional<QString> open_file(QWidget*, const QString&, const QString&, const QStringList&) override
    {
        // No path is given, so a benchmark that needs a file must override this, as Chooses does
        // below.
        return {};
    }
    std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QString&,
                                     const QStringList&) override
    {
        return {};
    }
    std::optional<QString> text_input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> choose_folder(QWidget*, const QString&, const QString&) override { return {}; }
};

// A shown window with 5,000 tabs, a third of them filed under ten categories.
std::unique_ptr<NotebookWindow> big_window()
{
    env();
    auto w = std::make_unique<NotebookWindow>(nullptr);
    w->set_prompter(std::make_unique<YesPrompter>());
    for (int i = 1; i < TABS; ++i) {
        // The remainders by 3 and by 10 are independent, so the filed tabs spread over all ten
        // categories. Tab 3 goes to "Category 3", tab 12 to "Category 2" and tab 30 to "Category
        // 0"; tabs 1 and 2 stay unfiled.
        const std::optional<QString> category =
            i % 3 == 0 ? std::optional<QString>(QStringLiteral("Category %1").arg(i % 10)) : std::nullopt;
        w->deck_sync().add_note(QStringLiteral("Tab number %1").arg(i), QStringLiteral("text of tab %1").arg(i), false,
                                std::nullopt, category);
    }
    // Comes after the notes are added, because their categories exist only from then on.
    w->category_commands().set_all_categories(true);
    w->resize(1000, 700);
    w->show();
    QApplication::processEvents();
    return w;
}

// Paints straight into the image during the call, so the cost falls inside the timed loop instead
// of waiting for a paint event. The painter ends with the function, which leaves the image free
// for the next round.
void render(QWidget* strip, QImage& image)
{
    QPainter painter(&image);
    strip->render(&painter);
}

// sendEvent delivers the move before it returns, so successive moves can't be merged in the event
// queue. The buttons argument is what tells a hover (none held) from a drag (left held); the
// event's own button is NoButton, as Qt expects for a move.
void send_move(QWidget* strip, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(strip->mapToGlobal(at)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
}

// The index counts the laid-out spans, so the deck must have been laid out first; big_window shows
// the window and handles its events for that. The height is a fixed 20 pixels from the strip's
// top.
QPoint chip_centre(voskel::TabDeck* deck, int shown_index)
{
    const auto& span = deck->spans().at(std::size_t(shown_index)).second;
    return {(span.x0 + span.x1) / 2, 20};
}

void BM_tabs_repaint(benchmark::State& state)
{
    auto w = big_window();
    QWidget* strip = w->deck().strip();
    QImage image(strip->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        w->deck().refresh();  // laid out again from scratch, as after any change
        render(strip, image);
    }
}
BENCHMARK(BM_tabs_repaint)->Unit(benchmark::kMicrosecond);

void BM_tabs_hover_change(benchmark::State& state)
{
    auto w = big_window();
    QWidget* strip = w->deck().strip();
    QImage image(strip->size(), QImage::Format_RGB32);
    // Two different chips take turns under the pointer, so each move changes the hovered chip.
    // Repeating one point would measure a move that changes nothing.
    const QPoint a = chip_centre(&w->deck(), 1), b = chip_centre(&w->deck(), 2);
    bool flip = false;
    for (auto _ : state) {
        send_move(strip, flip ? a : b, Qt::NoButton);
        render(strip, image);
        flip = !flip;
    }
}
BENCHMARK(BM_tabs_hover_change)->Unit(benchmark::kMicrosecond);

void BM_tabs_drag_step(benchmark::State& state)
{
    auto w = big_window();
    QWidget* strip = w->deck().strip();
    QImage image(strip->size(), QImage::Format_RGB32);
    const QPoint first = chip_centre(&w->deck(), 0), third = chip_centre(&w->deck(), 2);
    // Pressed once, before timing, and not released in the loop: the moves that follow all belong
    // to this one drag.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(first), QPointF(strip->mapToGlobal(first)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &press);
    TabPage* dragged = w->deck().drag_source();
    bool right = true;
    for (auto _ : state) {
        // Onto the third chip it lands second; back onto the first, first.
        send_move(strip, right ? third : first, Qt::LeftButton);
        render(strip, image);
        right = !right;
    }
    if (w->deck().index(dragged) > 1)
        state.SkipWithError("the drag did not reorder");
}
BENCHMARK(BM_tabs_drag_step)->Unit(benchmark::kMicrosecond);

// Selecting and deselecting in turn gives the filter a real change each round. "Category 3" holds
// tabs 3, 33, 63 and so on up to 4983, so 167 of the added tabs are affected.
void BM_tabs_apply_category_filter(benchmark::State& state)
{
    auto w = big_window();
    bool on = false;
    for (auto _ : state) {
        if (on)
            w->categories().select(QStringLiteral("Category 3"));
        else
            w->categories().deselect(QStringLiteral("Category 3"));
        w->category_commands().apply_category_filter();
        on = !on;
    }
}
BENCHMARK(BM_tabs_apply_category_filter)->Unit(benchmark::kMicrosecond);

void BM_tabs_used_categories(benchmark::State& state)
{
    auto w = big_window();
    // Converted once outside the loop, so only gathering the categories is timed. The pointers
    // stay good because no tab is closed here.
    const QList<voskel::Filed*> pages = voskel::as_filed(w->pages());
    for (auto _ : state)
        benchmark::DoNotOptimize(w->categories().used_categories(pages).size());
}
BENCHMARK(BM_tabs_used_categories)->Unit(benchmark::kMicrosecond);

void BM_tabs_close_1000_ticked(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto w = big_window();
        // The pages are collected before any is closed, since closing shifts the indexes of those
        // after it. Every fifth is taken, from 0 to 4995, so the closed tabs lie scattered through
        // the strip instead of in one block.
        QList<TabPage*> chosen;
        for (int i = 0; i < 1000; ++i)
            chosen.append(w->pages().at(i * 5));
        state.ResumeTiming();
        w->tab_commands()._close_tabs(chosen);
        // Timed along with the closing, so that work it leaves in the event queue counts too.
        QApplication::processEvents();
        state.PauseTiming();
        if (w->pages().size() != TABS - 1000)
            state.SkipWithError("not every chosen tab closed");
        // Destroyed while timing is paused, so tearing down the 4,000 remaining tabs isn't
        // counted.
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_tabs_close_1000_ticked)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ctrl+Tab in a notebook of 100,000 tabs: a switch, and the strip painted.
void BM_tabs_cycle_in_100k(benchmark::State& state)
{
    env();
    auto w = std::make_unique<NotebookWindow>(nullptr);
    w->set_prompter(std::make_unique<YesPrompter>());
    for (int i = 1; i < 100000; ++i)
        w->deck_sync().add_note(QStringLiteral("Tab number %1").arg(i), QString(), false, std::nullopt, std::nullopt);
    w->resize(1000, 700);
    w->show();
    QApplication::processEvents();
    QWidget* strip = w->deck().strip();
    QImage image(strip->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        // Moves on one tab per round. The loop handles no queued events, so the render below is
        // what brings the painting into the time.
        w->tab_commands().cycle_tab(1);
        render(strip, image);
    }
}
BENCHMARK(BM_tabs_cycle_in_100k)->Unit(benchmark::kMillisecond);

// Names for 100,000 tabs coming in at once (a Markdown file split by its
// headings), each made unique against the tabs there and those before it.
void BM_tabs_unique_names_100k(benchmark::State& state)
{
    auto w = big_window();
    for (auto _ : state) {
        // Made inside the timed loop, so its setup is counted. No tab is added between calls, so
        // the names already given out have to be remembered by the namer itself.
        voskel::TabCommands::Namer names = w->tab_commands().namer();
        for (int i = 0; i < 100000; ++i)
            benchmark::DoNotOptimize(names.unique(QStringLiteral("Section")));
    }
}
BENCHMARK(BM_tabs_unique_names_100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// Importing a Markdown file split by its headings into 100,000 tabs.
void BM_tabs_import_100k_headings(benchmark::State& state)
{
    class Chooses : public YesPrompter {
    public:
        QString path;
        std::optional<QString> open_file(QWidget*, const QString&, const QString&, const QStringList&) override
        {
            return path;
        }
    };
    // Deletes the folder when it goes out of scope, so it must outlive the loop that imports from
    // it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sections.md"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        state.SkipWithError("cannot write the Markdown file");
    // Every heading is the same, so each new tab's name clashes with the ones before it.
    for (int i = 0; i < 100000; ++i)
        file.write(QStringLiteral("# Section\nline %1\n").arg(i).toUtf8());
    // Flushes what is still buffered; without it the import could read a file cut short.
    file.close();
    for (auto _ : state) {
        state.PauseTiming();
        env();
        auto w = std::make_unique<NotebookWindow>(nullptr);
        auto prompter = std::make_unique<Chooses>();
        // Set before the move below, which hands the prompter to the window.
        prompter->path = path;
        w->set_prompter(std::move(prompter));
        w->show();
        QApplication::processEvents();
        state.ResumeTiming();
        w->import_export().import_markdown_split();
        QApplication::processEvents();
        state.PauseTiming();
        // The 100,000 sections plus the tab the window started with.
        if (w->pages().size() != 100001)
            state.SkipWithError("not every section came in");
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_tabs_import_100k_headings)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
