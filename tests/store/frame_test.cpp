/*
 * Checks the on-disk frame format both ways: frames are written to exact bytes, read back, damaged
 * on purpose and replayed into an index. A frame is a length, a key, a value that deletions leave
 * out, and a checksum. Parsing has two distinct failure modes: a frame whose length or checksum
 * does not hold ends the parse and gives a recovery offset, while a frame that passes both but
 * cannot be decoded throws. The tests share no state, as each that needs a registry builds its own
 * fixture.
 */
#include "store/adapter_registry.h"
#include "store/frame.h"
#include "store/key_index.h"
#include "store/value_reader.h"
#include "store/value_writer.h"
#include "store/zell_error.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

#include <zlib.h>

namespace tav::store {
namespace {

using test::hex;
using test::toHex;

struct Fixture
{
    AdapterRegistry registry;
    Fixture() { registry.registerBuiltInAdapters(); }

    // Frames go through one writer, so they lie back to back with no separator; a frame's offset
    // is the sum of the lengths before it.
    std::vector<uint8_t> encode(const std::vector<Frame> &frames)
    {
        ValueWriter w(registry);
        for (const Frame &f : frames)
            writeFrame(w, f);
        return {w.bytes().begin(), w.bytes().end()};
    }
    // Returns the frames that were accepted and sets recovery to -1 when the bytes parse to their
    // end, otherwise to the offset where the first bad frame starts. If decoding throws, recovery
    // keeps its old value.
    std::vector<Frame> parse(const std::vector<uint8_t> &bytes, int64_t &recovery)
    {
        std::vector<Frame> frames;
        recovery = parseFrames(bytes, registry, [&](Frame &&f) { frames.push_back(f); });
        return frames;
    }
};

struct FrameCase
{
    const char *name;
    Frame frame;
    // Compared as text with the output of toHex, so upper case and single spaces matter.
    const char *bytes;
};

TEST(Frames, HaveTheExactLayout)
{
    // Numbers are little-endian and the length counts the whole frame, itself and the checksum
    // included. "abc" with true takes 4 length bytes, 1 key type, 1 key count, 3 key bytes, 1
    // value type, 1 value byte and 4 checksum bytes: 15, or 0F. Deleting "abc" has no value type
    // either, giving 13, whereas a stored null keeps its type byte 00. The integer -5 is stored as
    // an eight-byte double.
    const std::vector<FrameCase> cases = {
        {"text key with true", Frame::put(std::string("abc"), Value(true)),
            "0F 00 00 00 01 03 61 62 63 03 01 69 4B 5A FB"},
        {"integer key with null", Frame::put(7u, Value()),
            "0E 00 00 00 00 07 00 00 00 00 D5 84 63 4F"},
        {"deletion of a text key", Frame::deletion(std::string("abc")),
            "0D 00 00 00 01 03 61 62 63 77 ED F6 F2"},
        {"largest integer key with a text", Frame::put(4294967295u, Value("é")),
            "14 00 00 00 00 FF FF FF FF 04 02 00 00 00 C3 A9 86 6D 8F BC"},
        {"integer value", Frame::put(std::string("k"), Value(-5)),
            "14 00 00 00 01 01 6B 01 00 00 00 00 00 00 14 C0 C2 54 30 0F"},
    };
    Fixture fx;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ValueWriter w(fx.registry);
        const uint32_t length = writeFrame(w, c.frame);
        const std::vector<uint8_t> bytes(w.bytes().begin(), w.bytes().end());
        EXPECT_EQ(toHex(bytes), c.bytes);
        EXPECT_EQ(length, bytes.size());

        ValueReader r(bytes, fx.registry);
        auto back = readFrame(r, 0);
        ASSERT_TRUE(back);
        // A frame made by put or deletion gets its length from writing, so the expected one must
        // be given it before the comparison.
        Frame expected = c.frame;
        expected.length = length;
        EXPECT_EQ(*back, expected) << back->toString();
        EXPECT_EQ(back->offset, 0);
        EXPECT_EQ(r.position(), bytes.size());
    }
}

// The checksum is the one zlib computes, over every length and start, by folding (where the
// processor multiplies without carries: in 16-byte steps, four at once from 64 bytes on, the
// last few bytes by tables) and by tables alone (short ranges, and long ones through zlib).
TEST(Frames, ChecksumIsIeeeCrc32AtEveryLengthAndStart)
{
    std::vector<uint8_t> bytes(4200);
    // A fixed nonzero seed makes the bytes the same on each run; from zero, the shifts and xors
    // below would yield zeros forever.
    uint32_t x = 2463534242u;
    for (uint8_t &b : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = uint8_t(x);
    }
    struct Way
    {
        const char *name;
        std::function<uint32_t(const std::vector<uint8_t> &, size_t, size_t)> crc;
    };
    const Way ways[] = {
        {"as frames take it", [](const auto &b, size_t s, size_t n) { return crc32(b, s, n); }},
        {"by tables",
            [](const auto &b, size_t s, size_t n) {
                return detail::crc32ByTables(b.data() + s, n);
            }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        EXPECT_EQ(way.crc(bytes, 0, 0), 0u);
        const std::vector<uint8_t> check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
        EXPECT_EQ(way.crc(check, 0, check.size()), 0xCBF43926u);
        for (size_t start : {0, 1, 3, 7}) {
            // Steps by one up to 200, where the changes of method lie, then by 37, which keeps the
            // run short while still varying the remainder modulo 16.
            for (size_t n = 0; n + start <= bytes.size(); n += n < 200 ? 1 : 37) {
                // The leading :: picks zlib's function; the plain name in the first lambda above
                // finds the store's own.
                const auto expected = static_cast<uint32_t>(
                    ::crc32(::crc32(0L, Z_NULL, 0), bytes.data() + start, static_cast<uInt>(n)));
                ASSERT_EQ(way.crc(bytes, start, n), expected)
                    << "start " << start << " length " << n;
            }
        }
    }
}

TEST(Frames, TextForm)
{
    Frame f = Frame::put(std::string("a"), Value(1));
    f.length = 20;
    f.offset = 5;
    EXPECT_EQ(f.toString(), "Frame(key: a, value: 1, length: 20, offset: 5)");
    Frame d = Frame::deletion(3u);
    d.length = 13;
    EXPECT_EQ(d.toString(), "Frame.deleted(key: 3, length: 13)");
}

TEST(Frames, KeysAtTheirLimits)
{
    Fixture fx;
    // A text key's count is a single byte, so 255 bytes is the most it can hold and 256 must be
    // refused. The limit is in bytes of UTF-8, and a key that is not valid UTF-8, such as a lone
    // FF, is refused too.
    const std::string longest(255, 'x');
    int64_t recovery = 0;
    auto frames = fx.parse(
        fx.encode({Frame::put(longest, Value(1)), Frame::put(4294967295u, Value(2))}), recovery);
    EXPECT_EQ(recovery, -1);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].key, Key(longest));
    EXPECT_EQ(frames[1].key, Key(4294967295u));

    ValueWriter w(fx.registry);
    EXPECT_THROW(writeFrame(w, Frame::put(std::string(256, 'x'), Value(1))), ZellError);
    EXPECT_THROW(writeFrame(w, Frame::put(std::string("\xFF"), Value(1))), FormatError);
}

// Damage at the end of a file of three frames; parsing keeps what comes before it.
struct DamageCase
{
    const char *name;
    std::function<void(std::vector<uint8_t> &, size_t second, size_t third)> damage;
    size_t framesKept;
    bool recoveryAtThird; // else at the second frame
};

TEST(Frames, ParsingStopsAtTheFirstDamagedFrame)
{
    Fixture fx;
    const auto file = fx.encode({Frame::put(1u, Value("one")), Frame::put(2u, Value("two")),
        Frame::put(3u, Value("three"))});
    const size_t second = 21, third = 42; // each frame is 4+1+4+1+4+len+4 bytes
    ASSERT_EQ(file.size(), 65u);

    // The middle-frame case flips a bit in the text's count, which fills bytes 10 to 13 of the
    // frame. The checksum therefore has to be tested before decoding, or the huge count would
    // throw instead of ending the parse. The third frame is intact but is dropped as well, since
    // nothing after the damage is read.
    const std::vector<DamageCase> cases = {
        {"cut inside the length", [&](auto &b, size_t, size_t t) { b.resize(t + 2); }, 2, true},
        {"cut inside the body", [&](auto &b, size_t, size_t t) { b.resize(t + 9); }, 2, true},
        {"cut before the checksum", [&](auto &b, size_t, size_t) { b.pop_back(); }, 2, true},
        {"flipped checksum byte", [&](auto &b, size_t, size_t) { b.back() ^= 0x01; }, 2, true},
        {"flipped value byte in the middle frame",
            [&](auto &b, size_t s, size_t) { b[s + 12] ^= 0x20; }, 1, false},
        {"length below 8", [&](auto &b, size_t, size_t t) { b[t] = 7; }, 2, true},
        {"length past the end", [&](auto &b, size_t, size_t t) { b[t + 1] = 1; }, 2, true},
        {"trailing garbage",
            [&](auto &b, size_t, size_t) {
                // Read as a length, the first four bytes give 0x04030201, far past the end. The
                // twelve zeros of the next case give length 0, which is below the minimum of 8.
                b.insert(b.end(), {1, 2, 3, 4, 5});
            },
            3, false},
        {"trailing zeros", [&](auto &b, size_t, size_t) { b.insert(b.end(), 12, 0); }, 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = file;
        c.damage(bytes, second, third);
        int64_t recovery = 0;
        auto frames = fx.parse(bytes, recovery);
        EXPECT_EQ(frames.size(), c.framesKept);
        // With three frames kept the damage starts where the good file ended, at 65, and
        // recoveryAtThird is not consulted.
        const int64_t expected = c.framesKept == 3 ? int64_t(file.size())
            : c.recoveryAtThird                    ? int64_t(third)
                                                   : int64_t(second);
        EXPECT_EQ(recovery, expected);
    }

    // An empty file counts as fully parsed, not as damaged at offset 0.
    int64_t recovery = 0;
    EXPECT_TRUE(fx.parse({}, recovery).empty());
    EXPECT_EQ(recovery, -1);
}

// Builds an intact frame around arbitrary content, so that only decoding can fail.
std::vector<uint8_t> intactFrame(const std::vector<uint8_t> &content)
{
    std::vector<uint8_t> f(4);
    // The 8 is the length field plus the checksum, which is also why no valid length is smaller.
    // The memcpy calls store host byte order, matching the format on a little-endian processor.
    const uint32_t length = static_cast<uint32_t>(content.size() + 8);
    std::memcpy(f.data(), &length, 4);
    f.insert(f.end(), content.begin(), content.end());
    // Taken before the vector grows, so it covers the length and the content but not itself.
    const uint32_t crc = crc32(f, 0, f.size());
    f.resize(f.size() + 4);
    std::memcpy(f.data() + f.size() - 4, &crc, 4);
    return f;
}

TEST(Frames, IntactFramesThatDoNotDecodeAreErrorsNotDamage)
{
    Fixture fx;
    int64_t recovery = 0;
    try {
        fx.parse(intactFrame(hex("02 00 00 00 00 00")), recovery);
        ADD_FAILURE();
    } catch (const ZellError &e) {
        EXPECT_STREQ(e.what(), "Unsupported key type. Frame might be corrupted.");
    }
    // A text value whose count runs past the frame's content, though the file goes on.
    auto bytes = intactFrame(hex("00 01 00 00 00 04 09 00 00 00 61"));
    // The text starts at byte 14 and claims 9 bytes, which the longer file could now supply. The
    // error must come from the end of the frame's content at byte 15, not from the end of the
    // buffer.
    bytes.insert(bytes.end(), 16, 0x61);
    EXPECT_THROW(fx.parse(bytes, recovery), RangeError);
    EXPECT_THROW(fx.parse(intactFrame(hex("01 01 C3 00")), recovery), FormatError);
    EXPECT_THROW(fx.parse(intactFrame(hex("00 01 00 00 00 13")), recovery), ZellError);
}

TEST(Frames, ContentLeftAfterTheValueIsSkipped)
{
    Fixture fx;
    auto bytes = intactFrame(hex("00 01 00 00 00 03 01 EE EE EE"));
    const auto second = fx.encode({Frame::put(2u, Value(false))});
    bytes.insert(bytes.end(), second.begin(), second.end());
    int64_t recovery = 0;
    auto frames = fx.parse(bytes, recovery);
    EXPECT_EQ(recovery, -1);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].value, Value(true));
    EXPECT_EQ(frames[1].key, Key(2u));
    // The first frame is 10 content bytes plus 8. The next one is found from that length, not from
    // where decoding stopped, or the EE bytes would be taken for a length.
    EXPECT_EQ(frames[1].offset, 18);
}

TEST(Frames, ParsingIntoTheIndexReplaysPutsAndDeletions)
{
    Fixture fx;
    const auto bytes = fx.encode({Frame::put(std::string("k"), Value(1)),
        Frame::put(std::string("k"), Value(2)), Frame::deletion(std::string("k")),
        Frame::put(5u, Value()), Frame::deletion(std::string("never stored"))});
    KeyIndex index;
    EXPECT_EQ(index.load(bytes, fx.registry, nullptr), -1);
    EXPECT_FALSE(index.contains(std::string("k")));
    ASSERT_TRUE(index.contains(5u));
    // A stored null is a present key with a null value, unlike the deleted "k", which is absent.
    EXPECT_TRUE(index.get(5u)->isNull());
    EXPECT_EQ(index.deadFrames(), 2u);
    // Two puts of 20 bytes and a deletion of 11 come before it.
    EXPECT_EQ(index.frame(5u)->offset, 51);
    EXPECT_EQ(index.frame(5u)->length, 14u);
}

} // namespace
} // namespace tav::store
