#include "platform/platform.h"

#include <QDir>
#include <QFile>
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

bool recycle(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString in_trash;
    if (!QFile::moveToTrash(absolute, &in_trash))
        return false;
    // A dangling link counts as present, so ask for the entry, not its target.
    const QFileInfo left(absolute);
    const QFileInfo trashed(in_trash);
    const bool gone = !left.exists() && !left.isSymLink();
    const bool there = !in_trash.isEmpty() && (trashed.exists() || trashed.isSymLink());
    return gone && there;
}

}  // namespace voskel::platform
