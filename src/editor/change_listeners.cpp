#include "editor/change_listeners.h"

#include <algorithm>

namespace voskel {

void ChangeListeners::subscribe(QObject* context, std::function<void()> changed)
{
    _listeners.push_back({context, std::move(changed)});
    QObject::connect(context, &QObject::destroyed, &_anchor, [this, context] {
        std::erase_if(_listeners, [context](const Listener& l) { return l.context == context; });
    });
}

void ChangeListeners::notify() const
{
    const auto listeners = _listeners;
    for (const Listener& l : listeners)
        l.changed();
}

}  // namespace voskel
