#include "dialogs/long_work.h"

#include "core/constants.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>

#include <memory>
#include <thread>

namespace voskel {

namespace {
// A count, not a flag, because an event handled inside one wait can start another.
int works_running = 0;  // GUI thread only
}  // namespace

int long_works_in_progress()
{
    return works_running;
}

void run_long_work(QWidget* parent, const LongWork& how, const std::function<void()>& work)
{
    ++works_running;
    std::atomic<bool> finished {false};
    // Woken as soon as the work ends, rather than at the next tick, so that
    // short work costs the caller no more than it takes.
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    std::thread worker([&finished, &work, loop] {
        work();
        finished = true;
        if (loop)
            loop->wakeUp();
    });

    // Wakes the loop below to look at the figures; the worker posts nothing.
    QTimer tick;
    tick.start(50);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    const auto cancelled = [&how] { return how.cancel && how.cancel->load(); };
    while (!finished) {
        if (!dialog && clock.elapsed() >= how.progress_after_ms) {
            dialog = std::make_unique<QProgressDialog>(how.label ? how.label() : QString(), QStringLiteral("Cancel"), 0,
                                                       1000, parent);
            dialog->setWindowTitle(APP_NAME);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setMinimumDuration(0);
            dialog->setAutoReset(false);
            dialog->setAutoClose(false);
            if (std::atomic<bool>* cancel = how.cancel) {
                QObject::connect(dialog.get(), &QProgressDialog::canceled, dialog.get(), [cancel] { *cancel = true; });
                QObject::connect(dialog.get(), &QDialog::rejected, dialog.get(), [cancel] { *cancel = true; });
            }
            dialog->show();
        }
        if (dialog && !cancelled()) {
            dialog->setValue(how.per_mille ? how.per_mille() : 0);
            if (how.label)
                dialog->setLabelText(how.label());
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        (dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
    }
    worker.join();
    --works_running;
}

}  // namespace voskel
