#pragma once
// Builds ZIP files byte by byte, so tests can make the archives that no
// well-behaved writer produces: lying sizes, wrong checksums, raw code page
// 437 names, encrypted or symbolic-link members.

#include <QByteArray>

#include <cstdint>
#include <vector>

struct RawMember {
    QByteArray name;             // raw bytes as stored
    QByteArray data;             // content before compression
    bool deflate = false;        // Deflate the data, else store it
    bool utf8_flag = false;      // general purpose bit 11
    bool encrypted = false;      // general purpose bit 0 (the data is not really encrypted)
    bool symlink = false;        // Unix mode of a symbolic link in the external attributes
    int64_t declared_size = -1;  // uncompressed size written in the headers; -1: the real one
    int64_t crc_xor = 0;         // flips bits of the stored checksum
};

// The whole archive.
QByteArray raw_zip(const std::vector<RawMember>& members);
// Raw Deflate of `data` (no zlib header), as ZIP stores it.
QByteArray raw_deflate(const QByteArray& data);
