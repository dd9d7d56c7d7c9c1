#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tav::store {

class AdapterRegistry;
class Value;
class Zell;

// Reads tagged values from a byte range it does not own (the range must outlive the reader).
// Nothing read from the bytes is trusted: every read checks the bytes left before the limit and
// throws RangeError "Not enough bytes available." otherwise; counts are checked against the
// bytes left before anything is allocated; nesting is capped (ZellError); texts must be
// well-formed UTF-8 (FormatError).
class ValueReader
{
public:
    ValueReader(std::span<const uint8_t> bytes, const AdapterRegistry &registry);

    uint8_t readByte()
    {
        need(1);
        return data_[pos_++];
    }
    uint32_t readUint32()
    {
        need(4);
        const uint8_t *p = data_ + pos_;
        pos_ += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    double readDouble()
    {
        need(8);
        double d;
        std::memcpy(&d, data_ + pos_, 8);
        pos_ += 8;
        return d;
    }
    // A double converted to an integer, truncating toward zero. NaN, infinities and values
    // outside the 64-bit range throw ZellError.
    int64_t readInt();
    // Any non-zero byte is true.
    bool readBool() { return readByte() != 0; }
    // byteCount bytes of UTF-8, or a uint32 count and then that many bytes.
    std::string readString(std::optional<uint32_t> byteCount = std::nullopt);
    // The same text as a view of the bytes, checked as readString checks it (valid as long as
    // the bytes are).
    std::string_view readStringView(std::optional<uint32_t> byteCount = std::nullopt);
    // A view of the next n bytes.
    std::span<const uint8_t> readRaw(size_t n)
    {
        need(n);
        std::span<const uint8_t> s(data_ + pos_, n);
        pos_ += n;
        return s;
    }
    Value readValue();
    // Reads one tagged value as readValue does and throws what it would throw, without building
    // the value where the encoding alone tells (adapter values: TypeAdapter::check).
    void checkValue();
    // The same, telling for a list (tag 10) how many elements it has and the tag they all share
    // (0xFF when they differ); other values leave `list` as it is.
    struct ListShape
    {
        uint32_t elements = 0;
        uint8_t elementTag = 0;
    };
    void checkValue(ListShape &list);

    size_t position() const { return pos_; }
    size_t remaining() const { return limit_ - pos_; }
    size_t size() const { return size_; }
    const uint8_t *data() const { return data_; }
    // Moves the read position; throws RangeError past the limit.
    void seek(size_t pos);
    void skip(size_t n)
    {
        need(n);
        pos_ += n;
    }
    // Narrows reads to [position, limit) and restores the whole range again.
    void setLimit(size_t limit);
    void clearLimit() { limit_ = size_; }

    // The engine that reference lists read from these bytes belong to (default: the process's
    // engine).
    void setEngine(Zell *engine) { engine_ = engine; }
    Zell *engine() const { return engine_; }
    const AdapterRegistry &registry() const { return *registry_; }

    // Deepest nesting of lists, maps and adapter values accepted while reading.
    static constexpr int maxDepth = 200;

private:
    void need(size_t n) const
    {
        if (limit_ - pos_ < n)
            notEnough();
    }
    [[noreturn]] static void notEnough();
    void needCount(uint64_t count, uint64_t minBytesEach) const;
    void checkValueAt(ListShape *list);
    void checkString();

    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    size_t limit_;
    const AdapterRegistry *registry_;
    Zell *engine_ = nullptr;
    int depth_ = 0;
};

} // namespace tav::store
