// Where the program finds its own installation, and when it may replace it.

#include "platform/install_place.h"
#include "support/files.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace voskel::platform {
namespace {

// A prefix laid out as `cmake --install` leaves it.
QString installed_tree(const QTemporaryDir& tmp)
{
    const QString prefix = tmp.path() + "/prefix";
    QDir().mkpath(prefix + "/bin");
    QDir().mkpath(prefix + "/share/voskel");
    testing::put(prefix + "/bin/voskel", "program");
    return prefix;
}

TEST(InstallPlace, FoundFromTheProgramsFolderAndThePackageDatabase)
{
    QTemporaryDir tmp;
    const QString prefix = installed_tree(tmp);
    const QString db = tmp.path() + "/dpkg-info";
    QDir().mkpath(db);
    testing::put(db + "/other.list", (prefix + "/bin/voskel\n").toUtf8());

    EXPECT_EQ(find_install_place(prefix + "/bin/voskel", db).kind, InstallPlace::Own);
    EXPECT_EQ(find_install_place(prefix + "/bin/voskel", db).prefix, prefix);
    // The build tree: the program beside its resources, no bin folder.
    EXPECT_EQ(find_install_place(tmp.path() + "/build/voskel", db).kind, InstallPlace::Unpacked);
    // A bin folder without the resources of an installed tree.
    QDir().mkpath(tmp.path() + "/loose/bin");
    EXPECT_EQ(find_install_place(tmp.path() + "/loose/bin/voskel", db).kind, InstallPlace::Unpacked);
    EXPECT_EQ(find_install_place("/usr/bin/voskel", db).kind, InstallPlace::Packaged);

    // The project's own package lists the program: the package manager owns it.
    testing::put(db + "/voskel:amd64.list", ("/.\n/usr\n" + prefix + "/bin/voskel\n").toUtf8());
    const InstallPlace packaged = find_install_place(prefix + "/bin/voskel", db);
    EXPECT_EQ(packaged.kind, InstallPlace::Packaged);
    EXPECT_EQ(packaged.prefix, prefix);
}

TEST(InstallPlace, APrefixTheUserCannotWriteIsReadOnly)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    QTemporaryDir tmp;
    const QString prefix = installed_tree(tmp);
    // A folder the installer would create, under a parent it may not write.
    ASSERT_EQ(::chmod(QFile::encodeName(prefix + "/share").constData(), 0555), 0);
    EXPECT_EQ(find_install_place(prefix + "/bin/voskel", tmp.path()).kind, InstallPlace::ReadOnly);
    ::chmod(QFile::encodeName(prefix + "/share").constData(), 0755);
}

}  // namespace
}  // namespace voskel::platform
