#pragma once

// Box file format
// ===============
//
// A box named n lives in the home directory as "n.zell". The file is a plain sequence of
// frames, oldest first: no header, no footer, no index. All integers are little-endian.
//
//   offset  size      field
//   0       4         L, uint32: size of the whole frame, counting these 4 bytes and the CRC
//   4       1         key kind: 0 = integer key, 1 = text key
//   5       4 | 1+n   integer key: uint32; text key: one byte n (0..255), then n bytes of UTF-8
//   ...     rest      one tagged value (see value_writer.h); nothing at all in a deletion frame
//   L-4     4         CRC-32 (IEEE 802.3, zlib's crc32) of bytes [0, L-4) of the frame
//
// A later frame for a key replaces any earlier one; a deletion frame removes the key. A key
// stored with the value null (tag 0, one byte) is live, not deleted.
//
// A frame is valid when at least 4 bytes remain, 8 <= L <= the bytes remaining, and the stored
// CRC matches. Content that fails to decode inside a valid frame (an unknown key kind, a count
// running past the frame, malformed UTF-8, a tag without an adapter) is an error, not damage:
// the box refuses to open rather than guess.
//
// Tail repair: on open the file is read frame by frame; at the first invalid frame the file is
// cut back to that frame's offset ("Recovering corrupted box." is printed). Every frame from the
// first invalid one on is dropped, even intact ones behind it: appends are ordered, so anything
// behind a damaged frame was written after it and cannot be trusted to be complete history.
//
// While a compaction runs, the compacted copy is written to "n.zellc" and renamed over "n.zell"
// once it is complete and synced. At open, a leftover "n.zellc" next to "n.zell" is deleted; a
// lone "n.zellc" is renamed to "n.zell" ("Restoring compacted file." is printed). "n.lock" is
// held with an exclusive flock while the box is open.

#include "store/value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tav::store {

class AdapterRegistry;
class KeyIndex;
class Zell;
class ValueReader;
class ValueWriter;

// One stored entry as written to or read from a box file.
struct Frame
{
    Key key;
    Value value;
    bool deleted = false;
    std::optional<uint32_t> length; // set once written or read
    int64_t offset = -1; // -1 until written

    static Frame put(Key key, Value value)
    {
        Frame f;
        f.key = std::move(key);
        f.value = std::move(value);
        return f;
    }
    static Frame deletion(Key key)
    {
        Frame f;
        f.key = std::move(key);
        f.deleted = true;
        return f;
    }

    // "Frame(key: k, value: v, length: l, offset: o)" or "Frame.deleted(key: k, length: l)".
    std::string toString() const;
    // Key, value, length and deleted flag (not the offset).
    friend bool operator==(const Frame &a, const Frame &b);
};

// Largest UTF-8 size of a text key (its length is one byte).
inline constexpr size_t maxTextKeyBytes = 255;

// Throws ZellError when a key cannot be written in a form that reads back (a text key over 255
// bytes) and FormatError when a text key is not UTF-8.
void checkKey(const Key &key);

// The key kind and the key. Throws as checkKey.
void writeFrameKey(ValueWriter &writer, const Key &key);
// Throws ZellError "Unsupported key type. Frame might be corrupted." for a kind other than 0 or
// 1, RangeError when the key runs past the limit, FormatError for malformed UTF-8.
Key readFrameKey(ValueReader &reader);
// Reads past a key as readFrameKey does, with its errors, without making the key.
void checkFrameKey(ValueReader &reader);

// Appends one frame (value == nullptr: a deletion frame) and returns its length. On a throw
// (unknown type, bad key) the writer holds a partial frame and must be discarded.
uint32_t writeFrame(ValueWriter &writer, const Key &key, const Value *value);
uint32_t writeFrame(ValueWriter &writer, const Frame &frame);

// Reads the frame at the reader's position (frameOffset is recorded in it). Returns nullopt,
// with the position unspecified, when the bytes there are not a complete, intact frame; throws
// when an intact frame's content does not decode (see the format notes above).
std::optional<Frame> readFrame(ValueReader &reader, int64_t frameOffset);

// IEEE CRC-32 of bytes[start, start + count).
uint32_t crc32(std::span<const uint8_t> bytes, size_t start, size_t count);

namespace detail {
// The same without carry-less multiplication, as on processors that lack it.
uint32_t crc32ByTables(const uint8_t *p, size_t count);
} // namespace detail

// Reads every frame of a whole file and hands each to `apply` in file order. Returns the offset
// of the first invalid frame (the recovery offset) or -1 when the whole file was read. Decoding
// errors of intact frames propagate.
int64_t parseFrames(std::span<const uint8_t> bytes, const AdapterRegistry &registry,
    const std::function<void(Frame &&)> &apply, Zell *engine = nullptr);

// The same into a key index, without change events; counts dead frames as it goes.
int64_t parseFrames(std::span<const uint8_t> bytes, KeyIndex &index);

} // namespace tav::store
