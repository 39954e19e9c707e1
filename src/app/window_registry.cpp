#include "app/window_registry.h"

#include <mutex>

namespace voskel {
namespace {

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

QList<Voskel*>& windows()
{
    static QList<Voskel*> list;
    return list;
}

}  // namespace

void register_window(Voskel* window)
{
    std::lock_guard guard(lock());
    windows().append(window);
}

void unregister_window(Voskel* window)
{
    std::lock_guard guard(lock());
    windows().removeAll(window);
}

QList<Voskel*> windows_snapshot()
{
    std::lock_guard guard(lock());
    return windows();
}

Voskel* first_window()
{
    std::lock_guard guard(lock());
    return windows().isEmpty() ? nullptr : windows().constFirst();
}

}  // namespace voskel
