#pragma once
// The window's "Recently closed" cascade and the enabled state of "Reopen
// closed tab": it follows the notebook's closed notes, listing them by name,
// newest first, and owns nothing but its entries.

#include "notebook/closed_notes_listener.h"

#include <functional>

class QAction;
class QMenu;

namespace voskel {

class ClosedNotes;

class ClosedTabsMenu final : private ClosedNotesListener {
public:
    // `reopen` brings back the store's entry of that number.
    ClosedTabsMenu(QMenu* menu, QAction* reopen_action, ClosedNotes& closed, std::function<void(int)> reopen);
    ~ClosedTabsMenu() override;
    ClosedTabsMenu(const ClosedTabsMenu&) = delete;
    ClosedTabsMenu& operator=(const ClosedTabsMenu&) = delete;

private:
    void note_closed(const Note& note, int index) override;
    void closed_note_gone(const Note& note, int entry) override;
    void closed_notes_cleared() override;
    // The list is at most a few dozen names, so it is built again on each
    // change; an entry that is leaving (told before it goes) is left out.
    void _refill(int leaving = -1);
    void _enable(bool on);

    QMenu* _menu;
    QAction* _reopen_action;
    ClosedNotes& _closed;
    std::function<void(int)> _reopen;
};

}  // namespace voskel
