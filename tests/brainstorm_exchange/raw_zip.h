#pragma once

// Zip files written byte by byte, for files no well-behaved writer makes: lying sizes, links,
// duplicate or absolute names, bombs.

#include <QByteArray>
#include <QList>
#include <QString>

#include <zlib.h>

#include <cstdint>

namespace tav::brainstorm::exchange::testing {

struct RawEntry
{
    QByteArray name;
    QByteArray stored; // the bytes as they stand in the file
    uint32_t crc = 0;
    uint32_t size = 0; // declared uncompressed size
    uint16_t method = 8;
    uint32_t attributes = 0644u << 16;
    uint16_t madeBy = 0x0314; // Unix, 2.0
};

// Raw deflate of the bytes.
inline QByteArray deflateRaw(const QByteArray &data)
{
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// A deflate entry of the data with true sizes and CRC.
inline RawEntry fileEntry(const QByteArray &name, const QByteArray &data)
{
    RawEntry e;
    e.name = name;
    e.stored = deflateRaw(data);
    e.crc
        = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    e.size = uint32_t(data.size());
    return e;
}

// A deflate stream of `mebibytes` MiB of zeros, made without deflating them all: after a full
// flush the compressor forgets its past, so each MiB compresses to the same bytes.
inline QByteArray zeroBomb(int mebibytes)
{
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray zeros(1 << 20, '\0');
    QByteArray chunk(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(zeros.data());
    z.avail_in = uInt(zeros.size());
    z.next_out = reinterpret_cast<Bytef *>(chunk.data());
    z.avail_out = uInt(chunk.size());
    deflate(&z, Z_FULL_FLUSH);
    chunk.resize(int(chunk.size() - int(z.avail_out)));
    QByteArray out;
    out.reserve(chunk.size() * mebibytes + 8);
    for (int i = 0; i < mebibytes; ++i)
        out += chunk;
    char tail[16];
    z.next_in = nullptr;
    z.avail_in = 0;
    z.next_out = reinterpret_cast<Bytef *>(tail);
    z.avail_out = sizeof tail;
    deflate(&z, Z_FINISH);
    out.append(tail, int(sizeof tail - z.avail_out));
    deflateEnd(&z);
    return out;
}

inline void put16(QByteArray &out, uint32_t v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray &out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline QByteArray rawZip(const QList<RawEntry> &entries)
{
    QByteArray out;
    QByteArray central;
    for (const RawEntry &e : entries) {
        const uint32_t offset = uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, e.method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, e.crc);
        put32(out, uint32_t(e.stored.size()));
        put32(out, e.size);
        put16(out, uint32_t(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.stored;

        put32(central, 0x02014b50);
        put16(central, e.madeBy);
        put16(central, 20);
        put16(central, 0);
        put16(central, e.method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, e.crc);
        put32(central, uint32_t(e.stored.size()));
        put32(central, e.size);
        put16(central, uint32_t(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.attributes);
        put32(central, offset);
        central += e.name;
    }
    const uint32_t centralOffset = uint32_t(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

} // namespace tav::brainstorm::exchange::testing
