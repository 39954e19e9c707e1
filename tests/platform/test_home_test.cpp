// Every test program runs in folders of its own: a test that sends a file to
// the trash or writes under the home folder must never reach the account's
// folders, nor the folder the tests were started from.

#include "platform/platform.h"
#include "support/files.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A variable as the process was started with it, before anything changed it.
QString started_with(const QByteArray& name)
{
    QFile environ(QStringLiteral("/proc/self/environ"));
    if (!environ.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        if (entry.startsWith(name + '='))
            return QFile::decodeName(entry.mid(name.size() + 1));
    }
    return {};
}

bool lies_under(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(QDir::cleanPath(folder) + u'/'));
}

TEST(TestHome, TrashHomeAndSettingsLieInFoldersOfTheTestsOwn)
{
    const QString home = voskel::platform::home_dir();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Checked before anything is trashed, so that a failure here trashes nothing.
    for (const QString& outside :
         {started_with("HOME"), started_with("XDG_DATA_HOME"), started_with("APPDATA"), QDir::currentPath()}) {
        ASSERT_FALSE(lies_under(home, outside)) << home.toStdString() << " under " << outside.toStdString();
        ASSERT_FALSE(lies_under(data, outside)) << data.toStdString() << " under " << outside.toStdString();
        ASSERT_FALSE(lies_under(voskel::platform::app_data_dir(), outside)) << outside.toStdString();
    }

    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("Old.vsk"));
    voskel::testing::put(file, "{}");
    ASSERT_TRUE(voskel::platform::recycle(file));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Trash/files/Old.vsk")));
}

}  // namespace
