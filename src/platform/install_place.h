#pragma once
// Where this program is installed, and whether it may replace its own files
// there with a downloaded installer. The program file is taken as
// <prefix>/bin/voskel with its resources in <prefix>/share/voskel, the tree
// that `cmake --install` and the packages lay out.

#include <QString>

namespace voskel::platform {

struct InstallPlace {
    enum Kind {
        Own,       // a prefix this user may write and no package owns: the installer may replace it
        Packaged,  // the system's package manager installed it and updates it
        ReadOnly,  // installed where this user may not write
        Unpacked,  // not an installed tree (the build folder, say)
    };
    Kind kind = Unpacked;
    QString prefix;  // empty when unpacked
};

// The place of the program file `program`, given with links resolved.
// `package_db` is the folder of dpkg's file lists.
InstallPlace find_install_place(const QString& program,
                                const QString& package_db = QStringLiteral("/var/lib/dpkg/info"));
// The running program's place.
InstallPlace own_install_place();

}  // namespace voskel::platform
