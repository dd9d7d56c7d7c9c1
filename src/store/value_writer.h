#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace tav::store {

class AdapterRegistry;
class Value;

// A growable little-endian byte buffer that encodes tagged values. It starts at 4096 bytes and
// grows to the smallest power of two not below twice what a write needs. Failed writes
// (unknown type, malformed UTF-8, a text too long for its length byte) throw and may leave a
// partly written value behind: callers throw the writer away then.
class ValueWriter
{
public:
    explicit ValueWriter(const AdapterRegistry &registry);
    ~ValueWriter();
    ValueWriter(ValueWriter &&other) noexcept;
    ValueWriter &operator=(ValueWriter &&) = delete;
    ValueWriter(const ValueWriter &) = delete;

    void writeByte(uint8_t b)
    {
        reserve(1);
        buf_[pos_++] = b;
    }
    void writeUint32(uint32_t v)
    {
        reserve(4);
        store32(pos_, v);
        pos_ += 4;
    }
    // An integer is written as a double (exact up to 2^53 in magnitude). Integers from
    // 2^63 - 512 up round to 2^63, which no reader takes back: they throw the reader's ZellError
    // "Stored integer is not a finite number in the 64-bit range." instead.
    void writeInt(int64_t v) { writeDouble(storedInteger(v)); }
    static double storedInteger(int64_t v)
    {
        const double d = static_cast<double>(v);
        if (d >= 9223372036854775808.0)
            integerOutOfRange();
        return d;
    }
    void writeDouble(double v)
    {
        reserve(8);
        std::memcpy(buf_.get() + pos_, &v, 8);
        pos_ += 8;
    }
    void writeBool(bool v) { writeByte(v ? 1 : 0); }
    // UTF-8 text, preceded by its uint32 byte count unless withByteCount is false. Throws
    // FormatError for malformed UTF-8.
    void writeString(std::string_view utf8, bool withByteCount = true);
    void writeRaw(std::span<const uint8_t> bytes);
    // One tagged value. Throws ZellError "Cannot write, unknown type: ..." when neither a tag
    // nor a registered adapter fits.
    void writeValue(const Value &value);

    std::span<const uint8_t> bytes() const { return {buf_.get(), pos_}; }
    size_t position() const { return pos_; }
    void clear() { pos_ = 0; }
    // Overwrites 4 bytes already written (frame lengths are patched in after the frame).
    void patchUint32(size_t at, uint32_t v) { store32(at, v); }
    const AdapterRegistry &registry() const { return *registry_; }

private:
    void reserve(size_t n)
    {
        if (cap_ - pos_ < n)
            grow(n);
    }
    void grow(size_t n);
    void store32(size_t at, uint32_t v)
    {
        uint8_t *p = buf_.get() + at;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
    void writeTagged(const Value &value);
    [[noreturn]] static void integerOutOfRange();

    const AdapterRegistry *registry_;
    std::unique_ptr<uint8_t[]> buf_;
    size_t cap_ = 0;
    size_t pos_ = 0;
    int depth_ = 0;
};

} // namespace tav::store
