#pragma once
// The recent-notebook list of a window: it owns the filling of the "Open
// recent" cascade and the list's keeping in the window's settings.

#include <QStringList>

#include <functional>

class QMenu;

namespace voskel {

class WindowSettings;

class RecentMenu {
public:
    // `open` opens a path chosen from the cascade.
    RecentMenu(QMenu* menu, WindowSettings& settings, std::function<void(const QString&)> open);

    QStringList list() const;
    // A notebook was read from or written to this path: it goes first. The
    // new list, for the other windows of the program.
    QStringList remember(const QString& path);
    // Another window wrote this list.
    void adopt(const QStringList& list);

private:
    void _refill();

    QMenu* _menu;
    WindowSettings& _settings;
    std::function<void(const QString&)> _open;
};

}  // namespace voskel
