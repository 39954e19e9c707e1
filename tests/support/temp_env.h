#pragma once
// A private application-data and home folder for one test: APPDATA and HOME
// point into a fresh temporary folder while the object lives, so that no test
// reads or writes the user's settings or notebooks. Create it before any
// window, which reads its settings when it is built.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace voskel::testing {

class TempEnv {
public:
    TempEnv() : _appdata(take("APPDATA")), _home(take("HOME"))
    {
        QDir(dir.path()).mkpath(QStringLiteral("appdata"));
        QDir(dir.path()).mkpath(QStringLiteral("home"));
        qputenv("APPDATA", file(QStringLiteral("appdata")).toLocal8Bit());
        qputenv("HOME", file(QStringLiteral("home")).toLocal8Bit());
    }
    ~TempEnv()
    {
        give_back("APPDATA", _appdata);
        give_back("HOME", _home);
    }
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    QString file(const QString& name) const { return dir.filePath(name); }
    QString settings_file() const { return file(QStringLiteral("appdata/Voskel/settings.json")); }

    QTemporaryDir dir;

private:
    static std::optional<QByteArray> take(const char* name)
    {
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qgetenv(name);
    }
    static void give_back(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    std::optional<QByteArray> _appdata;
    std::optional<QByteArray> _home;
};

}  // namespace voskel::testing
