// A stand-in for the desktop portal's settings interface on a private bus,
// for the end-to-end suite: it owns the portal's name, answers Read and
// ReadOne for the appearance colour scheme, and on a line "set N" read from
// its standard input changes the value and sends SettingChanged, as the
// real portal does when the desktop switches.
//
// --value N      the value at start (default 0, no preference)
// --silent       never answer a read (a portal that hangs)
// --old          answer Read only, as portals before version 2 do
// Prints "ready" once it owns the name.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SETTINGS = QStringLiteral("org.freedesktop.portal.Settings");
const QString APPEARANCE = QStringLiteral("org.freedesktop.appearance");
const QString COLOR_SCHEME = QStringLiteral("color-scheme");

class FakePortal : public QDBusVirtualObject {
public:
    FakePortal(uint value, bool silent, bool old) : value(value), _silent(silent), _old(old) {}

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.portal.Settings\">"
                              "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
                              "<method name=\"ReadOne\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
                              "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/>"
                              "</signal></interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        if (message.interface() != SETTINGS)
            return false;
        const bool read_one = message.member() == QLatin1String("ReadOne");
        if (!read_one && message.member() != QLatin1String("Read"))
            return false;
        std::cout << "asked " << message.member().toStdString() << std::endl;
        if (_silent)
            return true;  // no reply: the caller waits for its own timeout
        if (read_one && _old) {
            bus.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
            return true;
        }
        const QStringList args = {message.arguments().value(0).toString(), message.arguments().value(1).toString()};
        if (args != QStringList {APPEARANCE, COLOR_SCHEME}) {
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                              QStringLiteral("Requested setting not found")));
            return true;
        }
        QVariant answer = QVariant::fromValue(QDBusVariant(value));
        if (!read_one)
            answer = QVariant::fromValue(QDBusVariant(answer));
        bus.send(message.createReply(answer));
        return true;
    }

    uint value;

private:
    bool _silent;
    bool _old;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--value"));
    FakePortal portal(at >= 0 ? args.value(at + 1).toUInt() : 0u, args.contains(QStringLiteral("--silent")),
                      args.contains(QStringLiteral("--old")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerVirtualObject(PATH, &portal) || !bus.registerService(SERVICE)) {
        std::cerr << "fake portal: cannot take the portal's name on " << qgetenv("DBUS_SESSION_BUS_ADDRESS").data()
                  << std::endl;
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            app.quit();
            return;
        }
        if (line.rfind("set ", 0) != 0)
            return;
        portal.value = QString::fromStdString(line.substr(4)).toUInt();
        QDBusMessage changed = QDBusMessage::createSignal(PATH, SETTINGS, QStringLiteral("SettingChanged"));
        changed << APPEARANCE << COLOR_SCHEME << QVariant::fromValue(QDBusVariant(portal.value));
        bus.send(changed);
        std::cout << "sent " << portal.value << std::endl;
    });
    std::cout << "ready" << std::endl;
    return app.exec();
}
