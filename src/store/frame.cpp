#include "store/frame.h"

#include "store/frame_view.h"
#include "store/utf8.h"
#include "store/value_reader.h"
#include "store/value_writer.h"
#include "store/zell_error.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAV_CRC_FOLDING 1
#endif

namespace tav::store {

namespace {
uint32_t load32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

std::string Frame::toString() const
{
    const std::string len = length ? std::to_string(*length) : "null";
    if (deleted)
        return "Frame.deleted(key: " + keyToString(key) + ", length: " + len + ")";
    return "Frame(key: " + keyToString(key) + ", value: " + value.toString() + ", length: " + len
        + ", offset: " + std::to_string(offset) + ")";
}

bool operator==(const Frame &a, const Frame &b)
{
    return a.key == b.key && a.value == b.value && a.length == b.length && a.deleted == b.deleted;
}

void checkKey(const Key &key)
{
    if (key.index() == 0)
        return;
    const std::string &text = std::get<1>(key);
    if (text.size() > maxTextKeyBytes)
        throw ZellError("Text keys can be at most 255 bytes of UTF-8, not "
            + std::to_string(text.size()) + ".");
    detail::checkUtf8(text);
}

void writeFrameKey(ValueWriter &writer, const Key &key)
{
    if (key.index() == 0) {
        writer.writeByte(0);
        writer.writeUint32(std::get<0>(key));
        return;
    }
    checkKey(key);
    const std::string &text = std::get<1>(key);
    writer.writeByte(1);
    writer.writeByte(static_cast<uint8_t>(text.size()));
    writer.writeRaw({reinterpret_cast<const uint8_t *>(text.data()), text.size()}); // checked
}

Key readFrameKey(ValueReader &reader)
{
    const uint8_t kind = reader.readByte();
    if (kind == 0)
        return Key(reader.readUint32());
    if (kind == 1) {
        const uint8_t n = reader.readByte();
        return Key(reader.readString(n));
    }
    throw ZellError("Unsupported key type. Frame might be corrupted.");
}

void checkFrameKey(ValueReader &reader)
{
    const uint8_t kind = reader.readByte();
    if (kind == 0) {
        reader.skip(4);
    } else if (kind == 1) {
        const auto raw = reader.readRaw(reader.readByte());
        detail::checkUtf8(std::string_view(reinterpret_cast<const char *>(raw.data()), raw.size()));
    } else {
        throw ZellError("Unsupported key type. Frame might be corrupted.");
    }
}

uint32_t writeFrame(ValueWriter &writer, const Key &key, const Value *value)
{
    const size_t start = writer.position();
    writer.writeUint32(0); // the length, patched in below
    writeFrameKey(writer, key);
    if (value != nullptr)
        writer.writeValue(*value);
    const size_t end = writer.position();
    if (end - start + 4 > UINT32_MAX)
        throw ZellError("A frame cannot be larger than 4 GiB.");
    const auto length = static_cast<uint32_t>(end - start + 4);
    writer.patchUint32(start, length);
    writer.writeUint32(crc32(writer.bytes(), start, end - start));
    return length;
}

uint32_t writeFrame(ValueWriter &writer, const Frame &frame)
{
    return writeFrame(writer, frame.key, frame.deleted ? nullptr : &frame.value);
}

namespace {

// Tables for the CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320) eight bytes at a
// time: table[0] is the usual byte table; table[k][b] is the register's change from byte b
// followed by k zero bytes.
struct CrcTables
{
    uint32_t table[8][256];
    constexpr CrcTables()
        : table()
    {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t c = b;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            table[0][b] = c;
        }
        for (uint32_t b = 0; b < 256; ++b) {
            for (int k = 1; k < 8; ++k)
                table[k][b] = (table[k - 1][b] >> 8) ^ table[0][table[k - 1][b] & 0xFF];
        }
    }
};
constexpr CrcTables crcTables;

// The register (not inverted) after `n` more bytes, a table lookup a byte, eight at a time.
uint32_t crcByTables(uint32_t crc, const uint8_t *p, size_t n)
{
    const auto &t = crcTables.table;
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t lo
            = (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
            ^ crc;
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24]
            ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p)
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    return crc;
}

#ifdef TAV_CRC_FOLDING

// The register after n >= 16 more bytes by carry-less multiplication: 16 bytes at a time folded
// into a 128-bit remainder (64 bytes at a time into four of them while 64 or more are left),
// reduced to 32 bits at the end (Barrett reduction); what is left below 16 bytes goes by
// tables. Bit-reflected throughout, as the IEEE CRC-32 is. The constants are x^k mod P for the
// fold distances (k = 4*128 +- 32, 128 +- 32, 64), P itself and floor(x^64 / P).
#define TAV_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

TAV_FOLDING_TARGET inline __m128i load(const uint8_t *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// a * x^k + b for a 128-bit remainder a, by the two halves of `by` (x^k mod P for the two).
TAV_FOLDING_TARGET inline __m128i fold(__m128i a, __m128i by, __m128i b)
{
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(a, by, 0x11), _mm_clmulepi64_si128(a, by, 0x00)), b);
}

TAV_FOLDING_TARGET uint32_t crcByFolding(uint32_t crc, const uint8_t *p, size_t n)
{
    const __m128i by64 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i by16 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i by8 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    __m128i r = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    p += 16;
    n -= 16;
    if (n >= 48) {
        __m128i r2 = load(p), r3 = load(p + 16), r4 = load(p + 32);
        p += 48;
        n -= 48;
        for (; n >= 64; p += 64, n -= 64) {
            r = fold(r, by64, load(p));
            r2 = fold(r2, by64, load(p + 16));
            r3 = fold(r3, by64, load(p + 32));
            r4 = fold(r4, by64, load(p + 48));
        }
        r = fold(r, by16, r2);
        r = fold(r, by16, r3);
        r = fold(r, by16, r4);
    }
    for (; n >= 16; p += 16, n -= 16)
        r = fold(r, by16, load(p));
    // 128 bits to 64, then to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    r = _mm_xor_si128(_mm_srli_si128(r, 8), _mm_clmulepi64_si128(r, by16, 0x10));
    r = _mm_xor_si128(
        _mm_srli_si128(r, 4), _mm_clmulepi64_si128(_mm_and_si128(r, low32), by8, 0x00));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(r, low32), poly, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00);
    r = _mm_xor_si128(r, q);
    return crcByTables(static_cast<uint32_t>(_mm_extract_epi32(r, 1)), p, n);
}

bool canFold()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

const bool folding = canFold();

#endif

} // namespace

// Every frame is checked when it is written, read at open, copied by a compaction and read
// back for its value: a frame's hundred-odd bytes take a third of the time by folding that
// they take by tables (zlib's crc32 also goes by tables, and its set-up costs more than a short
// range does).
uint32_t crc32(std::span<const uint8_t> bytes, size_t start, size_t count)
{
    const uint8_t *p = bytes.data() + start;
#ifdef TAV_CRC_FOLDING
    if (folding && count >= 16)
        return ~crcByFolding(~0u, p, count);
#endif
    return detail::crc32ByTables(p, count);
}

namespace detail {

uint32_t crc32ByTables(const uint8_t *p, size_t count)
{
    if (count <= 1024)
        return ~crcByTables(~0u, p, count);
    // Long ranges go to zlib, whose tables take several bytes at once.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes the length as uInt; feed huge ranges in pieces.
    while (count > 0) {
        const auto chunk = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
        crc = ::crc32(crc, p, chunk);
        p += chunk;
        count -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

std::optional<FrameView> readFrameView(ValueReader &reader, int64_t frameOffset)
{
    if (reader.remaining() < 4)
        return std::nullopt;
    const size_t start = reader.position();
    const uint32_t length = reader.readUint32();
    if (length < 8 || length - 4 > reader.remaining())
        return std::nullopt;
    reader.skip(length - 4);
    const uint8_t *base = reader.data() + start;
    const uint32_t stored = load32(base + length - 4);
    if (crc32({base, length}, 0, length - 4) != stored)
        return std::nullopt;

    // Decode the content: the bytes between the length and the checksum.
    reader.seek(start + 4);
    reader.setLimit(start + length - 4);
    FrameView view;
    view.offset = frameOffset;
    view.length = length;
    view.crc = stored;
    const uint8_t kind = reader.readByte();
    if (kind == 0) {
        view.intKey = reader.readUint32();
        view.textKey = false;
    } else if (kind == 1) {
        const uint8_t n = reader.readByte();
        auto raw = reader.readRaw(n);
        view.key = std::string_view(reinterpret_cast<const char *>(raw.data()), n);
        checkUtf8(view.key);
        view.textKey = true;
    } else {
        throw ZellError("Unsupported key type. Frame might be corrupted.");
    }
    if (reader.remaining() == 0) {
        view.deleted = true;
    } else {
        view.value = reader.readValue();
    }
    // Content left after the value is skipped.
    reader.clearLimit();
    reader.seek(start + length);
    return view;
}

} // namespace detail

std::optional<Frame> readFrame(ValueReader &reader, int64_t frameOffset)
{
    auto view = detail::readFrameView(reader, frameOffset);
    if (!view)
        return std::nullopt;
    Frame f;
    f.key = view->textKey ? Key(std::string(view->key)) : Key(view->intKey);
    f.value = std::move(view->value);
    f.deleted = view->deleted;
    f.length = view->length;
    f.offset = view->offset;
    return f;
}

int64_t parseFrames(std::span<const uint8_t> bytes, const AdapterRegistry &registry,
    const std::function<void(Frame &&)> &apply, Zell *engine)
{
    ValueReader reader(bytes, registry);
    reader.setEngine(engine);
    while (reader.position() < bytes.size()) {
        const auto offset = static_cast<int64_t>(reader.position());
        auto frame = readFrame(reader, offset);
        if (!frame)
            return offset;
        apply(std::move(*frame));
    }
    return -1;
}

} // namespace tav::store
