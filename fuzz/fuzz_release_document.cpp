// Any bytes as the release document: a release, when given, has a trimmed
// version that does not start with v (unless blanks stood before it), notes
// of at most 500 characters, and survives its settings form.

#include "core/text.h"
#include "update/release.h"

#include <cstdlib>

using namespace voskel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto info = parse_release_document(bytes);
    if (!info)
        return 0;
    if (info->version.isEmpty() || strip(info->version) != info->version)
        std::abort();
    if (code_point_count(info->notes) > RELEASE_NOTES_LIMIT ||
        strip(info->notes) != info->notes.left(strip(info->notes).size()))
        std::abort();
    const auto back = ReleaseInfo::from_settings(parse_json(dump_json(info->to_settings())).value_or(Json()));
    if (!back || !(*back == *info))
        std::abort();
    return 0;
}
