#pragma once
// Work that can take long runs on a thread of its own while the caller waits
// in a local event loop: until the progress window shows, input to the
// program is held back (it would act on what the work is about to change);
// once it shows, it is modal to the window and offers Cancel.

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

namespace voskel {

struct LongWork {
    // Work that takes longer than this shows the progress window.
    int progress_after_ms = 500;
    // Set by Cancel, Escape or the window's close button; the work looks at
    // it between steps and stops.
    std::atomic<bool>* cancel = nullptr;
    // The window's text and how far the work has come (0 to 1000), asked
    // on the GUI thread while the work runs.
    std::function<QString()> label;
    std::function<int()> per_mille;
};

// Runs `work` on a worker thread and returns once it has finished,
// cancelled or not. The worker is joined before this returns, so `work` may
// use the caller's objects as they are.
void run_long_work(QWidget* parent, const LongWork& how, const std::function<void()>& work);
// How many run_long_work calls are waiting in this process: each runs events
// of its own, without a nested event loop that other code could see.
int long_works_in_progress();

}  // namespace voskel
