/*
 * Converts date-times and big integers between Value and their stored form, through a ValueReader
 * and a ValueWriter. Both date-time adapters go through the same pair of millisecond helpers, so
 * one range limit holds for reading, checking and writing. Stored times lose their microseconds:
 * 1500 µs is written as 1 ms and comes back as 1000 µs. Big integers pass through canonicalBigInt
 * in both directions.
 */
#include "store/builtin_adapters.h"

#include "store/value_reader.h"
#include "store/value_writer.h"

namespace tav::store {

namespace {

constexpr int64_t maxMilliseconds = 8'640'000'000'000'000;

int64_t floorMilliseconds(int64_t micros)
{
    int64_t q = micros / 1000;
    // Division truncates toward zero, so a negative remainder needs one step down: -1 µs gives 0,
    // then -1 ms, not the epoch itself.
    if (micros % 1000 < 0)
        --q;
    return q;
}

int64_t checkedMilliseconds(int64_t ms)
{
    if (ms < -maxMilliseconds || ms > maxMilliseconds)
        throw RangeError("Invalid value: millisecondsSinceEpoch " + std::to_string(ms)
            + " is not in the range -8640000000000000 to 8640000000000000.");
    return ms;
}

int64_t readMilliseconds(ValueReader &reader)
{
    return checkedMilliseconds(reader.readInt());
}

// A date-time beyond what the reader takes back is refused with the reader's error.
void writeMilliseconds(ValueWriter &writer, const ZellDateTime &dt)
{
    writer.writeInt(checkedMilliseconds(floorMilliseconds(dt.microsecondsSinceEpoch)));
}

} // namespace

std::optional<std::type_index> DateTimeAdapter::valueType() const
{
    return std::type_index(typeid(ZellDateTime));
}

Value DateTimeAdapter::read(ValueReader &reader) const
{
    const int64_t ms = readMilliseconds(reader);
    const bool utc = reader.readBool();
    // The range check keeps this product inside int64_t: at most 8.64e18, below about 9.22e18.
    return Value(ZellDateTime {ms * 1000, utc, false});
}

// Consumes the same fields as read() and throws the same range error, but builds no Value; the two
// must change together.
void DateTimeAdapter::check(ValueReader &reader) const
{
    readMilliseconds(reader);
    reader.readBool();
}

void DateTimeAdapter::write(ValueWriter &writer, const Value &value) const
{
    const ZellDateTime &dt = value.asDateTime();
    writeMilliseconds(writer, dt);
    writer.writeBool(dt.isUtc);
}

std::optional<std::type_index> LocalDateTimeAdapter::valueType() const
{
    return std::type_index(typeid(LocalDateTime));
}

Value LocalDateTimeAdapter::read(ValueReader &reader) const
{
    const int64_t ms = readMilliseconds(reader);
    return Value(ZellDateTime {ms * 1000, false, true});
}

void LocalDateTimeAdapter::check(ValueReader &reader) const
{
    readMilliseconds(reader);
}

// The value's isUtc is not stored, so read() gives false for it.
void LocalDateTimeAdapter::write(ValueWriter &writer, const Value &value) const
{
    writeMilliseconds(writer, value.asDateTime());
}

std::optional<std::type_index> BigIntAdapter::valueType() const
{
    return std::type_index(typeid(BigInt));
}

std::string canonicalBigInt(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Reached by empty text and by a lone sign.
    if (i == text.size())
        throw FormatError("Could not parse BigInt");
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9')
            throw FormatError("Could not parse BigInt");
    }
    // Stops before the last digit, so "-007" becomes "-7" and "000" keeps one "0".
    while (i + 1 < text.size() && text[i] == '0')
        ++i;
    std::string digits(text.substr(i));
    if (digits == "0")
        return digits;
    return negative ? "-" + digits : digits;
}

Value BigIntAdapter::read(ValueReader &reader) const
{
    const uint8_t n = reader.readByte();
    return Value(BigInt {canonicalBigInt(reader.readString(n))});
}

void BigIntAdapter::write(ValueWriter &writer, const Value &value) const
{
    const std::string s = canonicalBigInt(value.asBigInt().decimal);
    // The length must fit one byte. It is measured after leading zeros are dropped and counts the
    // "-", which leaves a negative number 254 digits.
    if (s.size() > 255)
        throw ZellError("Cannot write a BigInt of more than 255 characters.");
    writer.writeByte(static_cast<uint8_t>(s.size()));
    writer.writeString(s, false);
}

} // namespace tav::store
