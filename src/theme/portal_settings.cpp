#include "theme/portal_settings.h"

namespace voskel {

PortalSettings::PortalSettings(const QDBusConnection& bus, QObject* parent)
    : QDBusAbstractInterface(QLatin1String(PORTAL_SERVICE), QLatin1String(PORTAL_PATH), PORTAL_SETTINGS, bus, parent)
{
    // Qt finds a signal's argument types by name when it subscribes to the
    // bus's signal, and does not register this one's name itself: without
    // it the subscription fails without a word.
    qRegisterMetaType<QDBusVariant>();
}

}  // namespace voskel
