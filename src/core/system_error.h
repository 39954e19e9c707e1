#pragma once
// How the program words a failed file operation.

#include <QString>

namespace voskel {

// "[Errno N] <the system's description>: 'path'", the path quoted as %r.
QString system_error(int err, const QString& path);

}  // namespace voskel
