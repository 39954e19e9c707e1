/*
 * Writes ZIP records by hand and checks nothing it is told. For each member a local header and the
 * data go to `out`, while the matching central directory entry gathers in `central`. That
 * directory follows the last member, and the end record closes the archive.
 */
#include "raw_zip.h"

#include <zlib.h>

namespace {

// Low byte first, as ZIP wants; bits above the sixteenth are dropped.
void u16(QByteArray& out, uint32_t v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

// Low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04, "PK" and 3, 4.
void u32(QByteArray& out, uint32_t v)
{
    u16(out, v & 0xffff);
    u16(out, v >> 16);
}

}  // namespace

QByteArray raw_deflate(const QByteArray& data)
{
    z_stream s {};
    // Negative window bits make zlib leave out its header and trailer.
    deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound covers the worst case, so one call with Z_FINISH can write the whole stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(static_cast<qsizetype>(s.total_out));
    deflateEnd(&s);
    return out;
}

QByteArray raw_zip(const std::vector<RawMember>& members)
{
    QByteArray out, central;
    for (const RawMember& m : members) {
        const QByteArray stored = m.deflate ? raw_deflate(m.data) : m.data;
        // Taken over the uncompressed content; a `crc_xor` of 0 keeps it right.
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(m.data.constData()), static_cast<uInt>(m.data.size())) ^ m.crc_xor);
        // A declared size of 0 is written as 0; only negative values select the real size.
        const uint32_t size = static_cast<uint32_t>(m.declared_size >= 0 ? m.declared_size : m.data.size());
        const uint32_t flags = (m.utf8_flag ? 0x800u : 0u) | (m.encrypted ? 1u : 0u);
        const uint32_t method = m.deflate ? 8 : 0;
        // Read before the local header is appended, so the central entry points at that header.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        // 2020-06-15 12:00:00 in DOS form.
        const uint32_t dos_time = (12u << 11), dos_date = ((2020u - 1980u) << 9) | (6u << 5) | 15u;

        u32(out, 0x04034b50);
        u16(out, 20);
        u16(out, flags);
        u16(out, method);
        u16(out, dos_time);
        u16(out, dos_date);
        u32(out, crc);
        u32(out, static_cast<uint32_t>(stored.size()));
        u32(out, size);
        u16(out, static_cast<uint32_t>(m.name.size()));
        u16(out, 0);
        out += m.name;
        out += stored;

        u32(central, 0x02014b50);
        u16(central, (3u << 8) | 20u);  // made by Unix
        u16(central, 20);
        u16(central, flags);
        u16(central, method);
        u16(central, dos_time);
        u16(central, dos_date);
        u32(central, crc);
        u32(central, static_cast<uint32_t>(stored.size()));
        u32(central, size);
        u16(central, static_cast<uint32_t>(m.name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        // The Unix mode sits in the upper 16 bits: a symbolic link or a regular file.
        u32(central, (m.symlink ? 0120777u : 0100644u) << 16);
        u32(central, offset);
        central += m.name;
    }
    const uint32_t cd_offset = static_cast<uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<uint32_t>(members.size()));
    u16(out, static_cast<uint32_t>(members.size()));
    u32(out, static_cast<uint32_t>(central.size()));
    u32(out, cd_offset);
    u16(out, 0);
    return out;
}
