// Single-instance hand-over: from a launcher's call to the file reaching the
// primary's main thread.

#include "instance/singleton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace voskel;

namespace {

// One pass is a full round trip: forward a path, then run the event loop until the listener's
// callback has counted it.
void BM_hand_over(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_instance";
    static char* argv[] = {name, nullptr};
    // The library may call this function several times while it settles the iteration count, but a
    // process can have only one application object. It keeps a reference to argc, so that is
    // static too.
    static QCoreApplication app(argc, argv);
    const QString home = QDir::tempPath() + QStringLiteral("/voskel-bench-instance");
    QDir().mkpath(home);
    ::setenv("APPDATA", home.toLocal8Bit().constData(), 1);
    const QString file = home + QStringLiteral("/a.vsk");
    QFile(file).open(QIODevice::WriteOnly);

    // Declared before the listener, whose callbacks refer to both, so they are destroyed after it.
    QObject window;
    int opened = 0;
    auto listener = start_singleton_listener([&]() -> QObject* { return &window; },
                                             [&](const QStringList& paths) { opened += int(paths.size()); });
    for (auto _ : state) {
        const int before = opened;
        if (!try_forward_to_primary({file}))
            state.SkipWithError("not acknowledged");
        // An acknowledgement alone does not end the pass; the count must have risen.
        while (opened == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

}  // namespace

BENCHMARK(BM_hand_over)->Unit(benchmark::kMicrosecond)->UseRealTime();
