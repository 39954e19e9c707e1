#pragma once
// Files handed over by later launches wait here until the program is free to
// open them. Opening replaces the window's notebook; done inside the event
// loop of an open question or file dialog (or of a popup menu or a drag), it
// would pull the document from under the command that waits for the answer,
// and that command would then save or drop the wrong text. So each message
// waits until no modal dialog, popup, nested event loop or name field being
// typed into in place is open and no earlier message is still being opened;
// then they run in the order they came.
// The queue owns the waiting messages and nothing else.

#include "instance/singleton.h"

#include <QObject>
#include <QStringList>

#include <deque>

class QTimer;

namespace voskel {

// What `dispatch` does with a notebook window: open_notebook, and restore,
// raise and focus it.
ForwardActions window_forward_actions();

class ForwardQueue : public QObject {
public:
    // How often waiting messages look again whether the program is free.
    static constexpr int RETRY_MS = 50;

    ForwardQueue(WindowProvider provider, ForwardActions actions, QObject* parent = nullptr);

    // Opens the files now when the program is free, else once it is.
    void push(const QStringList& paths);
    // Messages not opened yet.
    qsizetype pending() const { return static_cast<qsizetype>(_waiting.size()); }

private:
    bool _busy() const;
    void _drain();

    WindowProvider _provider;
    ForwardActions _actions;
    std::deque<QStringList> _waiting;
    bool _dispatching = false;
    QTimer* _retry;
};

}  // namespace voskel
