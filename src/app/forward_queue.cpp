#include "app/forward_queue.h"

#include "archive_ui/archive_job.h"
#include "dialogs/long_work.h"
#include "document/notebook_document.h"

#include "app/notebook_window.h"
#include "app/window_registry.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace voskel {

ForwardActions window_forward_actions()
{
    ForwardActions actions;
    actions.open_notebook = [](QObject* window, const QString& path) {
        static_cast<NotebookWindow*>(window)->open_notebook(path);
    };
    actions.open_archive = [](QObject* window, const QString& path) {
        static_cast<NotebookWindow*>(window)->open_archive(path);
    };
    actions.bring_forward = [](QObject* window) {
        auto* w = static_cast<NotebookWindow*>(window);
        if (w->isMinimized())
            w->showNormal();
        w->show();
        w->raise();
        w->activateWindow();
    };
    return actions;
}

ForwardQueue::ForwardQueue(WindowProvider provider, ForwardActions actions, QObject* parent)
    : QObject(parent), _provider(std::move(provider)), _actions(std::move(actions)), _retry(new QTimer(this))
{
    _retry->setSingleShot(true);
    _retry->setInterval(RETRY_MS);
    connect(_retry, &QTimer::timeout, this, &ForwardQueue::_drain);
}

void ForwardQueue::push(const QStringList& paths)
{
    _waiting.push_back(paths);
    _drain();
}

bool ForwardQueue::_busy() const
{
    // The main loop runs at level 1 (0 where no loop runs, as in tests); a
    // higher level is the nested loop of a dialog, a menu or a drag. An open
    // that reads its file, an archive being packed or unpacked, or an
    // import, runs events of its own without such a level.
    // A name field open in place would lose the focus to the opened notebook
    // and end with whatever was typed so far.
    const QList<NotebookWindow*> windows = windows_snapshot();
    const bool naming =
        std::any_of(windows.begin(), windows.end(), [](const NotebookWindow* w) { return w->names_in_place(); });
    return _dispatching || naming || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        QThread::currentThread()->loopLevel() > 1 || NotebookDocument::opens_in_progress() > 0 ||
        archive_jobs_in_progress() > 0 || long_works_in_progress() > 0;
}

void ForwardQueue::_drain()
{
    while (!_waiting.empty()) {
        if (_busy()) {
            // A message that comes during a dispatch is picked up by this
            // loop once that dispatch returns; anything else looks again.
            if (!_dispatching)
                _retry->start();
            return;
        }
        const QStringList paths = std::move(_waiting.front());
        _waiting.pop_front();
        _dispatching = true;
        dispatch(_provider, _actions, paths);
        _dispatching = false;
    }
}

}  // namespace voskel
