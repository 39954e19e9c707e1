#pragma once
// When what was read of a file or folder may be trusted while its stamp
// stays the same.

#include "platform/posix_file.h"

#include <QDateTime>

#include <algorithm>

namespace voskel {

// File systems stamp changes with a coarse clock (two seconds on FAT): a
// file changed twice within one step keeps its stamp. Tests shorten it.
inline qint64& settle_step_ns()
{
    static qint64 step = qint64(2) * 1000000000;
    return step;
}

// A stamp older than the coarsest step is settled: the same stamp then
// means the same content.
inline bool is_settled(const platform::FileStamp& stamp)
{
    const qint64 now_ns = QDateTime::currentMSecsSinceEpoch() * 1000000;
    return std::max(stamp.mtime_ns, stamp.ctime_ns) < now_ns - settle_step_ns();
}

}  // namespace voskel
