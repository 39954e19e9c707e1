/*
 * Words an errno value; both texts are filled in together, so a "%3" in the description stays
 * literal.
 */
#include "core/system_error.h"

#include "core/text.h"

#include <cstring>

namespace voskel {

QString system_error(int err, const QString& path)
{
    return QStringLiteral("[Errno %1] %2: %3").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)), repr(path));
}

}  // namespace voskel
