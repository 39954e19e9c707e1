#pragma once
// WINDOWS: the open notebook windows, oldest first. Changed on the GUI thread
// only; every change and every read from another thread takes the lock.

#include <QList>

namespace voskel {

class Voskel;

void register_window(Voskel* window);
void unregister_window(Voskel* window);
QList<Voskel*> windows_snapshot();
// The oldest window, or null; safe from any thread (the pointer itself may
// only be used on the GUI thread).
Voskel* first_window();

}  // namespace voskel
