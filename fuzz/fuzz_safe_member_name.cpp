// Any member name: the flat name given, if any, is one plain file name that
// cannot leave the folder, and it is the name's own last part.

#include "archive/archive.h"

#include <cstdlib>

using namespace voskel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto flat = safe_member_name(name);
    if (!flat)
        return 0;
    if (flat->isEmpty() || flat->contains(u'/') || flat->contains(u'\\') || flat->contains(u':') ||
        *flat == QStringLiteral(".") || *flat == QStringLiteral(".."))
        std::abort();
    QString normal = name;
    normal.replace(u'\\', u'/');
    if (!normal.endsWith(*flat) || normal.startsWith(u'/'))
        std::abort();
    return 0;
}
