#include "editor/change_listeners.h"

#include <algorithm>

namespace voskel {

void ChangeListeners::subscribe(QObject* context, std::function<void()> changed)
{
    // One callback a context: subscribing again replaces it, so that a view
    // handed the same source twice is not told twice.
    const auto known = std::find_if(_listeners.begin(), _listeners.end(),
                                    [context](const Listener& l) { return l.context == context; });
    if (known != _listeners.end()) {
        known->changed = std::move(changed);
        return;
    }
    _listeners.push_back({context, std::move(changed)});
    QObject::connect(context, &QObject::destroyed, &_anchor, [this, context] {
        std::erase_if(_listeners, [context](const Listener& l) { return l.context == context; });
    });
}

void ChangeListeners::notify() const
{
    const auto listeners = _listeners;
    for (const Listener& l : listeners) {
        // An earlier callback may have ended this one's context.
        if (std::any_of(_listeners.begin(), _listeners.end(),
                        [&l](const Listener& now) { return now.context == l.context; }))
            l.changed();
    }
}

}  // namespace voskel
