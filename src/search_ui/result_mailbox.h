#pragma once
// Carries one search's results from its worker threads to the panel on the
// GUI thread. The results wait under a standard mutex (which
// ThreadSanitizer sees) and only a bare wake-up goes through Qt's queue; a
// closed mailbox takes nothing more, so a stopped search or a closed panel
// hears nothing of what its workers still find.

#include "library_search/search_hits.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace voskel {

class ResultMailbox : public std::enable_shared_from_this<ResultMailbox> {
public:
    // `owner` lives on the GUI thread; `ready` runs there when results or
    // the end arrive, while the owner lives and the mailbox is open.
    static std::shared_ptr<ResultMailbox> create(QObject* owner, std::function<void()> ready);

    // Any thread.
    void post(NotebookHits hits);
    void post_finished();
    // GUI thread.
    std::vector<NotebookHits> take();
    bool finished();
    void close();

private:
    ResultMailbox(QObject* owner, std::function<void()> ready);
    void _wake();

    std::mutex _lock;
    std::vector<NotebookHits> _pending;
    bool _finished = false;
    bool _woken = false;
    bool _closed = false;
    QObject* _owner;               // read by workers under the lock, cleared by close()
    QPointer<QObject> _guard;      // GUI thread only
    std::function<void()> _ready;  // GUI thread only
};

}  // namespace voskel
