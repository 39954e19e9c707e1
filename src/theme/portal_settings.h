#pragma once
// The desktop portal's settings interface on a bus, as Qt's D-Bus proxies
// are made: connecting to the signal below subscribes to the portal's own.

#include <QDBusAbstractInterface>
#include <QDBusVariant>

namespace voskel {

inline constexpr char PORTAL_SERVICE[] = "org.freedesktop.portal.Desktop";
inline constexpr char PORTAL_PATH[] = "/org/freedesktop/portal/desktop";
inline constexpr char PORTAL_SETTINGS[] = "org.freedesktop.portal.Settings";

class PortalSettings : public QDBusAbstractInterface {
    Q_OBJECT
public:
    PortalSettings(const QDBusConnection& bus, QObject* parent);

Q_SIGNALS:
    // Named as the portal names it: Qt matches the bus's signals by name.
    void SettingChanged(const QString& name_space, const QString& key, const QDBusVariant& value);
};

}  // namespace voskel
