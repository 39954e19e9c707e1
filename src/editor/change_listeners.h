#pragma once
// Callbacks to run when something changes, each kept while the object given
// with it lives: a view that goes is dropped without telling. GUI thread only.

#include <QObject>

#include <functional>
#include <vector>

namespace voskel {

class ChangeListeners {
public:
    ChangeListeners() = default;
    ChangeListeners(const ChangeListeners&) = delete;
    ChangeListeners& operator=(const ChangeListeners&) = delete;

    // One callback per context: subscribing the same context again
    // replaces its callback.
    void subscribe(QObject* context, std::function<void()> changed);
    // Runs every callback whose context still lives; one may subscribe
    // another meanwhile.
    void notify() const;

private:
    struct Listener {
        QObject* context;
        std::function<void()> changed;
    };
    std::vector<Listener> _listeners;
    QObject _anchor;  // the context of the removals, gone with this
};

}  // namespace voskel
