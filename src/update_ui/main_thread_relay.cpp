/*
 * Moves closures from worker threads to the GUI thread. post() queues a closure and sends a bare
 * wake event to the receiver, whose event() calls _drain() to run what is queued. One mutex guards
 * both the queue and the receiver pointer; detach() clears the two together, and later posts are
 * dropped.
 */
#include "update_ui/main_thread_relay.h"

#include "core/thread_order.h"

#include <QCoreApplication>
#include <QEvent>

#include <pthread.h>

#include <cstring>
#include <thread>

namespace voskel {
namespace {

// Registered on first use from whichever thread comes first; the static's initialization is
// thread-safe, so every caller gets the same number.
QEvent::Type wake_type()
{
    static const int type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
}

}  // namespace

class MainThreadRelay::Receiver : public QObject {
public:
    // The link back is weak, so a wake event that arrives after the last shared pointer is gone
    // finds nothing to drain.
    Receiver(QObject* owner, std::weak_ptr<MainThreadRelay> relay) : QObject(owner), _relay(std::move(relay)) {}

    bool event(QEvent* e) override
    {
        taking_over_at(this);
        if (e->type() != wake_type())
            return QObject::event(e);
        if (const auto relay = _relay.lock())
            relay->_drain();
        return true;
    }

private:
    std::weak_ptr<MainThreadRelay> _relay;
};

std::shared_ptr<MainThreadRelay> MainThreadRelay::create(QObject* owner)
{
    std::shared_ptr<MainThreadRelay> relay(new MainThreadRelay);
    relay->_receiver = new Receiver(owner, relay);
    return relay;
}

void MainThreadRelay::detach()
{
    // Declared before the lock guard and so destroyed after it: destructors of captured objects
    // run without the mutex held.
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(_mutex);
    _receiver = nullptr;
    // Destroyed when the lock is released, on this thread.
    dropped.swap(_queue);
}

void MainThreadRelay::post(std::function<void()> work)
{
    std::lock_guard lock(_mutex);
    if (!_receiver)
        return;
    _queue.push_back(std::move(work));
    // Under the lock: the receiver cannot be detached and destroyed meanwhile.
    auto* wake = new QEvent(wake_type());
    handing_over_to(_receiver);
    QCoreApplication::postEvent(_receiver, wake);
}

void MainThreadRelay::_drain()
{
    // One wake event may run several closures; the events left over then find the queue empty. The
    // lock is let go before work() so that a closure can itself post or detach, and the receiver
    // is tested again each round so that a detach ends the loop.
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(_mutex);
            if (_queue.empty() || !_receiver)
                return;
            work = std::move(_queue.front());
            _queue.pop_front();
        }
        work();
    }
}

// Only the pointer `name` is captured, so the text must outlive the thread's start; a string
// literal does. An exception that escapes `work` ends the process.
void start_worker(const char* name, std::function<void()> work)
{
    std::thread([name, work = std::move(work)] {
        // Linux keeps 15 characters of a thread's name and refuses longer ones.
        char shown[16] = {0};
        std::strncpy(shown, name, sizeof shown - 1);
        pthread_setname_np(pthread_self(), shown);
        work();
    }).detach();
}

}  // namespace voskel
