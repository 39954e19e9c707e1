#pragma once
// WINDOWS: the open notebook windows, oldest first. Changed on the GUI thread
// only; every change and every read from another thread takes the lock.

#include <QList>

namespace voskel {

class NotebookWindow;

void register_window(NotebookWindow* window);
void unregister_window(NotebookWindow* window);
QList<NotebookWindow*> windows_snapshot();
// The oldest window, or null; safe from any thread (the pointer itself may
// only be used on the GUI thread).
NotebookWindow* first_window();

}  // namespace voskel
