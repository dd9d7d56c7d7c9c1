#pragma once

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace tav::store {

class ZellList;

// A box key: an integer (stored as uint32) or a text (UTF-8, at most 255 bytes).
using Key = std::variant<uint32_t, std::string>;

// Key order of every box: all integer keys before all text keys; integers by value; texts by
// their UTF-16 code units, a prefix before the longer text. Returns <0, 0 or >0.
int compareKeys(const Key &a, const Key &b);
// Compares two UTF-8 texts in UTF-16 code-unit order without converting them.
int compareUtf16(std::string_view a, std::string_view b);
// The key as it appears in messages: the number, or the text itself.
std::string keyToString(const Key &key);

// A point in time with millisecond precision on disk (sub-millisecond parts are dropped when
// written). localSubtype marks a local date-time that is written with its own tag.
struct ZellDateTime
{
    int64_t microsecondsSinceEpoch = 0;
    bool isUtc = false;
    bool localSubtype = false;

    friend bool operator==(const ZellDateTime &, const ZellDateTime &) = default;
};

// An integer of any size, held as its decimal text with a leading "-" when negative.
struct BigInt
{
    std::string decimal;

    friend bool operator==(const BigInt &, const BigInt &) = default;
};

namespace detail {

// Shared, immutable heap part of a Value. Counted so that copying a Value never copies texts,
// lists or records.
struct Payload
{
    std::atomic<uint32_t> refs {1};
    virtual ~Payload() = default;
};

template <class T> struct PayloadOf final : Payload
{
    explicit PayloadOf(T v)
        : value(std::move(v))
    { }
    T value;
};

struct RecordPayload : Payload
{
    explicit RecordPayload(std::type_index t)
        : type(t)
    { }
    std::type_index type;
    virtual bool equals(const RecordPayload &other) const = 0;
    virtual std::string typeName() const = 0;
};

template <class T> struct RecordPayloadOf final : RecordPayload
{
    explicit RecordPayloadOf(T v)
        : RecordPayload(typeid(T))
        , value(std::move(v))
    { }
    T value;
    bool equals(const RecordPayload &other) const override
    {
        if (other.type != type)
            return false;
        if constexpr (std::equality_comparable<T>)
            return value == static_cast<const RecordPayloadOf<T> &>(other).value;
        else
            return this == &other;
    }
    std::string typeName() const override;
};

std::string demangledTypeName(const std::type_info &type);

template <class T> std::string RecordPayloadOf<T>::typeName() const
{
    return demangledTypeName(typeid(T));
}

} // namespace detail

// One stored value: null, a number, a bool, a text, a byte array, a typed list, a list or map of
// values, a reference list, a date-time, a big integer or an application record.
//
// Value semantics: a Value never changes after it is made. Copies share the heap part (texts,
// lists, maps, records) through a reference count, so copying and moving are cheap (16 bytes).
// The one exception is a reference list, which is an object with identity: copies of the Value
// refer to the same ZellList.
class Value
{
public:
    enum class Kind : uint8_t {
        Null,
        Int,
        Double,
        Bool,
        Text,
        Bytes,
        IntList,
        DoubleList,
        BoolList,
        TextList,
        List,
        Map,
        RefList,
        DateTime,
        BigInt,
        Record
    };
    using List = std::vector<Value>;
    using Map = std::vector<std::pair<Value, Value>>; // insertion-ordered

    Value() noexcept
        : kind_(Kind::Null)
        , i_(0)
    { }
    Value(std::nullptr_t) noexcept
        : Value()
    { }
    Value(int64_t v) noexcept
        : kind_(Kind::Int)
        , i_(v)
    { }
    Value(int v) noexcept
        : kind_(Kind::Int)
        , i_(v)
    { }
    // Other integer types (long long, unsigned, uint32_t ...) are integers too.
    template <class T>
    requires(
        std::is_integral_v<
            T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int> && !std::is_same_v<T, int64_t> && !std::is_same_v<T, char>)
        Value(T v)
    noexcept
        : kind_(Kind::Int)
        , i_(static_cast<int64_t>(v))
    { }
    Value(double v) noexcept
        : kind_(Kind::Double)
        , d_(v)
    { }
    Value(bool v) noexcept
        : kind_(Kind::Bool)
        , i_(v ? 1 : 0)
    { }
    Value(std::string v);
    Value(std::string_view v);
    Value(const char *v);
    Value(ZellDateTime v);
    Value(BigInt v);

    static Value bytes(std::vector<uint8_t> v);
    static Value intList(std::vector<int64_t> v);
    static Value doubleList(std::vector<double> v);
    static Value boolList(std::vector<bool> v);
    static Value textList(std::vector<std::string> v);
    static Value list(List v);
    static Value map(Map v);
    static Value refList(std::shared_ptr<ZellList> v);
    // An application record, written and read through the adapter registered for T.
    template <class T> static Value record(T v)
    {
        Value r;
        r.kind_ = Kind::Record;
        r.p_ = new detail::RecordPayloadOf<T>(std::move(v));
        return r;
    }

    Value(const Value &o) noexcept
        : kind_(o.kind_)
        , i_(o.i_)
    {
        if (hasPayload())
            p_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Value(Value &&o) noexcept
        : kind_(o.kind_)
        , i_(o.i_)
    {
        o.kind_ = Kind::Null;
        o.i_ = 0;
    }
    Value &operator=(const Value &o) noexcept
    {
        Value copy(o);
        swap(copy);
        return *this;
    }
    Value &operator=(Value &&o) noexcept
    {
        Value moved(std::move(o));
        swap(moved);
        return *this;
    }
    ~Value()
    {
        if (hasPayload())
            release();
    }
    void swap(Value &o) noexcept
    {
        std::swap(kind_, o.kind_);
        std::swap(i_, o.i_);
    }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }

    // A hint for code that copies many values: starts loading the shared heap part.
    void prefetch() const noexcept
    {
        if (hasPayload())
            __builtin_prefetch(p_, 1);
    }

    // Accessors throw ZellError when the value is of another kind.
    int64_t asInt() const;
    double asDouble() const;
    bool asBool() const;
    const std::string &asText() const;
    const std::vector<uint8_t> &asBytes() const;
    const std::vector<int64_t> &asIntList() const;
    const std::vector<double> &asDoubleList() const;
    const std::vector<bool> &asBoolList() const;
    const std::vector<std::string> &asTextList() const;
    const List &asList() const;
    const Map &asMap() const;
    // The reference list is shared and changeable (it is an object, not a plain value).
    ZellList &asRefList() const;
    const std::shared_ptr<ZellList> &refListPtr() const;
    const ZellDateTime &asDateTime() const;
    const BigInt &asBigInt() const;

    // The record when the value holds exactly a T, else nullptr.
    template <class T> const T *asRecord() const
    {
        if (kind_ != Kind::Record)
            return nullptr;
        auto *p = static_cast<const detail::RecordPayload *>(p_);
        if (p->type != std::type_index(typeid(T)))
            return nullptr;
        return &static_cast<const detail::RecordPayloadOf<T> *>(p_)->value;
    }
    // The record's type; typeid(void) when the value is not a record.
    std::type_index recordType() const;

    // The type that adapter lookup matches against: the record type, ZellDateTime (or
    // LocalDateTime for the local subtype), BigInt; typeid(Value) for the built-in kinds.
    std::type_index valueType() const;
    // A readable name of the value's type, used in messages.
    std::string typeName() const;
    // A readable form for messages and test output.
    std::string toString() const;

    friend bool operator==(const Value &a, const Value &b);

private:
    bool hasPayload() const noexcept { return kind_ >= Kind::Text; }
    void release() noexcept;
    template <class T> const T &payload(Kind k) const;
    template <class T> static Value make(Kind k, T v);

    Kind kind_;
    union {
        int64_t i_;
        double d_;
        detail::Payload *p_;
    };
};

// Marker type of the local date-time subtype (a ZellDateTime with localSubtype set), so that an
// adapter can be registered for it.
struct LocalDateTime
{
};

} // namespace tav::store
