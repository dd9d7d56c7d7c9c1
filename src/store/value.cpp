/*
 * Builds, reads, prints and compares values that carry a kind tag. Null, int, double and bool live
 * inside the Value itself; the other kinds point to a reference-counted payload that make()
 * allocates and release() drops. The tag alone says which payload type lies behind the pointer, so
 * the typed accessors check it before they cast and throw a ZellError on a mismatch. Keys have
 * their own ordering here, integers first and then text in UTF-16 order.
 */
#include "store/value.h"

#include "store/zell_error.h"
#include "store/zell_list.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>

namespace tav::store {

namespace {

// These names reach users through typeName() and the wrong-kind errors. The switch has no default,
// and the last return serves only a number outside the enum.
const char *kindName(Value::Kind k)
{
    switch (k) {
    case Value::Kind::Null:
        return "null";
    case Value::Kind::Int:
        return "int";
    case Value::Kind::Double:
        return "double";
    case Value::Kind::Bool:
        return "bool";
    case Value::Kind::Text:
        return "String";
    case Value::Kind::Bytes:
        return "Uint8List";
    case Value::Kind::IntList:
        return "List<int>";
    case Value::Kind::DoubleList:
        return "List<double>";
    case Value::Kind::BoolList:
        return "List<bool>";
    case Value::Kind::TextList:
        return "List<String>";
    case Value::Kind::List:
        return "List";
    case Value::Kind::Map:
        return "Map";
    case Value::Kind::RefList:
        return "ZellList";
    case Value::Kind::DateTime:
        return "DateTime";
    case Value::Kind::BigInt:
        return "BigInt";
    case Value::Kind::Record:
        return "record";
    }
    return "?";
}

// Never returns, so the accessors can read the field straight after their check without an else
// branch.
[[noreturn]] void wrongKind(Value::Kind have, const char *want)
{
    throw ZellError(
        std::string("Expected a value of type ") + want + ", found " + kindName(have) + ".");
}

// Lead bytes of U+E000..U+FFFF sort after the four-byte sequences in UTF-16 order (those become
// surrogate pairs, 0xD800..0xDFFF). Continuation bytes never take these values, so mapping them
// above 0xF4 turns a byte comparison into a UTF-16 code-unit comparison.
inline unsigned utf16Rank(unsigned char c)
{
    return c == 0xEE ? 0xF8u : c == 0xEF ? 0xF9u : c;
}

// Keeps a double recognisable as one: to_chars gives the shortest text that reads back to the same
// number, so 3.0 comes out as "3" and gets ".0" added, while 1e+30 already shows an exponent and
// stays as it is.
std::string doubleToString(double d)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".eEn") == std::string::npos) // "nan", "inf" contain an n
        s += ".0";
    return s;
}

} // namespace

int compareUtf16(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    const auto *pa = reinterpret_cast<const unsigned char *>(a.data());
    const auto *pb = reinterpret_cast<const unsigned char *>(b.data());
    size_t i = 0;
    // Whole words first; most keys share long prefixes.
    while (i + 8 <= n && std::memcmp(pa + i, pb + i, 8) == 0)
        i += 8;
    // Starts at the first word that differs, or at the tail of fewer than eight bytes, so the
    // words already matched are not read again.
    for (; i < n; ++i) {
        // The first differing byte decides. U+E000 (EE 80 80) against U+10000 (F0 90 80 80): plain
        // bytes would put EE first, but its rank 0xF8 is above 0xF0, so U+10000 sorts first, as
        // its surrogate 0xD800 does in UTF-16.
        if (pa[i] != pb[i])
            return utf16Rank(pa[i]) < utf16Rank(pb[i]) ? -1 : 1;
    }
    // One text is a prefix of the other, or they are equal: the shorter one sorts first, so "ab"
    // comes before "abc".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compareKeys(const Key &a, const Key &b)
{
    // Integer keys sort before all text keys, whatever they hold: 7 comes before "5".
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    if (a.index() == 0) {
        // Compared, not subtracted: an unsigned difference wraps, so 1 - 2 would look like a large
        // positive number.
        uint32_t x = std::get<0>(a), y = std::get<0>(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return compareUtf16(std::get<1>(a), std::get<1>(b));
}

std::string keyToString(const Key &key)
{
    if (key.index() == 0)
        return std::to_string(std::get<0>(key));
    return std::get<1>(key);
}

namespace detail {
// Falls back to the raw mangled name when demangling fails. The buffer comes from malloc inside
// __cxa_demangle, hence the copy and std::free.
std::string demangledTypeName(const std::type_info &type)
{
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status != 0 || name == nullptr)
        return type.name();
    std::string s(name);
    std::free(name);
    return s;
}
} // namespace detail

// The kind and T must belong together: payload() later casts on the strength of the kind alone, so
// a wrong pair here would be read as the wrong type there.
template <class T> Value Value::make(Kind k, T v)
{
    Value r;
    r.kind_ = k;
    r.p_ = new detail::PayloadOf<T>(std::move(v));
    return r;
}

// The result refers into the shared payload and is valid only while some Value still holds it.
template <class T> const T &Value::payload(Kind k) const
{
    if (kind_ != k)
        wrongKind(kind_, kindName(k));
    return static_cast<const detail::PayloadOf<T> *>(p_)->value;
}

Value::Value(std::string v)
    : Value(make(Kind::Text, std::move(v)))
{ }
Value::Value(std::string_view v)
    : Value(std::string(v))
{ }
// Needs a non-null, zero-terminated string and stops at its first zero byte; the string_view
// constructor keeps zero bytes.
Value::Value(const char *v)
    : Value(std::string(v))
{ }
Value::Value(ZellDateTime v)
    : Value(make(Kind::DateTime, v))
{ }
Value::Value(BigInt v)
    : Value(make(Kind::BigInt, std::move(v)))
{ }

Value Value::bytes(std::vector<uint8_t> v)
{
    return make(Kind::Bytes, std::move(v));
}
Value Value::intList(std::vector<int64_t> v)
{
    return make(Kind::IntList, std::move(v));
}
Value Value::doubleList(std::vector<double> v)
{
    return make(Kind::DoubleList, std::move(v));
}
Value Value::boolList(std::vector<bool> v)
{
    return make(Kind::BoolList, std::move(v));
}
Value Value::textList(std::vector<std::string> v)
{
    return make(Kind::TextList, std::move(v));
}
Value Value::list(List v)
{
    return make(Kind::List, std::move(v));
}
Value Value::map(Map v)
{
    return make(Kind::Map, std::move(v));
}
Value Value::refList(std::shared_ptr<ZellList> v)
{
    // A null list is refused here because asRefList() and toString() dereference the pointer
    // without a test.
    if (!v)
        throw ZellError("A reference list value needs a list.");
    return make(Kind::RefList, std::move(v));
}

// Needs a payload, and leaves p_ as it was, so the caller must not use it afterwards. fetch_sub
// returns the count before the drop: of two holders the first sees 2, the second sees 1 and
// deletes. The acquire-release order makes what other threads did with the payload before letting
// go visible ahead of the delete.
void Value::release() noexcept
{
    if (p_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete p_;
}

int64_t Value::asInt() const
{
    if (kind_ != Kind::Int)
        wrongKind(kind_, "int");
    return i_;
}
double Value::asDouble() const
{
    // Kinds are not converted into each other: asking an int value for a double throws.
    if (kind_ != Kind::Double)
        wrongKind(kind_, "double");
    return d_;
}
bool Value::asBool() const
{
    if (kind_ != Kind::Bool)
        wrongKind(kind_, "bool");
    // Bools share the integer field, which is why operator== can compare both kinds in one case.
    return i_ != 0;
}
const std::string &Value::asText() const
{
    return payload<std::string>(Kind::Text);
}
const std::vector<uint8_t> &Value::asBytes() const
{
    return payload<std::vector<uint8_t>>(Kind::Bytes);
}
const std::vector<int64_t> &Value::asIntList() const
{
    return payload<std::vector<int64_t>>(Kind::IntList);
}
const std::vector<double> &Value::asDoubleList() const
{
    return payload<std::vector<double>>(Kind::DoubleList);
}
const std::vector<bool> &Value::asBoolList() const
{
    return payload<std::vector<bool>>(Kind::BoolList);
}
const std::vector<std::string> &Value::asTextList() const
{
    return payload<std::vector<std::string>>(Kind::TextList);
}
const Value::List &Value::asList() const
{
    return payload<List>(Kind::List);
}
const Value::Map &Value::asMap() const
{
    return payload<Map>(Kind::Map);
}
const std::shared_ptr<ZellList> &Value::refListPtr() const
{
    return payload<std::shared_ptr<ZellList>>(Kind::RefList);
}
ZellList &Value::asRefList() const
{
    return *refListPtr();
}
const ZellDateTime &Value::asDateTime() const
{
    return payload<ZellDateTime>(Kind::DateTime);
}
const BigInt &Value::asBigInt() const
{
    return payload<BigInt>(Kind::BigInt);
}

// void stands for "not a record", so callers can ask this of any value without an exception.
std::type_index Value::recordType() const
{
    if (kind_ != Kind::Record)
        return typeid(void);
    return static_cast<const detail::RecordPayload *>(p_)->type;
}

// A local date-time has no kind of its own, only a flag in the payload, and is told apart here by
// its type. Kinds without a case share typeid(Value), so this result cannot distinguish an int
// from a text.
std::type_index Value::valueType() const
{
    switch (kind_) {
    case Kind::Record:
        return recordType();
    case Kind::DateTime:
        return asDateTime().localSubtype ? std::type_index(typeid(LocalDateTime))
                                         : std::type_index(typeid(ZellDateTime));
    case Kind::BigInt:
        return typeid(BigInt);
    default:
        return typeid(Value);
    }
}

std::string Value::typeName() const
{
    if (kind_ == Kind::Record)
        return static_cast<const detail::RecordPayload *>(p_)->typeName();
    if (kind_ == Kind::DateTime && asDateTime().localSubtype)
        return "LocalDateTime";
    return kindName(kind_);
}

// Text is printed without quotes, also inside containers: a list of the one text "a, b" prints as
// [a, b], just like a list of "a" and "b". The result is for display, not for reading back. Lists
// and maps call this again for their elements.
std::string Value::toString() const
{
    // Puts the separator before each item but the first, so an empty list gives "[]".
    auto join = [](const auto &items, auto &&one) {
        std::string s = "[";
        bool first = true;
        for (const auto &item : items) {
            if (!first)
                s += ", ";
            first = false;
            s += one(item);
        }
        return s + "]";
    };
    switch (kind_) {
    case Kind::Null:
        return "null";
    case Kind::Int:
        return std::to_string(i_);
    case Kind::Double:
        return doubleToString(d_);
    case Kind::Bool:
        return i_ ? "true" : "false";
    case Kind::Text:
        return asText();
    case Kind::Bytes:
        return join(asBytes(), [](uint8_t b) { return std::to_string(b); });
    case Kind::IntList:
        return join(asIntList(), [](int64_t v) { return std::to_string(v); });
    case Kind::DoubleList:
        return join(asDoubleList(), doubleToString);
    case Kind::BoolList:
        return join(asBoolList(), [](bool b) { return std::string(b ? "true" : "false"); });
    case Kind::TextList:
        return join(asTextList(), [](const std::string &t) { return t; });
    case Kind::List:
        return join(asList(), [](const Value &v) { return v.toString(); });
    case Kind::Map: {
        std::string s = "{";
        bool first = true;
        for (const auto &[k, v] : asMap()) {
            if (!first)
                s += ", ";
            first = false;
            s += k.toString() + ": " + v.toString();
        }
        return s + "}";
    }
    case Kind::RefList:
        return "ZellList(" + asRefList().boxName() + ")";
    case Kind::DateTime: {
        const auto &dt = asDateTime();
        // Shows the raw microsecond count with its zone flag: 5 in UTC gives "DateTime(5us UTC)",
        // otherwise "DateTime(5us)".
        return std::string(dt.localSubtype ? "LocalDateTime(" : "DateTime(")
            + std::to_string(dt.microsecondsSinceEpoch) + (dt.isUtc ? "us UTC)" : "us)");
    }
    case Kind::BigInt:
        return asBigInt().decimal;
    case Kind::Record:
        return "Instance of '" + typeName() + "'";
    }
    return "?";
}

bool operator==(const Value &a, const Value &b)
{
    // Kinds must match first, so int 1 and double 1.0 are unequal.
    if (a.kind_ != b.kind_)
        return false;
    using K = Value::Kind;
    switch (a.kind_) {
    case K::Null:
        return true;
    case K::Int:
    case K::Bool:
        return a.i_ == b.i_;
    case K::Double:
        // Floating-point equality: NaN differs from itself, and 0.0 equals -0.0.
        return a.d_ == b.d_;
    default:
        break;
    }
    // The inline kinds have returned by now, so both sides have payloads. Sharing one settles it
    // without walking the contents; a list holding NaN therefore equals a Value sharing its
    // payload, but not a list built separately from the same numbers.
    if (a.p_ == b.p_)
        return true;
    switch (a.kind_) {
    case K::Text:
        return a.asText() == b.asText();
    case K::Bytes:
        return a.asBytes() == b.asBytes();
    case K::IntList:
        return a.asIntList() == b.asIntList();
    case K::DoubleList:
        return a.asDoubleList() == b.asDoubleList();
    case K::BoolList:
        return a.asBoolList() == b.asBoolList();
    case K::TextList:
        return a.asTextList() == b.asTextList();
    case K::List:
        return a.asList() == b.asList();
    case K::Map:
        return a.asMap() == b.asMap();
    case K::RefList:
        return a.refListPtr() == b.refListPtr(); // an object: equal only to itself
    case K::DateTime:
        return a.asDateTime() == b.asDateTime();
    case K::BigInt:
        return a.asBigInt() == b.asBigInt();
    case K::Record:
        // Only the kinds are known to match at this point; the two record types may still differ,
        // and that is left to equals().
        return static_cast<const detail::RecordPayload *>(a.p_)->equals(
            *static_cast<const detail::RecordPayload *>(b.p_));
    default:
        return false;
    }
}

} // namespace tav::store
