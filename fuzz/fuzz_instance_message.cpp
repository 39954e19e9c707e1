// Any bytes as a message to the single-instance listener: only a message
// with the tag and a proof made with the token is taken, its paths name
// existing files, and they survive being sent again.

#include "fuzz_check.h"
#include "instance/singleton.h"

#include <QFileInfo>

using namespace voskel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray token = "00112233445566778899aabbccddeeff";
    static const QByteArray nonce = "0123456789abcdef";
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto plain = parse_forward_message(bytes, token);
    // The same bytes behind the tag and a valid proof, too, so the path
    // handling is reached.
    const QByteArray framed = forward_message(token, nonce, {}) + bytes;
    const auto request = parse_forward_message(framed, token);
    // Nothing only past the cap on lines.
    FUZZ_CHECK(request ? request->nonce == nonce : bytes.count('\n') >= SINGLETON_MAX_PATHS);
    for (const auto& result : {plain, request}) {
        if (!result)
            continue;
        for (const QString& p : result->paths)
            FUZZ_CHECK(!p.isEmpty() && !p.contains(u'\n') && QFileInfo(p).isFile());
        // A line split into many files may hold more than one message takes.
        if (result->paths.size() > SINGLETON_MAX_PATHS)
            continue;
        const auto again = parse_forward_message(forward_message(token, result->nonce, result->paths), token);
        FUZZ_CHECK(again && again->paths == result->paths);
    }
    FUZZ_CHECK(!parse_forward_message(framed, "00112233445566778899aabbccddeefe"));
    return 0;
}
