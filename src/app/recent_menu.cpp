/*
 * Keeps a menu in step with the recent list in the window's settings. A change goes to the
 * settings first, and the menu is then rebuilt whole from what they hold. Choosing an entry hands
 * its path to the callback.
 */
#include "app/recent_menu.h"

#include "core/recent.h"
#include "core/window_settings.h"

#include <QAction>
#include <QMenu>

namespace voskel {

RecentMenu::RecentMenu(QMenu* menu, WindowSettings& settings, std::function<void(const QString&)> open)
    : _menu(menu), _settings(settings), _open(std::move(open))
{
    _refill();
}

QStringList RecentMenu::list() const
{
    return _settings.recent();
}

QStringList RecentMenu::remember(const QString& path)
{
    const QStringList list = with_recent(_settings.recent(), path);
    _settings.set_recent(list);
    _refill();
    return list;
}

void RecentMenu::adopt(const QStringList& list)
{
    _settings.adopt_recent(list);
    _refill();
}

void RecentMenu::_refill()
{
    // Deletes the old actions, which the menu owns, and their connections with them.
    _menu->clear();
    const QStringList recent = _settings.recent();
    if (recent.isEmpty()) {
        _menu->addAction(QStringLiteral("(nothing yet)"))->setEnabled(false);
        return;
    }
    for (const QString& entry : recent) {
        // An '&' in a path would otherwise become a mnemonic.
        QAction* action = _menu->addAction(QString(entry).replace(u'&', QStringLiteral("&&")));
        // Captures the unescaped path by value: "a&b" is shown as "a&&b" but opened as "a&b".
        QObject::connect(action, &QAction::triggered, _menu, [this, entry] { _open(entry); });
    }
}

}  // namespace voskel
