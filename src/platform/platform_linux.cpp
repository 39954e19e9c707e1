#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace voskel::platform {

QString app_data_dir()
{
    const QString appdata = qEnvironmentVariable("APPDATA");
    if (!appdata.isEmpty())
        return QDir::cleanPath(appdata);
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return home_dir() + QStringLiteral("/.config");
}

QString home_dir()
{
    return QDir::cleanPath(QDir::homePath());
}

QString documents_dir()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return QDir::cleanPath(docs);
    return home_dir();
}

QString normalize_path(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool same_path(const QString& a, const QString& b)
{
    return normalize_path(a) == normalize_path(b);
}

void hide_file(const QString&) {}

}  // namespace voskel::platform
