// Any bytes as a message to the single-instance listener: only a message
// with the tag and the token is taken, its paths are trimmed non-empty lines
// within the cap, and they survive being sent again.

#include "instance/singleton.h"
#include "core/text.h"

#include <cstdlib>

using namespace voskel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray token = "00112233445566778899aabbccddeeff";
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto paths = parse_forward_message(bytes, token);
    // The same bytes behind the tag and token, too, so the path handling is reached.
    const QByteArray framed = QByteArray(SINGLETON_HANDSHAKE) + '\n' + token + '\n' + bytes;
    const auto framed_paths = parse_forward_message(framed, token);
    for (const auto& result : {paths, framed_paths}) {
        if (!result)
            continue;
        if (result->size() > SINGLETON_MAX_PATHS)
            std::abort();
        for (const QString& p : *result)
            if (p.isEmpty() || strip(p) != p || split_lines(p).size() != 1)
                std::abort();
        if (parse_forward_message(forward_message(token, *result), token) != result)
            std::abort();
    }
    if (paths && parse_forward_message(bytes, "00112233445566778899aabbccddeefe"))
        std::abort();
    return 0;
}
