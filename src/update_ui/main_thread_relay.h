#pragma once
// Carries work from worker threads to the GUI thread, on behalf of one
// owner object. The owner detaches the relay before it goes; from then on
// whatever a worker still hands over is dropped, so a result can never reach
// a closed window. Workers keep the relay alive through their shared pointer.
//
// The work itself travels through a queue under a standard mutex, and only a
// bare event goes through Qt's own queue to wake the GUI thread: the hand-over
// stays visible to ThreadSanitizer, which cannot see inside Qt's locks.

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace voskel {

class MainThreadRelay {
public:
    // `owner` lives on the GUI thread; the relay's receiver is its child.
    static std::shared_ptr<MainThreadRelay> create(QObject* owner);

    // GUI thread, before the owner is destroyed.
    void detach();
    // Any thread: runs `work` on the GUI thread, unless the relay was
    // detached first.
    void post(std::function<void()> work);

private:
    class Receiver;
    MainThreadRelay() = default;
    void _drain();

    std::mutex _mutex;
    Receiver* _receiver = nullptr;
    std::deque<std::function<void()>> _queue;
};

// Starts `work` on a detached thread named `name` (15 characters at most are
// kept): it never keeps the process alive.
void start_worker(const char* name, std::function<void()> work);

}  // namespace voskel
