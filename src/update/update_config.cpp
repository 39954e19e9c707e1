// The build's release address and trusted keys, from the CMake cache.
#include "update/release.h"

#ifndef VOSKEL_UPDATE_URL
#error "VOSKEL_UPDATE_URL must be defined by the build"
#endif
#ifndef VOSKEL_UPDATE_PUBKEYS
#error "VOSKEL_UPDATE_PUBKEYS must be defined by the build"
#endif

namespace voskel {

const QString UPDATE_CHECK_URL = QStringLiteral(VOSKEL_UPDATE_URL);

QStringList trusted_update_keys()
{
    QStringList keys;
    for (const QString& key : QStringLiteral(VOSKEL_UPDATE_PUBKEYS).split(u',', Qt::SkipEmptyParts))
        if (!key.trimmed().isEmpty())
            keys.append(key.trimmed());
    return keys;
}

}  // namespace voskel
