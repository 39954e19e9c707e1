#pragma once
// Carries results from worker threads to one object of the GUI thread. The
// owner detaches the relay before it goes; from then on whatever a worker
// still hands over is dropped, so a result can never reach a closed window.
// Workers keep the relay alive through their shared pointer.

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace voskel {

class MainThreadRelay {
public:
    static std::shared_ptr<MainThreadRelay> create(QObject* target)
    {
        return std::shared_ptr<MainThreadRelay>(new MainThreadRelay(target));
    }

    // GUI thread, before the target is destroyed.
    void detach()
    {
        std::lock_guard lock(_mutex);
        _target = nullptr;
    }

    // Any thread: runs `work` on the target's thread, unless the target has
    // gone (or goes before the queued call is reached, which Qt drops).
    void post(std::function<void()> work)
    {
        std::lock_guard lock(_mutex);
        if (_target)
            QMetaObject::invokeMethod(_target, std::move(work), Qt::QueuedConnection);
    }

private:
    explicit MainThreadRelay(QObject* target) : _target(target) {}

    std::mutex _mutex;
    QObject* _target;
};

// Starts `work` on a detached thread named `name` (15 characters at most are
// kept): it never keeps the process alive.
void start_worker(const char* name, std::function<void()> work);

}  // namespace voskel
