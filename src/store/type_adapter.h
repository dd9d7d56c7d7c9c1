#pragma once

#include "store/value.h"
#include "store/zell_error.h"

#include <optional>
#include <typeindex>

namespace tav::store {

class ValueReader;
class ValueWriter;

// Encodes one value type. Registered with the engine (AdapterRegistry) under a type id; the
// stored tag of a value written by it is the type id + 32 for application adapters, or the type
// id itself for the engine's internal ones.
//
// Adapters must be stateless or immutable: the registry shares them and may call them at any
// time while a box is read or written. read() may throw any error; it is passed to whoever
// reads the value (for a box being opened: the box does not open).
class TypeAdapter
{
public:
    virtual ~TypeAdapter() = default;
    virtual int typeId() const = 0;
    // The type this adapter writes; nullopt means any value (discouraged: it then catches every
    // value that has no adapter of its own).
    virtual std::optional<std::type_index> valueType() const = 0;
    virtual Value read(ValueReader &reader) const = 0;
    virtual void write(ValueWriter &writer, const Value &value) const = 0;
    // Reads past one value and throws what read() would throw, as a box is opened. The value is
    // built when it is first read, so check() must fail exactly where read() fails; the
    // default reads the value and drops it. It may run on a thread of its own, beside other
    // checks.
    virtual void check(ValueReader &reader) const { (void)read(reader); }
};

// Adapter for an application record type T, held in a Value as Value::record<T>(...).
template <class T> class RecordAdapter : public TypeAdapter
{
public:
    std::optional<std::type_index> valueType() const override { return std::type_index(typeid(T)); }

    Value read(ValueReader &reader) const override { return Value::record<T>(readRecord(reader)); }

    void write(ValueWriter &writer, const Value &value) const override
    {
        const T *record = value.asRecord<T>();
        if (record == nullptr)
            throw ZellError("Cannot write " + value.typeName() + " with the adapter of typeId "
                + std::to_string(typeId()) + ".");
        writeRecord(writer, *record);
    }

    virtual T readRecord(ValueReader &reader) const = 0;
    virtual void writeRecord(ValueWriter &writer, const T &record) const = 0;
};

} // namespace tav::store
