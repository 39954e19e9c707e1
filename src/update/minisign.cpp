/*
 * Checks a file against a minisign signature and a list of public keys. The signature text is
 * taken apart first, its key id picks the key, the file is hashed in chunks, and two Ed25519
 * checks follow: one over the hash, one over the trusted comment. The comment is returned after
 * both have passed, so a caller may rely on it when valid is true; each failure leaves through
 * refuse with a reason.
 */
#include "update/minisign.h"

#include <QFile>

#include <sodium.h>

#include <cstring>
#include <mutex>

namespace voskel {
namespace {

constexpr qsizetype KEY_ID_BYTES = 8;

struct PublicKey {
    QByteArray id;
    QByteArray key;  // 32 bytes
};

std::optional<QByteArray> decode(const QByteArray& base64)
{
    const auto result = QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

std::optional<PublicKey> parse_public_key(const QString& text)
{
    // The last non-empty line: a key file's comment line comes first.
    QByteArray line;
    for (const QByteArray& l : text.toUtf8().split('\n'))
        if (!l.trimmed().isEmpty())
            line = l.trimmed();
    const auto raw = decode(line);
    // Two bytes of algorithm, 8 of key id and 32 of key make 42. A text of another shape gives no
    // key, and minisign_verify_file passes over it.
    if (!raw || raw->size() != 2 + KEY_ID_BYTES + crypto_sign_PUBLICKEYBYTES || !raw->startsWith("Ed"))
        return std::nullopt;
    return PublicKey {raw->mid(2, KEY_ID_BYTES), raw->mid(2 + KEY_ID_BYTES)};
}

MinisignResult refuse(const QString& reason)
{
    return {false, {}, reason};
}

}  // namespace

MinisignResult minisign_verify_file(const QString& path, const QByteArray& signature, const QStringList& public_keys)
{
    static std::once_flag once;
    static bool ready = false;
    // sodium_init returns 1 when the library was already set up, so that counts as success too.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    if (!ready)
        return refuse(QStringLiteral("the cryptography library could not start"));

    std::vector<PublicKey> keys;
    for (const QString& text : public_keys)
        if (auto key = parse_public_key(text))
            keys.push_back(std::move(*key));
    if (keys.empty())
        return refuse(QStringLiteral("no trusted key is configured"));

    QList<QByteArray> lines = signature.split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    // Comment, signature, trusted comment and global signature take one line each. A final line
    // break adds an empty fifth entry, so more than four are allowed.
    if (lines.size() < 4 || !lines[0].startsWith("untrusted comment:") || !lines[2].startsWith("trusted comment: "))
        return refuse(QStringLiteral("the signature file is malformed"));
    const auto sig = decode(lines[1]);
    const auto global = decode(lines[3]);
    // The first must hold 2 + 8 + 64 = 74 bytes, the second 64; the fixed offsets below depend on
    // these sizes.
    if (!sig || sig->size() != 2 + KEY_ID_BYTES + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
        return refuse(QStringLiteral("the signature file is malformed"));
    // "ED" marks a signature over the BLAKE2b-512 hash; the legacy "Ed" one
    // signs the raw bytes and is not accepted.
    if (!sig->startsWith("ED"))
        return refuse(QStringLiteral("the signature is not of the hashed kind"));
    const QByteArray key_id = sig->mid(2, KEY_ID_BYTES);
    const PublicKey* key = nullptr;
    // The pointer leads into keys, which must not change from here on.
    for (const PublicKey& k : keys)
        if (k.id == key_id)
            key = &k;
    if (!key)
        return refuse(QStringLiteral("the signature was made with a key that is not trusted"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("the file cannot be read"));
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    QByteArray chunk;
    // read gives an empty array both at the end and on an error, so the error is asked for after
    // the loop; otherwise a partly read file would be hashed as if whole.
    while (!(chunk = file.read(1 << 16)).isEmpty())
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                                  static_cast<unsigned long long>(chunk.size()));
    if (file.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("the file cannot be read"));
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);

    const auto* pk = reinterpret_cast<const unsigned char*>(key->key.constData());
    const auto* file_sig = reinterpret_cast<const unsigned char*>(sig->constData() + 2 + KEY_ID_BYTES);
    if (crypto_sign_verify_detached(file_sig, hash, sizeof hash, pk) != 0)
        return refuse(QStringLiteral("the signature does not match the file"));

    const QByteArray comment = lines[2].mid(static_cast<qsizetype>(std::strlen("trusted comment: ")));
    // The global signature covers the 64 signature bytes followed by the comment. This ties the
    // comment to this file's signature, so one taken from another release's signature file fails
    // here.
    const QByteArray bound = sig->mid(2 + KEY_ID_BYTES) + comment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->constData()),
                                    reinterpret_cast<const unsigned char*>(bound.constData()),
                                    static_cast<unsigned long long>(bound.size()), pk) != 0)
        return refuse(QStringLiteral("the trusted comment does not match its signature"));
    return {true, QString::fromUtf8(comment), {}};
}

}  // namespace voskel
