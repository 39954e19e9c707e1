#include "archive_ui/archive_job.h"

#include "core/constants.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>

#include <memory>
#include <thread>

namespace voskel {
namespace {
std::atomic<int> jobs_running {0};
}  // namespace

ArchiveJobLimits& archive_job_limits()
{
    static ArchiveJobLimits limits;
    return limits;
}

int archive_jobs_in_progress()
{
    return jobs_running.load();
}

QString archive_progress_text(const QString& verb, const ArchiveProgress& progress)
{
    const auto mb = [](qint64 bytes) { return QString::number(double(bytes) / double(1 << 20), 'f', 1); };
    const QString current = progress.current();
    return QStringLiteral("%1 %2\n%3 of %4 notebooks, %5 of %6 MB")
        .arg(verb, current.isEmpty() ? QStringLiteral("...") : current)
        .arg(progress.files_done.load())
        .arg(progress.files_total.load())
        .arg(mb(progress.bytes_done.load()), mb(progress.bytes_total.load()));
}

void run_archive_job(QWidget* parent, const QString& verb, ArchiveProgress& progress, const std::function<void()>& work)
{
    // The worker is joined before this returns, so it may use the caller's
    // objects as they are.
    std::atomic<bool> finished {false};
    std::thread worker([&finished, &work, &progress, hold = archive_job_limits().before_work] {
        if (hold)
            hold(progress);
        work();
        finished = true;
    });
    ++jobs_running;

    // Wakes the loop below to look at the figures; the worker posts nothing.
    QTimer tick;
    tick.start(50);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    while (!finished) {
        if (!dialog && clock.elapsed() >= archive_job_limits().progress_after_ms) {
            dialog = std::make_unique<QProgressDialog>(archive_progress_text(verb, progress), QStringLiteral("Cancel"),
                                                       0, 1000, parent);
            dialog->setWindowTitle(APP_NAME);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setMinimumDuration(0);
            dialog->setAutoReset(false);
            dialog->setAutoClose(false);
            ArchiveProgress* p = &progress;
            // Cancel, Escape and the close button all stop the work; the
            // worker notices at its next step.
            QObject::connect(dialog.get(), &QProgressDialog::canceled, dialog.get(), [p] { p->cancel = true; });
            QObject::connect(dialog.get(), &QDialog::rejected, dialog.get(), [p] { p->cancel = true; });
            dialog->show();
        }
        if (dialog && !progress.cancel) {
            const qint64 total = progress.bytes_total.load();
            dialog->setValue(total > 0 ? int(1000 * double(progress.bytes_done.load()) / double(total)) : 0);
            dialog->setLabelText(archive_progress_text(verb, progress));
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        (dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
    }
    worker.join();
    dialog.reset();
    --jobs_running;
}

}  // namespace voskel
