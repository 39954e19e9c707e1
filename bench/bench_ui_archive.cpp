// The archive commands as a user runs them from the window: exporting the
// 500 notebooks (200 MB) of a library folder and opening the archive again,
// beside Info-ZIP's zip -6 and unzip on the same files in the same run. The
// argument says whether the progress window shows from the start (1) or
// never (0); the difference is what its updates cost.

#include "app/notebook_window.h"
#include "archive/archive.h"
#include "archive_data.h"
#include "archive_ui/archive_commands.h"
#include "archive_ui/archive_job.h"
#include "archive_ui/export_chooser.h"
#include "bench_env.h"
#include "core/json_text.h"
#include "dialogs/prompter.h"
#include "sidebar/sidebar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <climits>

namespace {

using namespace voskel;
using voskel::bench::BM_unzip;
using voskel::bench::BM_zip6;
using voskel::bench::data;
using voskel::bench::NOTEBOOK_BYTES;
using voskel::bench::NOTEBOOKS;

// Answers every file and folder dialog at once.
class BenchPrompter : public Prompter {
public:
    // Set by each benchmark before its loop; save_file returns the first and choose_folder the
    // second, so no dialog waits for a person.
    QString save_to, unpack_into;
    void info(QWidget*, const QString&, const QString&) override {}
    // Nothing is shown; the text is kept so that a failed pass can report it through
    // SkipWithError.
    void error(QWidget*, const QString&, const QString& text) override { failure = text; }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
    Answer ask_yes_no_cancel(QWidget*, const QString&, const QString&) override { return Answer::No; }
    std::optional<QString> open_file(QWidget*, const QString&, const QString&, const QStringList&) override
    {
        return std::nullopt;
    }
    std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QString&,
                                     const QStringList&) override
    {
        return save_to;
    }
    std::optional<QString> text_input(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> choose_folder(QWidget*, const QString&, const QString&) override { return unpack_into; }
    QString failure;
};

struct WindowOnLibrary {
    std::unique_ptr<NotebookWindow> window;
    // Points at the prompter the window owns, so it must not be used after the window is gone.
    BenchPrompter* prompter = nullptr;

    WindowOnLibrary()
    {
        // Must come first: it points APPDATA and HOME at a temporary folder, and the settings path
        // below is read from APPDATA. Without it the benchmark would overwrite the user's own
        // settings.
        bench::env();
        const QString folder = data().src;
        const QString settings_dir = qEnvironmentVariable("APPDATA") + QStringLiteral("/Voskel");
        QDir().mkpath(settings_dir);
        Json settings = Json::object();
        settings["cabinets"] = Json::array({to_std(folder)});
        settings["welcomed"] = true;
        settings["check_for_updates"] = false;
        QFile f(settings_dir + QStringLiteral("/settings.json"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(dump_json(settings));
        // Closing flushes the settings to disk before the window is constructed.
        f.close();
        window = std::make_unique<NotebookWindow>(nullptr);
        auto owned = std::make_unique<BenchPrompter>();
        prompter = owned.get();
        window->set_prompter(std::move(owned));
        window->show();
        // The marks are toggled, so each path is passed once on the new window; a second pass over
        // the same paths would undo the first.
        for (const QString& path : data().paths)
            window->sidebar().state().toggle_mark(SidebarState::notebook_mark(path));
    }
};

void show_progress(bool shown)
{
    // The limit is shared and outlives the benchmark, so each one sets it before its loop. INT_MAX
    // milliseconds is almost 25 days, which in practice means never.
    archive_job_limits().progress_after_ms = shown ? 0 : INT_MAX;
}

// Accepts the chooser as soon as it shows.
void accept_chooser()
{
    // The chooser is modal and holds up the caller, so it has to be accepted from inside the event
    // loop. A timer started beforehand keeps looking until the chooser is the active modal window.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        // The cast gives null when there is no modal window or it is of another kind, and the
        // timer then tries again on its next tick.
        if (auto* chooser = dynamic_cast<ExportChooser*>(QApplication::activeModalWidget())) {
            // Stopped before accepting, so no later tick can accept again. The timer has no parent
            // and frees itself through deleteLater.
            timer->stop();
            timer->deleteLater();
            chooser->accept();
        }
    });
    // A tick each millisecond keeps the wait for the chooser small beside the export being timed.
    timer->start(1);
}

void BM_window_export(benchmark::State& state)
{
    WindowOnLibrary w;
    show_progress(state.range(0) != 0);
    w.prompter->save_to = data().root + QStringLiteral("/window.vsx");
    for (auto _ : state) {
        // Needed on every pass, and before the export starts, because each timer serves one
        // chooser and then goes away.
        accept_chooser();
        if (!w.window->archive_commands().export_archive())
            state.SkipWithError(w.prompter->failure.toUtf8().constData());
    }
    state.SetBytesProcessed(state.iterations() * NOTEBOOKS * NOTEBOOK_BYTES);
}

void BM_window_open(benchmark::State& state)
{
    WindowOnLibrary w;
    show_progress(state.range(0) != 0);
    const QString archive = data().root + QStringLiteral("/window.vsx");
    // BM_window_export leaves window.vsx behind; it is written here, untimed, only when that
    // benchmark has not run.
    if (!QFile::exists(archive))
        write_archive(archive, data().paths);
    const QString out = data().root + QStringLiteral("/out-window");
    w.prompter->unpack_into = out;
    for (auto _ : state) {
        // Only open_archive is timed; emptying the folder that the prompter will name is not.
        state.PauseTiming();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        state.ResumeTiming();
        if (!w.window->open_archive(archive))
            state.SkipWithError(w.prompter->failure.toUtf8().constData());
    }
    state.SetBytesProcessed(state.iterations() * NOTEBOOKS * NOTEBOOK_BYTES);
}

}  // namespace

// Each argument is a run of its own, 0 without the progress window and then 1 with it. Export is
// registered before open, so its archive is there to be opened.
BENCHMARK(BM_window_export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_zip6)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_window_open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_unzip)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
