/*
 * Decodes tagged bytes into Values, and walks the same encoding without building them. readValue
 * and checkValueAt each take one tag byte, handle tags 0 to 12 themselves and pass other tags to
 * the adapter that the registry finds. Both use one read position, limit and depth counter, so an
 * adapter that calls back into the reader goes on where the tag left off. The two switches
 * describe one format: a change to a case in one needs the same change in the other. After a throw
 * the position stays where reading stopped, so a caller that goes on must seek first.
 */
#include "store/value_reader.h"

#include "store/adapter_registry.h"
#include "store/frame.h"
#include "store/type_adapter.h"
#include "store/utf8.h"
#include "store/value.h"
#include "store/zell_error.h"
#include "store/zell_list.h"

#include <cmath>

namespace tav::store {

// Keeps only pointers to the bytes and the registry, so both must outlive the reader. From here on
// pos_ <= limit_ <= size_ holds, and the unsigned subtraction limit_ - pos_ relies on it.
ValueReader::ValueReader(std::span<const uint8_t> bytes, const AdapterRegistry &registry)
    : data_(bytes.data())
    , size_(bytes.size())
    , limit_(bytes.size())
    , registry_(&registry)
{ }

void ValueReader::notEnough()
{
    throw RangeError("Not enough bytes available.");
}

// The product cannot overflow, as counts come from a uint32 and are multiplied by at most 8. With
// 20 bytes left, an integer list announcing 3 elements needs 24 and throws before its vector is
// reserved.
void ValueReader::needCount(uint64_t count, uint64_t minBytesEach) const
{
    // A count is only believed when the bytes it announces can be there at all.
    if (count * minBytesEach > limit_ - pos_)
        notEnough();
}

// Moves backward as well as forward. The limit itself is a valid position, but the next read there
// throws.
void ValueReader::seek(size_t pos)
{
    if (pos > limit_)
        notEnough();
    pos_ = pos;
}

// A limit below the position is refused because limit_ - pos_ would wrap to a huge number and let
// every later read pass.
void ValueReader::setLimit(size_t limit)
{
    if (limit > size_ || limit < pos_)
        notEnough();
    limit_ = limit;
}

int64_t ValueReader::readInt()
{
    const double d = readDouble();
    // -2^63 and 2^63 are exact doubles; everything in between truncates into int64. NaN fails
    // both comparisons.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        throw ZellError("Stored integer is not a finite number in the 64-bit range.");
    // The range test has to come first: converting a double that does not fit into int64_t is
    // undefined behaviour.
    return static_cast<int64_t>(d);
}

std::string ValueReader::readString(std::optional<uint32_t> byteCount)
{
    return std::string(readStringView(byteCount));
}

std::string_view ValueReader::readStringView(std::optional<uint32_t> byteCount)
{
    // A byteCount of 0 still counts as given: it yields an empty text and reads no length from the
    // bytes.
    const uint32_t n = byteCount ? *byteCount : readUint32();
    need(n);
    const std::string_view s(reinterpret_cast<const char *>(data_ + pos_), n);
    pos_ += n;
    detail::checkUtf8(s);
    return s;
}

Value ValueReader::readValue()
{
    // The outermost value enters with depth_ 0, so 200 levels pass and the 201st throws. A plain
    // number inside a list takes up a level too.
    if (depth_ >= maxDepth)
        throw ZellError("Stored value is nested too deeply.");
    // Lowers the depth on every way out, exceptions included, so the reader can be used again
    // after a failed value.
    struct DepthGuard
    {
        int &d;
        explicit DepthGuard(int &depth)
            : d(depth)
        {
            ++d;
        }
        ~DepthGuard() { --d; }
    } guard(depth_);

    const uint8_t tag = readByte();
    switch (tag) {
    case 0:
        return Value();
    case 1:
        return Value(readInt());
    case 2:
        return Value(readDouble());
    case 3:
        return Value(readBool());
    case 4:
        return Value(readString());
    case 5: {
        const uint32_t n = readUint32();
        auto raw = readRaw(n);
        return Value::bytes(std::vector<uint8_t>(raw.begin(), raw.end()));
    }
    case 6: {
        const uint32_t n = readUint32();
        needCount(n, 8);
        std::vector<int64_t> v;
        v.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            v.push_back(readInt());
        return Value::intList(std::move(v));
    }
    case 7: {
        const uint32_t n = readUint32();
        needCount(n, 8);
        std::vector<double> v(n);
        // needCount has covered the whole block, so it is copied in one go. An empty vector may
        // have a null data pointer, which memcpy must not get.
        if (n > 0)
            std::memcpy(v.data(), data_ + pos_, size_t(n) * 8);
        pos_ += size_t(n) * 8;
        return Value::doubleList(std::move(v));
    }
    case 8: {
        const uint32_t n = readUint32();
        needCount(n, 1);
        // vector<bool> packs its elements into bits, so the bytes are converted one at a time.
        std::vector<bool> v(n);
        for (uint32_t i = 0; i < n; ++i)
            v[i] = data_[pos_ + i] != 0;
        pos_ += n;
        return Value::boolList(std::move(v));
    }
    case 9: {
        const uint32_t n = readUint32();
        // Even an empty text takes the 4 bytes of its length.
        needCount(n, 4);
        std::vector<std::string> v;
        v.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            v.push_back(readString());
        return Value::textList(std::move(v));
    }
    case 10: {
        const uint32_t n = readUint32();
        // The smallest element is a null, which is a tag byte alone.
        needCount(n, 1);
        Value::List v;
        v.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            v.push_back(readValue());
        return Value::list(std::move(v));
    }
    case 11: {
        const uint32_t n = readUint32();
        needCount(n, 2);
        Value::Map m;
        m.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            // Two statements fix the order, key before value. As arguments of one call they could
            // be evaluated in either order.
            Value k = readValue();
            Value v = readValue();
            m.emplace_back(std::move(k), std::move(v));
        }
        return Value::map(std::move(m));
    }
    case 12: {
        const uint32_t n = readUint32();
        const uint8_t nameLength = readByte();
        auto nameBytes = readRaw(nameLength);
        // Each byte is a character up to U+00FF and is turned into UTF-8 here: 0xE9 becomes 0xC3
        // 0xA9.
        std::string name; // one byte per character
        for (uint8_t b : nameBytes) {
            if (b < 0x80) {
                name += char(b);
            } else {
                name += char(0xC0 | (b >> 6));
                name += char(0x80 | (b & 0x3F));
            }
        }
        needCount(n, 2);
        std::vector<Key> keys;
        keys.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            keys.push_back(readFrameKey(*this));
        return Value::refList(ZellList::fromKeys(engine_, std::move(name), std::move(keys)));
    }
    default:
        break;
    }
    const AdapterEntry *entry = registry_->lookup(tag);
    if (entry == nullptr)
        throw ZellError("Cannot read, unknown typeId: " + std::to_string(tag)
            + ". Did you forget to register an adapter?");
    // Runs while the depth guard is alive, so values that the adapter reads through readValue
    // count one level deeper.
    return entry->adapter->read(*this);
}

void ValueReader::checkValue()
{
    checkValueAt(nullptr);
}

void ValueReader::checkValue(ListShape &list)
{
    checkValueAt(&list);
}

// Only the outermost value can fill list, since elements are checked with nullptr. Its fields are
// set along the way, so after a throw they may describe just part of the list.
void ValueReader::checkValueAt(ListShape *list)
{
    if (depth_ >= maxDepth)
        throw ZellError("Stored value is nested too deeply.");
    struct DepthGuard
    {
        int &d;
        explicit DepthGuard(int &depth)
            : d(depth)
        {
            ++d;
        }
        ~DepthGuard() { --d; }
    } guard(depth_);

    const uint8_t tag = readByte();
    switch (tag) {
    case 0:
        return;
    case 1:
        // Not a plain skip of 8 bytes: NaN and numbers outside the range must throw here as they
        // do in readValue.
        readInt();
        return;
    case 2:
        // Every 8-byte pattern is a valid double, so the length is all there is to check.
        skip(8);
        return;
    case 3:
        skip(1);
        return;
    case 4:
        checkString();
        return;
    case 5:
        skip(readUint32());
        return;
    case 6: {
        const uint32_t n = readUint32();
        needCount(n, 8);
        for (uint32_t i = 0; i < n; ++i)
            readInt();
        return;
    }
    case 7: {
        const uint32_t n = readUint32();
        needCount(n, 8);
        pos_ += size_t(n) * 8;
        return;
    }
    case 8: {
        const uint32_t n = readUint32();
        needCount(n, 1);
        pos_ += n;
        return;
    }
    case 9: {
        const uint32_t n = readUint32();
        needCount(n, 4);
        for (uint32_t i = 0; i < n; ++i)
            checkString();
        return;
    }
    case 10: {
        const uint32_t n = readUint32();
        needCount(n, 1);
        if (list) {
            list->elements = n;
            for (uint32_t i = 0; i < n; ++i) {
                // At the end the element's check throws, whatever the tag taken here.
                const uint8_t t = pos_ < limit_ ? data_[pos_] : 0;
                // Looks at the tag without consuming it, as the element's own check reads it
                // again. Tags 4, 4, 1 give 4, 4, 0xFF, and 0xFF then stays to the end. An empty
                // list leaves elementTag as the caller set it.
                list->elementTag = i == 0 || list->elementTag == t ? t : 0xFF;
                checkValueAt(nullptr);
            }
            return;
        }
        for (uint32_t i = 0; i < n; ++i)
            checkValueAt(nullptr);
        return;
    }
    case 11: {
        const uint32_t n = readUint32();
        needCount(n, 2);
        for (uint32_t i = 0; i < n; ++i) {
            checkValue();
            checkValue();
        }
        return;
    }
    case 12: {
        const uint32_t n = readUint32();
        skip(readByte()); // the box name: one byte per character, any byte
        needCount(n, 2);
        for (uint32_t i = 0; i < n; ++i)
            checkFrameKey(*this);
        return;
    }
    default:
        break;
    }
    const AdapterEntry *entry = registry_->lookup(tag);
    if (entry == nullptr)
        throw ZellError("Cannot read, unknown typeId: " + std::to_string(tag)
            + ". Did you forget to register an adapter?");
    entry->adapter->check(*this);
}

// Accepts and consumes the same bytes as readString without a byteCount, but copies nothing.
void ValueReader::checkString()
{
    const uint32_t n = readUint32();
    need(n);
    detail::checkUtf8(std::string_view(reinterpret_cast<const char *>(data_ + pos_), n));
    pos_ += n;
}

} // namespace tav::store
