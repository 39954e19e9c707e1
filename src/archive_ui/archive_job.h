#pragma once
// Runs one archive write or unpacking on a thread of its own while the window
// shows how far it has come. The caller waits in a local event loop, as an
// open does: until the progress window shows, input to the program is held
// back; once it shows it is modal to the window and offers Cancel.

#include "archive/archive.h"

#include <QString>

#include <functional>

class QWidget;

namespace voskel {

struct ArchiveJobLimits {
    // Work that takes longer shows the progress window.
    int progress_after_ms = 300;
    // Runs on the worker before the work (tests hold the work there).
    std::function<void(ArchiveProgress&)> before_work;
};
ArchiveJobLimits& archive_job_limits();

// Jobs running in this process, in every window.
int archive_jobs_in_progress();

// The progress window's text: "Packing Plans.vsk\n3 of 500 notebooks, 12.5 of 200.0 MB".
QString archive_progress_text(const QString& verb, const ArchiveProgress& progress);

// Runs `work` on a worker thread and returns once it has finished, cancelled
// or not. `progress` is the one `work` reports to; Cancel sets its flag.
void run_archive_job(QWidget* parent, const QString& verb, ArchiveProgress& progress,
                     const std::function<void()>& work);

}  // namespace voskel
