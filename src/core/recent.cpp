/*
 * Builds a new list with the normalised path in front, leaving the given list as it was.
 */
#include "core/recent.h"

#include "core/constants.h"
#include "platform/platform.h"

namespace voskel {

QStringList with_recent(const QStringList& recent, const QString& path)
{
    const QString absolute = platform::normalize_path(path);
    QStringList out {absolute};
    for (const QString& entry : recent) {
        // The new path already takes one place of the limit.
        if (out.size() >= MAX_RECENT)
            break;
        if (!platform::same_path(entry, absolute))
            out.append(entry);
    }
    return out;
}

}  // namespace voskel
