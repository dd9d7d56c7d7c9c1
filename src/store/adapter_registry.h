#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tav::store {

class TypeAdapter;
class Value;

struct AdapterEntry
{
    std::shared_ptr<const TypeAdapter> adapter;
    int typeId = 0; // the stored type id: the tag byte written before the adapter's payload
};

// Adapters by stored type id (0..255), in registration order.
class AdapterRegistry
{
public:
    AdapterRegistry();
    ~AdapterRegistry();
    AdapterRegistry(const AdapterRegistry &) = delete;
    AdapterRegistry &operator=(const AdapterRegistry &) = delete;

    // Application adapters (internal = false) need a type id in 0..223 and are stored under
    // id + 32; a taken id is refused. Internal adapters are stored under their own id and
    // replace what is there. Throws ZellError "TypeId <id> not allowed." or
    // "There is already a TypeAdapter for typeId <id>.". An adapter for any value prints a
    // warning on standard output and is registered all the same.
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter, bool internal = false);

    // The entry to write a value with: the first registered adapter for exactly the value's type,
    // else the first for one of its base types (an adapter for any value counts as one), else
    // nullptr. Entries live as long as the registry (a replacement changes the adapter in place).
    const AdapterEntry *adapterForValue(const Value &value) const;
    // The entry stored under a stored type id, or nullptr.
    const AdapterEntry *lookup(int storedTypeId) const;

    // Registers the engine's date-time (18), local date-time (16) and big-integer (17) adapters.
    void registerBuiltInAdapters();

private:
    std::array<std::unique_ptr<AdapterEntry>, 256> entries_;
    std::vector<int> order_; // stored ids in registration order
};

} // namespace tav::store
