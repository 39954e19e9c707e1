/*
 * Keeps one process-wide list of window pointers, which it does not own, behind one mutex. Each
 * public function holds that non-recursive mutex throughout, so none may call another.
 */
#include "app/window_registry.h"

#include <mutex>

namespace voskel {
namespace {

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

QList<NotebookWindow*>& windows()
{
    static QList<NotebookWindow*> list;
    return list;
}

}  // namespace

void register_window(NotebookWindow* window)
{
    std::lock_guard guard(lock());
    windows().append(window);
}

void unregister_window(NotebookWindow* window)
{
    std::lock_guard guard(lock());
    windows().removeAll(window);
}

QList<NotebookWindow*> windows_snapshot()
{
    std::lock_guard guard(lock());
    // The copy is made before the guard unlocks, so callers iterate without the lock.
    return windows();
}

NotebookWindow* first_window()
{
    std::lock_guard guard(lock());
    return windows().isEmpty() ? nullptr : windows().constFirst();
}

}  // namespace voskel
