#include "theme/portal_settings.h"

namespace voskel {

PortalSettings::PortalSettings(const QDBusConnection& bus, QObject* parent)
    : QDBusAbstractInterface(QLatin1String(PORTAL_SERVICE), QLatin1String(PORTAL_PATH), PORTAL_SETTINGS, bus, parent)
{}

}  // namespace voskel
