/*
 * Decides whether a downloaded file may be installed as one particular version. The minisign check
 * comes first, because the trusted comment can be relied on only after it; the version tests then
 * run on that comment, and the first failure gives the reason.
 */
#include "update/installer_trust.h"

#include "core/constants.h"
#include "update/minisign.h"
#include "update/version.h"

#include <QRegularExpression>

namespace voskel {

std::optional<QString> verify_installer(const QString& path, const QByteArray& signature,
                                        const QStringList& trusted_keys, const QString& version)
{
    const MinisignResult checked = minisign_verify_file(path, signature, trusted_keys);
    if (!checked.valid)
        return checked.reason;
    QStringList named;
    for (const QString& field :
         checked.trusted_comment.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (field.startsWith(QLatin1String("version:")))
            named.append(field.mid(8));
    // "version:2.1.0 file:x" names one version; a comment without the field, or with two, even
    // equal ones, is refused.
    if (named.size() != 1)
        return QStringLiteral("the signed comment names no single version");
    if (named.front() != version)
        return QStringLiteral("the signature is for version %1, not %2").arg(named.front(), version);
    if (!is_newer_version(named.front(), APP_VERSION))
        return QStringLiteral("version %1 is not newer than the running %2").arg(named.front(), APP_VERSION);
    return std::nullopt;
}

}  // namespace voskel
