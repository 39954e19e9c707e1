// The quick switcher as a user feels it, in a shown window with 10,000 tabs
// and 5,000 notebooks in a remembered folder: each keystroke in its field
// (ranking every entry and painting the rows in sight), and opening it.
#include "app/notebook_window.h"
#include "bench_env.h"
#include "core/window_settings.h"
#include "dialogs/prompter.h"
#include "switcher/switcher_box.h"
#include "switcher/switcher_model.h"
#include "tabs/deck_sync.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>

#include <memory>

namespace {

using voskel::NotebookWindow;
using voskel::bench::env;

constexpr int TABS = 10'000;
constexpr int NOTEBOOKS = 5'000;

// Names of a few words each, varied as a real library's are.
QString name_of(int i, const char* kind)
{
    static const char* words[] = {"plan",  "ideas", "shopping", "work",   "meeting", "draft", "recipes", "travel",
                                  "notes", "todo",  "journal",  "budget", "reading", "log",   "project", "käse"};
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QString::fromUtf8(words[i % 16]), QString::fromUtf8(words[(i / 16) % 16]), QString::fromLatin1(kind))
        .arg(i);
}

// The folder of notebooks, written once for every benchmark here.
const QString& library()
{
    static const QString folder = [] {
        const QString path = env().dir.filePath(QStringLiteral("library"));
        QDir().mkpath(path);
        for (int i = 0; i < NOTEBOOKS; ++i) {
            QFile file(path + u'/' + name_of(i, "book") + QStringLiteral(".vsk"));
            if (file.open(QIODevice::WriteOnly))
                file.write("{}");
        }
        return path;
    }();
    return folder;
}

std::unique_ptr<NotebookWindow> big_window()
{
    auto w = std::make_unique<NotebookWindow>(nullptr);
    for (int i = 1; i < TABS; ++i)
        w->deck_sync().add_note(name_of(i, "tab"), QString(), false);
    w->settings().set_cabinets({library()});
    w->resize(1000, 700);
    w->show();
    QApplication::processEvents();
    return w;
}

void type_key(QWidget* field, QChar c)
{
    const int key = c == u' ' ? Qt::Key_Space : Qt::Key_A + (c.toLower().unicode() - u'a');
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &release);
}

// One keystroke: the key into the field, then the list painted as the
// screen would show it.
void BM_switcher_keystroke(benchmark::State& state)
{
    const auto window = big_window();
    NotebookWindow& w = *window;
    w.open_go_to();
    voskel::SwitcherBox& box = *w.switcher();
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    const QString query = QStringLiteral("plan work 12");
    qsizetype at = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        if (at == query.size()) {
            state.PauseTiming();
            box.field()->clear();
            at = 0;
            state.ResumeTiming();
        }
        type_key(box.field(), query[at++]);
        QPainter painter(&image);
        box.render(&painter);
        rows += box.model().rowCount();
    }
    state.counters["entries"] = TABS + NOTEBOOKS;
    state.counters["rows_shown_avg"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    box.dismiss();
}
BENCHMARK(BM_switcher_keystroke)->Unit(benchmark::kMillisecond);

// Ctrl+P: the tabs listed and the folder's notebooks read, then shown.
void BM_switcher_open(benchmark::State& state)
{
    const auto window = big_window();
    NotebookWindow& w = *window;
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        w.open_go_to();
        QPainter painter(&image);
        w.switcher()->render(&painter);
        state.PauseTiming();
        w.switcher()->dismiss();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_switcher_open)->Unit(benchmark::kMillisecond);

}  // namespace
