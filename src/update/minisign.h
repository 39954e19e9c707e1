#pragma once
// Detached signatures in the format of the minisign tool: Ed25519 over the
// file's BLAKE2b-512 hash, plus a second signature binding a trusted comment
// to the first.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace voskel {

struct MinisignResult {
    bool valid = false;
    QString trusted_comment;  // when valid
    QString reason;           // when not
};

// Checks the signature file's text against the file at `path`, with any of
// `public_keys` (the base64 line of a minisign public key, with or without
// its comment line). Only hashed signatures are accepted.
MinisignResult minisign_verify_file(const QString& path, const QByteArray& signature, const QStringList& public_keys);

}  // namespace voskel
