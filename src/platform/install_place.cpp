#include "platform/install_place.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace voskel::platform {
namespace {

// The folders an installer writes into, below the prefix.
const char* const INSTALLED_FOLDERS[] = {
    "bin",
    "share/voskel",
    "share/applications",
    "share/metainfo",
    "share/mime/packages",
    "share/icons/hicolor",
    "share/man/man1",
    "share/doc/voskel",
};

// True when dpkg lists the file in a package named voskel (the name the
// project's own .deb carries, whatever its architecture suffix).
bool listed_by_dpkg(const QString& program, const QString& package_db)
{
    const QStringList lists =
        QDir(package_db).entryList({QStringLiteral("voskel.list"), QStringLiteral("voskel:*.list")}, QDir::Files);
    for (const QString& name : lists) {
        QFile list(package_db + u'/' + name);
        if (!list.open(QIODevice::ReadOnly))
            continue;
        while (!list.atEnd())
            if (QFile::decodeName(list.readLine().trimmed()) == program)
                return true;
    }
    return false;
}

// A folder that does not exist yet is made in its nearest existing parent.
bool writable_below(const QString& prefix, const QString& relative)
{
    QString folder = prefix + u'/' + relative;
    while (!QFileInfo(folder).isDir() && folder.size() > prefix.size())
        folder = QFileInfo(folder).path();
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

}  // namespace

InstallPlace find_install_place(const QString& program, const QString& package_db)
{
    const QFileInfo file(program);
    const QString bin = file.path();
    if (QFileInfo(bin).fileName() != QLatin1String("bin"))
        return {};
    const QString prefix = QFileInfo(bin).path();
    // /usr belongs to the package manager, whichever package put us there.
    if (prefix == QLatin1String("/usr") || listed_by_dpkg(QDir::cleanPath(program), package_db))
        return {InstallPlace::Packaged, prefix};
    if (!QFileInfo(prefix + QStringLiteral("/share/voskel")).isDir())
        return {};
    for (const char* relative : INSTALLED_FOLDERS)
        if (!writable_below(prefix, QString::fromLatin1(relative)))
            return {InstallPlace::ReadOnly, prefix};
    return {InstallPlace::Own, prefix};
}

InstallPlace own_install_place()
{
    // applicationFilePath() resolves /proc/self/exe, so a link to the
    // program in another folder still finds the real tree.
    return find_install_place(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

}  // namespace voskel::platform
