#pragma once
// Whether a downloaded installer may be started: who signed it, and which
// version the signature vouches for.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace voskel {

// A minisign signature (`signature`, the text published beside the
// installer) by one of `trusted_keys`, whose trusted comment names `version`
// in a "version:" field; that version must also be newer than the running
// one, so an old but genuinely signed installer cannot pass as an update.
// Nothing when the file is trusted, else the reason.
std::optional<QString> verify_installer(const QString& path, const QByteArray& signature,
                                        const QStringList& trusted_keys, const QString& version);

}  // namespace voskel
