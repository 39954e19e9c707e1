/*
 * Connects archive work to run_long_work: the worker updates ArchiveProgress while the callbacks
 * read it for the display, and Cancel sets its flag. The lambdas borrow the caller's objects by
 * reference, which holds because run_archive_job returns only after the work has ended.
 */
#include "archive_ui/archive_job.h"

#include "dialogs/long_work.h"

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
    // A megabyte is 1 << 20 bytes here, so 13107200 bytes read "12.5".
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
    LongWork how;
    how.progress_after_ms = archive_job_limits().progress_after_ms;
    how.cancel = &progress.cancel;
    how.label = [&verb, &progress] { return archive_progress_text(verb, progress); };
    how.per_mille = [&progress] {
        const qint64 total = progress.bytes_total.load();
        // Until the worker has set a total this gives 0 instead of dividing by zero; 50 of 200 MB
        // gives 250.
        return total > 0 ? int(1000 * double(progress.bytes_done.load()) / double(total)) : 0;
    };
    ++jobs_running;
    // The hook is copied on the calling thread, so the worker never reads the shared limits.
    run_long_work(parent, how, [&work, &progress, hold = archive_job_limits().before_work] {
        if (hold)
            hold(progress);
        work();
    });
    --jobs_running;
}

}  // namespace voskel
