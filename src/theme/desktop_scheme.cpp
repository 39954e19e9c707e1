/*
 * Learns from the desktop's settings portal over D-Bus whether a dark or light scheme is
 * preferred, and passes each answer to the report callback. start listens for changes and then
 * asks for the current value; both results go through scheme_of.
 */
#include "theme/desktop_scheme.h"

#include "theme/portal_settings.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

namespace voskel {
namespace {

const QString APPEARANCE = QStringLiteral("org.freedesktop.appearance");
const QString COLOR_SCHEME = QStringLiteral("color-scheme");

}  // namespace

DesktopScheme::DesktopScheme(QObject* parent, Report report) : QObject(parent), _report(std::move(report))
{}

void DesktopScheme::start_on_session_bus()
{
    // Without a bus address in the environment or a bus socket in the runtime directory, no
    // connection is tried and nothing is reported.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))))
        return;
    start(QDBusConnection::sessionBus());
}

void DesktopScheme::start(const QDBusConnection& bus)
{
    // A second start does nothing, while one refused for a dead connection can be repeated. The
    // signal is connected before the read, so a change in between is not missed.
    if (_portal || !bus.isConnected())
        return;
    _portal = new PortalSettings(bus, this);
    connect(_portal, &PortalSettings::SettingChanged, this,
            [this](const QString& name_space, const QString& key, const QDBusVariant& value) {
                if (name_space != APPEARANCE || key != COLOR_SCHEME)
                    return;
                _heard_change = true;
                _report(scheme_of(value.variant()));
            });
    _read("ReadOne");
}

void DesktopScheme::_read(const char* method)
{
    auto* watcher =
        new QDBusPendingCallWatcher(_portal->asyncCall(QLatin1String(method), APPEARANCE, COLOR_SCHEME), this);
    // Only the first method may fall back, so there are at most two calls.
    const bool first_try = qstrcmp(method, "ReadOne") == 0;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, first_try](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QVariant> reply = *done;
        if (reply.isError()) {
            // Portals before version 2 have only Read, which wraps the value
            // once more; scheme_of unwraps either.
            if (first_try && reply.error().type() == QDBusError::UnknownMethod)
                _read("Read");
            return;
        }
        // A change heard while the call was under way is newer than this reply, which must not
        // replace it.
        if (!_heard_change)
            _report(scheme_of(reply.value()));
    });
}

std::optional<ColourScheme> DesktopScheme::scheme_of(QVariant value)
{
    for (int depth = 0; depth < 8 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    // toUInt would also convert a string such as "1", so the type is checked too. A doubly wrapped
    // unsigned 1 is unwrapped above and gives Dark; 0 gives no preference.
    if (!ok || (value.metaType().id() != QMetaType::UInt && value.metaType().id() != QMetaType::Int))
        return std::nullopt;
    if (number == 1)
        return ColourScheme::Dark;
    if (number == 2)
        return ColourScheme::Light;
    return std::nullopt;
}

}  // namespace voskel
