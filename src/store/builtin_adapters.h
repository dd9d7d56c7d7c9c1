#pragma once

#include "store/type_adapter.h"

namespace tav::store {

// Tag 18: milliseconds since the epoch as an integer, then the UTC flag.
class DateTimeAdapter final : public TypeAdapter
{
public:
    int typeId() const override { return 18; }
    std::optional<std::type_index> valueType() const override;
    Value read(ValueReader &reader) const override;
    void write(ValueWriter &writer, const Value &value) const override;
    void check(ValueReader &reader) const override;
};

// Tag 16: a local date-time, milliseconds since the epoch only.
class LocalDateTimeAdapter final : public TypeAdapter
{
public:
    int typeId() const override { return 16; }
    std::optional<std::type_index> valueType() const override;
    Value read(ValueReader &reader) const override;
    void write(ValueWriter &writer, const Value &value) const override;
    void check(ValueReader &reader) const override;
};

// Tag 17: one length byte and the decimal digits (with a leading "-" when negative).
class BigIntAdapter final : public TypeAdapter
{
public:
    int typeId() const override { return 17; }
    std::optional<std::type_index> valueType() const override;
    Value read(ValueReader &reader) const override;
    void write(ValueWriter &writer, const Value &value) const override;
};

// The canonical decimal form of a big integer text (optional sign, digits; leading zeros and
// "+" dropped, "-0" is "0"); throws FormatError "Could not parse BigInt" otherwise.
std::string canonicalBigInt(std::string_view text);

} // namespace tav::store
