/*
 * Checks the stored byte form of values, the errors for damaged or unwritable ones, the choice of
 * adapters, and the order and equality of keys and values. Most tests send a Value through a
 * ValueWriter or take one from a ValueReader, which both find adapters in an AdapterRegistry.
 * Registry bundles that round trip with the built-in adapters plus one for Point, an application's
 * own record type. Such adapters are stored 32 above their own id, so PointAdapter's 0 becomes tag
 * 0x20 in the bytes.
 */
#include "store/adapter_registry.h"
#include "store/builtin_adapters.h"
#include "store/type_adapter.h"
#include "store/value.h"
#include "store/value_reader.h"
#include "store/value_writer.h"
#include "store/zell_error.h"

#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tav::store {
namespace {

using test::hex;
using test::toHex;

struct Point
{
    int64_t x = 0;
    std::string label;
    friend bool operator==(const Point &, const Point &) = default;
};

// Stores a record as a field count followed by pairs of field number and tagged value. Point {3,
// "p"} becomes 02, then 00 with the integer 3, then 01 with the text "p"; the type tag 20 in front
// is not written here.
class PointAdapter : public RecordAdapter<Point>
{
public:
    explicit PointAdapter(int id = 0)
        : id_(id)
    { }
    int typeId() const override { return id_; }
    Point readRecord(ValueReader &r) const override
    {
        const uint8_t fields = r.readByte();
        Point p;
        // Each value is read before its field number is looked at, so an unknown field is consumed
        // and ignored and the next pair still starts at the right byte. A field that is absent
        // keeps the default from Point.
        for (uint8_t i = 0; i < fields; ++i) {
            const uint8_t field = r.readByte();
            Value v = r.readValue();
            if (field == 0)
                p.x = v.asInt();
            else if (field == 1)
                p.label = v.asText();
        }
        return p;
    }
    void writeRecord(ValueWriter &w, const Point &p) const override
    {
        // The count has to match the pairs written below, because readRecord takes exactly that
        // many and leaves the rest to whatever is read next.
        w.writeByte(2);
        w.writeByte(0);
        w.writeValue(Value(p.x));
        w.writeByte(1);
        w.writeValue(Value(p.label));
    }

private:
    int id_;
};

// An adapter for any value at all: registering it warns.
class AnyAdapter : public TypeAdapter
{
public:
    int typeId() const override { return 7; }
    // Having no value type is what makes this an adapter for any value: registration prints the
    // warning, and lookup falls back to it when no exact match exists.
    std::optional<std::type_index> valueType() const override { return std::nullopt; }
    Value read(ValueReader &r) const override { return Value(r.readInt()); }
    void write(ValueWriter &w, const Value &) const override { w.writeInt(42); }
};

struct Registry
{
    AdapterRegistry registry;
    Registry()
    {
        registry.registerBuiltInAdapters();
        registry.registerAdapter(std::make_shared<PointAdapter>());
    }
    std::vector<uint8_t> encode(const Value &v) const
    {
        ValueWriter w(registry);
        w.writeValue(v);
        auto b = w.bytes();
        return {b.begin(), b.end()};
    }
    Value decode(const std::vector<uint8_t> &bytes) const
    {
        ValueReader r(bytes, registry);
        Value v = r.readValue();
        // A value may come out right although its reader stopped short; leftover bytes reveal
        // that. The check does not stop the test, so the value is still returned.
        EXPECT_EQ(r.remaining(), 0u);
        return v;
    }
};

struct EncodingCase
{
    const char *name;
    Value value;
    const char *bytes;
};

TEST(ValueEncoding, WritesTheExactBytesOfEveryTagAndReadsThemBack)
{
    // Text lengths and the counts of lists and maps take four bytes, lowest first. A typed list
    // has no tags on its elements: 06 02 00 00 00 is followed by two bare doubles. A general list,
    // 0A, tags each element, so it can hold null. A big integer is its decimal text behind a
    // length of one byte.
    const std::vector<EncodingCase> cases = {
        {"null", Value(), "00"},
        {"int 1", Value(1), "01 00 00 00 00 00 00 F0 3F"},
        {"int -5", Value(int64_t(-5)), "01 00 00 00 00 00 00 14 C0"},
        {"double 1.5", Value(1.5), "02 00 00 00 00 00 00 F8 3F"},
        {"true", Value(true), "03 01"},
        {"false", Value(false), "03 00"},
        {"text", Value("abc"), "04 03 00 00 00 61 62 63"},
        {"text utf-8", Value("é"), "04 02 00 00 00 C3 A9"},
        {"empty text", Value(""), "04 00 00 00 00"},
        {"bytes", Value::bytes({1, 2}), "05 02 00 00 00 01 02"},
        {"int list", Value::intList({1, -5}),
            "06 02 00 00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 14 C0"},
        {"double list", Value::doubleList({0.5}), "07 01 00 00 00 00 00 00 00 00 00 E0 3F"},
        {"bool list", Value::boolList({true, false}), "08 02 00 00 00 01 00"},
        {"empty text list", Value::textList({}), "09 00 00 00 00"},
        {"text list", Value::textList({"a", ""}), "09 02 00 00 00 01 00 00 00 61 00 00 00 00"},
        {"list with null", Value::list({Value(), Value("a")}),
            "0A 02 00 00 00 00 04 01 00 00 00 61"},
        {"list of ints stays a list", Value::list({Value(2)}),
            "0A 01 00 00 00 01 00 00 00 00 00 00 00 40"},
        {"map int to text", Value::map({{Value(1), Value("a")}}),
            "0B 01 00 00 00 01 00 00 00 00 00 00 F0 3F 04 01 00 00 00 61"},
        {"date-time utc", Value(ZellDateTime {1000000, true}), "12 00 00 00 00 00 40 8F 40 01"},
        {"date-time 1.5 ms before the epoch", Value(ZellDateTime {-1500, false}),
            "12 00 00 00 00 00 00 00 C0 00"},
        {"local date-time", Value(ZellDateTime {2000, false, true}), "10 00 00 00 00 00 00 00 40"},
        {"big integer", Value(BigInt {"-123"}), "11 04 2D 31 32 33"},
        {"record", Value::record(Point {3, "p"}),
            "20 02 00 01 00 00 00 00 00 00 08 40 01 04 01 00 00 00 70"},
    };
    Registry r;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toHex(r.encode(c.value)), c.bytes);
        // Decodes the expected bytes, not the output of encode, so that matching mistakes in
        // writer and reader cannot cancel out.
        Value back = r.decode(hex(c.bytes));
        if (c.value.kind() == Value::Kind::DateTime) {
            // Sub-millisecond parts are dropped, rounding toward the past.
            const auto &in = c.value.asDateTime();
            const auto &out = back.asDateTime();
            // For -1500 microseconds the quotient is -1.5, which floor takes to -2, so -2000 is
            // expected; integer division would give -1 and a moment later than the original.
            EXPECT_EQ(out.microsecondsSinceEpoch,
                static_cast<int64_t>(std::floor(in.microsecondsSinceEpoch / 1000.0)) * 1000);
            EXPECT_EQ(out.isUtc, in.isUtc);
            EXPECT_EQ(out.localSubtype, in.localSubtype);
        } else {
            EXPECT_EQ(back, c.value) << back.toString();
        }
    }
}

TEST(ValueEncoding, IntegersTravelAsDoubles)
{
    Registry r;
    // The first positive integer a double cannot hold. It lies halfway between 2^53 and 2^53 + 2,
    // and rounding to even picks 2^53, so the added 1 is lost in storage.
    const int64_t big = (int64_t(1) << 53) + 1;
    EXPECT_EQ(r.decode(r.encode(Value(big))).asInt(), int64_t(1) << 53);
    EXPECT_EQ(r.decode(r.encode(Value(int64_t(-5)))).asInt(), -5);
    // A double read as an integer truncates toward zero.
    EXPECT_EQ(r.decode(hex("01 66 66 66 66 66 66 0A C0")).asInt(), -3); // -3.3
    // The bytes are the double -2^63, the lowest value in range; its positive counterpart 2^63 is
    // one above the largest int64_t and is refused in NeverTrustsTheBytes.
    EXPECT_EQ(
        r.decode(hex("01 00 00 00 00 00 00 E0 C3")).asInt(), std::numeric_limits<int64_t>::min());
}

TEST(ValueEncoding, ALocalDateTimeKeepsItsTagAndABaseAdapterWritesWhatHasNoOwnAdapter)
{
    Registry r;
    // Tag 10 carries only the milliseconds, while 12 adds a byte for UTC. The local mark therefore
    // lives in the tag itself and has to be set on reading to survive the next write.
    const Value local = r.decode(hex("10 00 00 00 00 00 00 00 40"));
    EXPECT_TRUE(local.asDateTime().localSubtype);
    EXPECT_EQ(toHex(r.encode(local)), "10 00 00 00 00 00 00 00 40");

    // Without an adapter of its own, the local date-time goes through the date-time adapter.
    AdapterRegistry onlyDateTime;
    // With true the adapter keeps its own id 18, the hexadecimal 12 at the start of the bytes
    // below; a plain registration would store it as 50.
    onlyDateTime.registerAdapter(std::make_shared<DateTimeAdapter>(), true);
    ValueWriter w(onlyDateTime);
    w.writeValue(local);
    EXPECT_EQ(toHex({w.bytes().begin(), w.bytes().end()}), "12 00 00 00 00 00 00 00 40 00");
}

struct ReadFailure
{
    const char *name;
    const char *bytes;
    const char *message;
    enum { Range, Format, Zell } kind;
};

TEST(ValueDecoding, NeverTrustsTheBytes)
{
    // Damaged input must end in one of the store's own errors, not in a huge allocation. The list
    // count FF FF FF FF announces 4294967295 elements, about 64 GiB at 16 bytes a Value, with a
    // single byte left; 00 00 00 10 announces 268435456 ints, or 2 GiB of doubles, with none.
    // Among the malformed texts, C0 AF is a two-byte form of the one-byte "/", and F4 90 80 80
    // would be U+110000.
    const std::vector<ReadFailure> cases = {
        {"empty", "", "Not enough bytes available.", ReadFailure::Range},
        {"cut double", "02 00 00 00", "Not enough bytes available.", ReadFailure::Range},
        {"text longer than the bytes", "04 05 00 00 00 61", "Not enough bytes available.",
            ReadFailure::Range},
        {"huge list count", "0A FF FF FF FF 00", "Not enough bytes available.", ReadFailure::Range},
        {"huge int list count", "06 00 00 00 10", "Not enough bytes available.",
            ReadFailure::Range},
        {"huge map count", "0B FF FF FF 7F", "Not enough bytes available.", ReadFailure::Range},
        {"huge reference list", "0C FF FF FF FF 00", "Not enough bytes available.",
            ReadFailure::Range},
        {"unknown tag 19", "13",
            "Cannot read, unknown typeId: 19. Did you forget to register an adapter?",
            ReadFailure::Zell},
        {"reserved tag 13", "0D",
            "Cannot read, unknown typeId: 13. Did you forget to register an adapter?",
            ReadFailure::Zell},
        {"NaN integer", "01 00 00 00 00 00 00 F8 7F",
            "Stored integer is not a finite number in the 64-bit range.", ReadFailure::Zell},
        {"infinite integer", "01 00 00 00 00 00 00 F0 7F",
            "Stored integer is not a finite number in the 64-bit range.", ReadFailure::Zell},
        {"integer 2^63", "01 00 00 00 00 00 00 E0 43",
            "Stored integer is not a finite number in the 64-bit range.", ReadFailure::Zell},
        {"NaN in an int list", "06 01 00 00 00 00 00 00 00 00 00 F8 7F",
            "Stored integer is not a finite number in the 64-bit range.", ReadFailure::Zell},
        {"cut UTF-8", "04 01 00 00 00 C3", "Malformed UTF-8 at byte 0.", ReadFailure::Format},
        {"overlong UTF-8", "04 02 00 00 00 C0 AF", "Malformed UTF-8 at byte 0.",
            ReadFailure::Format},
        {"UTF-8 surrogate", "04 04 00 00 00 61 ED A0 80", "Malformed UTF-8 at byte 1.",
            ReadFailure::Format},
        {"above U+10FFFF", "04 04 00 00 00 F4 90 80 80", "Malformed UTF-8 at byte 0.",
            ReadFailure::Format},
        {"big integer with a letter", "11 02 31 61", "Could not parse BigInt", ReadFailure::Format},
        {"empty big integer", "11 00", "Could not parse BigInt", ReadFailure::Format},
        {"date-time out of range", "12 00 00 00 00 00 00 50 43 00",
            "Invalid value: millisecondsSinceEpoch 18014398509481984 is not in the range "
            "-8640000000000000 to 8640000000000000.",
            ReadFailure::Range},
        {"bad key kind in a reference list", "0C 01 00 00 00 01 61 02 00",
            "Unsupported key type. Frame might be corrupted.", ReadFailure::Zell},
    };
    Registry r;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = hex(c.bytes);
        ValueReader reader(bytes, r.registry);
        try {
            reader.readValue();
            ADD_FAILURE() << "no error";
        } catch (const RangeError &e) {
            EXPECT_EQ(c.kind, ReadFailure::Range);
            EXPECT_STREQ(e.what(), c.message);
        } catch (const FormatError &e) {
            EXPECT_EQ(c.kind, ReadFailure::Format);
            EXPECT_STREQ(e.what(), c.message);
        } catch (const ZellError &e) {
            EXPECT_EQ(c.kind, ReadFailure::Zell);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ValueDecoding, CapsTheNestingDepth)
{
    Registry r;
    std::vector<uint8_t> deep;
    // Each round opens a list with one element, so the counts agree with the bytes present and
    // only a depth limit can stop the reader. Without one, 100000 nested reads could exhaust the
    // stack.
    for (int i = 0; i < 100000; ++i) {
        for (uint8_t b : hex("0A 01 00 00 00"))
            deep.push_back(b);
    }
    deep.push_back(0);
    ValueReader reader(deep, r.registry);
    EXPECT_THROW(
        {
            try {
                reader.readValue();
            } catch (const ZellError &e) {
                EXPECT_STREQ(e.what(), "Stored value is nested too deeply.");
                throw;
            }
        },
        ZellError);

    // The empty list is the first level and each round wraps one more around it, which gives
    // exactly maxDepth nested lists; these still have to round-trip.
    Value nested = Value::list({});
    for (int i = 0; i < ValueReader::maxDepth - 1; ++i)
        nested = Value::list({nested});
    EXPECT_EQ(r.decode(r.encode(nested)), nested);
}

TEST(ValueWriting, RefusesWhatWouldNotReadBack)
{
    Registry r;
    struct Unknown
    {
    };
    ValueWriter w(r.registry);
    try {
        w.writeValue(Value::record(Unknown {}));
        ADD_FAILURE();
    } catch (const ZellError &e) {
        // The type name includes the unnamed namespace and the enclosing test, which compilers
        // spell differently, so only its two ends are compared.
        EXPECT_THAT(e.what(), testing::StartsWith("Cannot write, unknown type: tav::store::"));
        EXPECT_THAT(
            e.what(), testing::EndsWith("::Unknown. Did you forget to register an adapter?"));
    }
    EXPECT_THROW(w.writeValue(Value(std::string("\xC3"))), FormatError);
    // A big integer's length is stored in one byte, so 255 characters are the most it can take and
    // 256 digits are one too many.
    EXPECT_THROW(w.writeValue(Value(BigInt {std::string(256, '9')})), ZellError);
    EXPECT_THROW(w.writeValue(Value(BigInt {"12x"})), FormatError);
}

TEST(AdapterRegistry, RegistersUnderStoredIdsAndRefusesBadOnes)
{
    AdapterRegistry reg;
    // 223 is the highest id open to an application, since 223 + 32 = 255 is the last one that fits
    // the tag byte; 224 would need 256.
    reg.registerAdapter(std::make_shared<PointAdapter>(223));
    ASSERT_NE(reg.lookup(255), nullptr);
    EXPECT_EQ(reg.lookup(255)->typeId, 255);

    const std::vector<std::pair<int, std::string>> refused = {
        {224, "TypeId 224 not allowed."},
        {-1, "TypeId -1 not allowed."},
        {223, "There is already a TypeAdapter for typeId 223."},
    };
    for (const auto &[id, message] : refused) {
        try {
            reg.registerAdapter(std::make_shared<PointAdapter>(id));
            ADD_FAILURE() << id;
        } catch (const ZellError &e) {
            EXPECT_EQ(e.what(), message);
            EXPECT_EQ(e.toString(), "ZellError: " + message);
        }
    }

    // Internal registrations take the id as it is and replace what is there.
    auto replacement = std::make_shared<PointAdapter>(255);
    reg.registerAdapter(replacement, true);
    // 255 was taken by the adapter for 223, so this shows both that the id is not shifted and that
    // the older adapter gave way.
    EXPECT_EQ(reg.lookup(255)->adapter, replacement);
}

TEST(AdapterRegistry, WarnsAboutAnAdapterForAnyValueAndUsesItAsTheLastResort)
{
    AdapterRegistry reg;
    reg.registerBuiltInAdapters();
    testing::internal::CaptureStdout();
    reg.registerAdapter(std::make_shared<AnyAdapter>());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
        "Registering type adapters for dynamic type is must be avoided, otherwise all "
        "the write requests to Zell will be handled by given adapter. Please "
        "explicitly provide adapter type on registerAdapter method to avoid this kind "
        "of issues. For example if you want to register MyTypeAdapter for MyType "
        "class you can call like this: registerAdapter<MyType>(MyTypeAdapter())\n");

    // A record without its own adapter goes to the adapter for any value ...
    EXPECT_EQ(reg.adapterForValue(Value::record(Point {}))->typeId, 7 + 32);
    // ... but an exact match wins even when registered later.
    reg.registerAdapter(std::make_shared<PointAdapter>(1));
    EXPECT_EQ(reg.adapterForValue(Value::record(Point {}))->typeId, 1 + 32);
    EXPECT_EQ(reg.adapterForValue(Value(ZellDateTime {}))->typeId, 18);
}

TEST(KeyOrder, IntegersFirstThenTextsByUtf16CodeUnits)
{
    // Integer keys compare as numbers, 2 before 10, and stand before even the empty text. Among
    // texts "B" (42) precedes "a" (61), and a prefix precedes its extension. U+1F600 begins with
    // the unit D83D, which is lower than FF61.
    std::vector<Key> keys
        = {Key(10u), Key(std::string("b")), Key(2u), Key(std::string("B")), Key(std::string("a")),
            // U+FF61 sorts after U+1F600 in UTF-16 (a surrogate pair), though
            // not in UTF-8 or code point order.
            Key(std::string("\xEF\xBD\xA1")), Key(std::string("\xF0\x9F\x98\x80")),
            Key(std::string("ab")), Key(std::string("")), Key(4294967295u)};
    std::sort(
        keys.begin(), keys.end(), [](const Key &a, const Key &b) { return compareKeys(a, b) < 0; });
    std::vector<std::string> shown;
    for (const auto &k : keys)
        shown.push_back(keyToString(k));
    EXPECT_EQ(shown,
        (std::vector<std::string> {
            "2", "10", "4294967295", "", "B", "a", "ab", "b", "\xF0\x9F\x98\x80", "\xEF\xBD\xA1"}));
}

TEST(ValueSemantics, CopiesShareAndCompareByContent)
{
    Value a = Value::list({Value("x"), Value::map({{Value(1), Value(2.5)}})});
    Value b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, Value::list({Value("x"), Value::map({{Value(1), Value(2.5)}})}));
    EXPECT_NE(a, Value::list({Value("x")}));
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_EQ(sizeof(Value), 16u);
    Value moved = std::move(b);
    EXPECT_TRUE(b.isNull()); // NOLINT(bugprone-use-after-move): a moved-from Value is null
    EXPECT_EQ(moved, a);

    EXPECT_EQ(*Value::record(Point {1, "a"}).asRecord<Point>(), (Point {1, "a"}));
    EXPECT_EQ(Value::record(Point {1, "a"}), Value::record(Point {1, "a"}));
    // Asking for a record type the value does not hold gives a null pointer, whereas asInt on a
    // text throws.
    EXPECT_EQ(Value(1).asRecord<Point>(), nullptr);
    try {
        Value("text").asInt();
        ADD_FAILURE();
    } catch (const ZellError &e) {
        EXPECT_STREQ(e.what(), "Expected a value of type int, found String.");
    }
}

} // namespace
} // namespace tav::store
