#include "core/text_key.h"

#include <QCryptographicHash>

#include <algorithm>

namespace voskel {

TextKey text_key(const std::function<void(const std::function<void(QStringView)>& part)>& parts)
{
    // BLAKE2b is the fastest strong digest Qt offers: a changed text that kept
    // its length must not pass for the old one, and a note of hundreds of
    // megabytes is digested on every read.
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    TextKey key;
    parts([&hash, &key](QStringView part) {
        key.length += part.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(part.utf16()), part.size() * 2));
    });
    const QByteArrayView digest = hash.resultView();
    std::copy_n(reinterpret_cast<const unsigned char*>(digest.data()), std::min<qsizetype>(digest.size(), 32),
                key.digest.begin());
    return key;
}

TextKey text_key(QStringView text)
{
    return text_key([text](const std::function<void(QStringView)>& part) { part(text); });
}

}  // namespace voskel
