#pragma once

#include <QString>
#include <QStringList>

namespace voskel {

// The recent-files list after `path` was opened or saved: the path made
// absolute goes first, other entries naming the same file go, and at most
// MAX_RECENT stay.
QStringList with_recent(const QStringList& recent, const QString& path);

}  // namespace voskel
