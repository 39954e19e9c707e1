/*
 * Collects hits from several threads and turns bursts of posts into single wake-ups. A post
 * appends under the lock and queues one call of the ready callback, whose receiver drains
 * everything with take(). The flags share that lock, so a post either lands before close() or is
 * ignored.
 */
#include "search_ui/result_mailbox.h"

#include <QMetaObject>

namespace voskel {

std::shared_ptr<ResultMailbox> ResultMailbox::create(QObject* owner, std::function<void()> ready)
{
    return std::shared_ptr<ResultMailbox>(new ResultMailbox(owner, std::move(ready)));
}

ResultMailbox::ResultMailbox(QObject* owner, std::function<void()> ready)
    : _owner(owner), _guard(owner), _ready(std::move(ready))
{}

void ResultMailbox::post(NotebookHits hits)
{
    std::lock_guard g(_lock);
    if (_closed)
        return;
    _pending.push_back(std::move(hits));
    _wake();
}

void ResultMailbox::post_finished()
{
    std::lock_guard g(_lock);
    if (_closed)
        return;
    _finished = true;
    _wake();
}

// Expects the caller to hold _lock, as it reads _woken and _owner without locking.
void ResultMailbox::_wake()
{
    if (_woken)
        return;
    _woken = true;
    // The owner outlives the open mailbox (it closes it before it goes),
    // and a wake-up still queued when it goes is dropped with it.
    QMetaObject::invokeMethod(
        _owner,
        [self = shared_from_this()] {
            {
                std::lock_guard g(self->_lock);
                // Lowered before the callback runs, so hits posted while it drains the list queue
                // a fresh wake-up.
                self->_woken = false;
                if (self->_closed)
                    return;
            }
            // Runs with the lock released, because take() and finished() lock the same
            // non-recursive mutex.
            if (self->_guard && self->_ready)
                self->_ready();
        },
        Qt::QueuedConnection);
}

std::vector<NotebookHits> ResultMailbox::take()
{
    std::lock_guard g(_lock);
    std::vector<NotebookHits> out;
    out.swap(_pending);
    return out;
}

bool ResultMailbox::finished()
{
    std::lock_guard g(_lock);
    return _finished;
}

void ResultMailbox::close()
{
    // Declared before the guard, so the leftover hits are destroyed after the unlock.
    std::vector<NotebookHits> dropped;
    std::lock_guard g(_lock);
    _closed = true;
    _owner = nullptr;
    dropped.swap(_pending);
}

}  // namespace voskel
