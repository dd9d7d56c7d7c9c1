/*
 * Encodes Values into one growing buffer that the writer owns. writeValue guards the nesting depth
 * and calls writeTagged, which puts a tag byte before the payload; lists and maps come back to
 * writeValue for their elements. Date-times, big integers and records go to a registered adapter,
 * which appends through this same writer. Several cases reserve their full size first and then
 * store at pos_ directly, so the size reserved must cover every byte stored.
 */
#include "store/value_writer.h"

#include "store/adapter_registry.h"
#include "store/frame.h"
#include "store/type_adapter.h"
#include "store/utf8.h"
#include "store/value.h"
#include "store/value_reader.h"
#include "store/zell_error.h"
#include "store/zell_list.h"

#include <bit>

namespace tav::store {

namespace {
constexpr size_t initialCapacity = 4096;

// These numbers are the stored format and match the cases in ValueReader::readValue. Renumbering
// one would make bytes already written read as another kind.
enum Tag : uint8_t {
    TagNull = 0,
    TagInt = 1,
    TagDouble = 2,
    TagBool = 3,
    TagText = 4,
    TagBytes = 5,
    TagIntList = 6,
    TagDoubleList = 7,
    TagBoolList = 8,
    TagTextList = 9,
    TagList = 10,
    TagMap = 11,
    TagRefList = 12,
};

// Without the test the cast would wrap: 4294967296 elements would be written as a count of 0.
uint32_t checkedCount(size_t n)
{
    if (n > UINT32_MAX)
        throw ZellError("Cannot write a value with more than 4294967295 elements.");
    return static_cast<uint32_t>(n);
}

// Box names are written one byte per character: characters above U+00FF have no such form.
std::string latin1FromUtf8(const std::string &name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            out += char(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < name.size()) {
            // The lead bytes 0xC2 and 0xC3 cover U+0080 to U+00FF. The pair 0xC3 0xA9 gives 0xC0 |
            // 0x29 = 0xE9, and ++i steps over the second byte.
            out += char(((c & 0x03) << 6) | (static_cast<unsigned char>(name[++i]) & 0x3F));
        } else {
            throw ZellError("The box name \"" + name + "\" cannot be written in a reference list.");
        }
    }
    // Measured after conversion, because the length byte counts characters: 200 two-byte
    // characters take 400 bytes in UTF-8 but fit as 200.
    if (out.size() > 255)
        throw ZellError("The box name \"" + name + "\" is too long for a reference list.");
    return out;
}
} // namespace

// The new buffer is not zeroed; bytes() shows only the part before pos_, which has been written.
ValueWriter::ValueWriter(const AdapterRegistry &registry)
    : registry_(&registry)
    , buf_(new uint8_t[initialCapacity])
    , cap_(initialCapacity)
{ }

ValueWriter::~ValueWriter() = default;

ValueWriter::ValueWriter(ValueWriter &&other) noexcept
    : registry_(other.registry_)
    , buf_(std::move(other.buf_))
    , cap_(other.cap_)
    , pos_(other.pos_)
{
    // With no capacity left, the next write to the moved-from writer allocates a new buffer
    // instead of storing through the null one.
    other.cap_ = 0;
    other.pos_ = 0;
}

void ValueWriter::integerOutOfRange()
{
    throw ZellError("Stored integer is not a finite number in the 64-bit range.");
}

// Reached when n bytes no longer fit. With pos_ at 4000 and n 200, 2 * 4200 = 8400 rounds up to
// 16384. The old buffer is freed, so spans taken from bytes() earlier are no longer valid.
void ValueWriter::grow(size_t n)
{
    const size_t newCap = std::bit_ceil(2 * (pos_ + n));
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[newCap]);
    if (pos_ > 0)
        std::memcpy(bigger.get(), buf_.get(), pos_);
    buf_ = std::move(bigger);
    cap_ = newCap;
}

void ValueWriter::writeRaw(std::span<const uint8_t> bytes)
{
    // An empty span may carry a null pointer, which memcpy must not get.
    if (bytes.empty())
        return;
    reserve(bytes.size());
    std::memcpy(buf_.get() + pos_, bytes.data(), bytes.size());
    pos_ += bytes.size();
}

void ValueWriter::writeString(std::string_view utf8, bool withByteCount)
{
    // Checked before the length goes out, so a malformed text adds no bytes of its own.
    detail::checkUtf8(utf8);
    if (withByteCount)
        writeUint32(checkedCount(utf8.size()));
    writeRaw({reinterpret_cast<const uint8_t *>(utf8.data()), utf8.size()});
}

void ValueWriter::writeValue(const Value &value)
{
    // The same cap as in the reader, so a value is not written with nesting that readValue would
    // then refuse.
    if (depth_ >= ValueReader::maxDepth)
        throw ZellError("Value nesting too deep to write.");
    ++depth_;
    try {
        writeTagged(value);
    } catch (...) {
        // The depth must drop on failure too, or later writes would start too deep and reach the
        // cap early.
        --depth_;
        throw;
    }
    --depth_;
}

void ValueWriter::writeTagged(const Value &value)
{
    using K = Value::Kind;
    switch (value.kind()) {
    case K::Null:
        writeByte(TagNull);
        return;
    case K::Int:
        // One reservation for the tag and the 8-byte number, so the writes below do not grow the
        // buffer again.
        reserve(9);
        writeByte(TagInt);
        writeInt(value.asInt());
        return;
    case K::Double:
        reserve(9);
        writeByte(TagDouble);
        writeDouble(value.asDouble());
        return;
    case K::Bool:
        writeByte(TagBool);
        writeBool(value.asBool());
        return;
    case K::Text: {
        const std::string &s = value.asText();
        // The text is checked here and copied directly below; going through writeString would
        // check it a second time.
        detail::checkUtf8(s);
        reserve(5 + s.size());
        writeByte(TagText);
        writeUint32(checkedCount(s.size()));
        std::memcpy(buf_.get() + pos_, s.data(), s.size());
        pos_ += s.size();
        return;
    }
    case K::Bytes: {
        const auto &b = value.asBytes();
        reserve(5 + b.size());
        writeByte(TagBytes);
        writeUint32(checkedCount(b.size()));
        writeRaw(b);
        return;
    }
    case K::IntList: {
        const auto &l = value.asIntList();
        // 5 bytes for tag and count, then 8 for each element. The loop stores without reserving
        // and depends on this.
        reserve(5 + 8 * l.size());
        writeByte(TagIntList);
        writeUint32(checkedCount(l.size()));
        for (int64_t v : l) {
            // Elements are rounded like single integers: 9007199254740993 is stored as
            // 9007199254740992. One that storedInteger refuses throws with the tag, count and
            // earlier elements already in the buffer.
            const double d = storedInteger(v);
            std::memcpy(buf_.get() + pos_, &d, 8);
            pos_ += 8;
        }
        return;
    }
    case K::DoubleList: {
        const auto &l = value.asDoubleList();
        reserve(5 + 8 * l.size());
        writeByte(TagDoubleList);
        writeUint32(checkedCount(l.size()));
        if (!l.empty())
            std::memcpy(buf_.get() + pos_, l.data(), 8 * l.size());
        pos_ += 8 * l.size();
        return;
    }
    case K::BoolList: {
        const auto &l = value.asBoolList();
        reserve(5 + l.size());
        writeByte(TagBoolList);
        writeUint32(checkedCount(l.size()));
        for (bool b : l)
            buf_[pos_++] = b ? 1 : 0;
        return;
    }
    case K::TextList: {
        const auto &l = value.asTextList();
        writeByte(TagTextList);
        writeUint32(checkedCount(l.size()));
        for (const auto &s : l)
            writeString(s);
        return;
    }
    case K::List: {
        const auto &l = value.asList();
        writeByte(TagList);
        writeUint32(checkedCount(l.size()));
        for (const auto &v : l)
            writeValue(v);
        return;
    }
    case K::Map: {
        const auto &m = value.asMap();
        writeByte(TagMap);
        writeUint32(checkedCount(m.size()));
        for (const auto &[k, v] : m) {
            writeValue(k);
            writeValue(v);
        }
        return;
    }
    case K::RefList: {
        ZellList &list = value.asRefList();
        // Converted before the tag is written, so a name that does not fit throws without leaving
        // bytes behind.
        const std::string name = latin1FromUtf8(list.boxName());
        const auto &entries = list.entries(); // resolves the list
        std::vector<const Key *> keys;
        keys.reserve(entries.size());
        for (const auto &e : entries) {
            // Entries without a key are left out, which is why the count comes from keys: 5
            // entries, 2 of them without a key, are written as 3.
            if (e->key())
                keys.push_back(&*e->key());
        }
        writeByte(TagRefList);
        writeUint32(checkedCount(keys.size()));
        writeByte(static_cast<uint8_t>(name.size()));
        writeRaw({reinterpret_cast<const uint8_t *>(name.data()), name.size()});
        for (const Key *k : keys)
            writeFrameKey(*this, *k);
        return;
    }
    case K::DateTime:
    case K::BigInt:
    case K::Record:
        break;
    }
    // Looked up before the tag goes out, so an unknown type adds no bytes of its own.
    const AdapterEntry *entry = registry_->adapterForValue(value);
    if (entry == nullptr)
        throw ZellError("Cannot write, unknown type: " + value.typeName()
            + ". Did you forget to register an adapter?");
    // The reader finds the adapter again by this one byte. No length follows it, so the adapter's
    // read and check must consume exactly what its write produces, or the next value starts at the
    // wrong place.
    writeByte(static_cast<uint8_t>(entry->typeId));
    entry->adapter->write(*this, value);
}

} // namespace tav::store
