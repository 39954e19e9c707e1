#include "tabs/closed_tabs_menu.h"

#include "notebook/closed_notes.h"
#include "tabs/tab_commands.h"

#include <QAction>
#include <QMenu>

namespace voskel {

ClosedTabsMenu::ClosedTabsMenu(QMenu* menu, QAction* reopen_action, ClosedNotes& closed,
                               std::function<void(int)> reopen)
    : _menu(menu), _reopen_action(reopen_action), _closed(closed), _reopen(std::move(reopen))
{
    _closed.add_listener(this);
    _refill();
}

ClosedTabsMenu::~ClosedTabsMenu()
{
    _closed.remove_listener(this);
}

void ClosedTabsMenu::note_closed(const Note&, int)
{
    _refill();
}

void ClosedTabsMenu::closed_note_gone(const Note&, int entry)
{
    _refill(entry);
}

void ClosedTabsMenu::closed_notes_cleared()
{
    _menu->clear();
    _enable(false);
}

void ClosedTabsMenu::_refill(int leaving)
{
    _menu->clear();
    for (int entry = _closed.size() - 1; entry >= 0; --entry) {
        if (entry == leaving)
            continue;
        // The entries after one that leaves move down by one.
        const int number = leaving >= 0 && entry > leaving ? entry - 1 : entry;
        QAction* action = _menu->addAction(menu_label(_closed.note(entry).name));
        QObject::connect(action, &QAction::triggered, _menu, [this, number] { _reopen(number); });
    }
    _enable(!_menu->isEmpty());
}

void ClosedTabsMenu::_enable(bool on)
{
    _menu->menuAction()->setEnabled(on);
    if (_reopen_action)
        _reopen_action->setEnabled(on);
}

}  // namespace voskel
