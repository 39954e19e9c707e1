#pragma once
// The desktop's preferred colour scheme, read from the freedesktop portal
// (the appearance namespace's "color-scheme") and followed as it changes.
// Nothing here waits: the question goes out once the window shows, and the
// answer, when one comes, is handed to `report`. A desktop without a portal,
// or one that never answers, is simply never heard from.

#include "theme/theme.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

class QDBusConnection;

namespace voskel {

class PortalSettings;

class DesktopScheme : public QObject {
public:
    using Report = std::function<void(std::optional<ColourScheme>)>;
    DesktopScheme(QObject* parent, Report report);

    // Listens for changes on `bus` and asks for the current value.
    void start(const QDBusConnection& bus);
    // The same on the session bus, when there is one to reach: with neither
    // an address nor the usual socket, nothing is started to make one.
    void start_on_session_bus();

    // The portal's value (1 dark, 2 light, 0 no preference), however many
    // variants it comes wrapped in; anything else is no preference.
    static std::optional<ColourScheme> scheme_of(QVariant value);

private:
    void _read(const char* method);

    Report _report;
    PortalSettings* _portal = nullptr;
    // A change heard before the first answer is newer than that answer.
    bool _heard_change = false;
};

}  // namespace voskel
