/*
 * Keeps type adapters in a table indexed by stored type id, for reading, and in a list of ids in
 * registration order, for choosing one when writing. Application ids are shifted past a range left
 * to internal adapters, so the two kinds can be registered without clashing. Each id in the list
 * has a filled slot, which is why the searches use the slots unchecked.
 */
#include "store/adapter_registry.h"

#include "store/builtin_adapters.h"
#include "store/type_adapter.h"
#include "store/utf8.h"
#include "store/value.h"
#include "store/zell_error.h"

namespace tav::store {

AdapterRegistry::AdapterRegistry() = default;
AdapterRegistry::~AdapterRegistry() = default;

void AdapterRegistry::registerAdapter(std::shared_ptr<const TypeAdapter> adapter, bool internal)
{
    if (!adapter)
        throw ZellError("Cannot register an empty adapter.");
    if (!adapter->valueType())
        detail::printNotice(
            "Registering type adapters for dynamic type is must be avoided, otherwise all the "
            "write requests to Zell will be handled by given adapter. Please explicitly provide "
            "adapter type on registerAdapter method to avoid this kind of issues. For example if "
            "you want to register MyTypeAdapter for MyType class you can call like this: "
            "registerAdapter<MyType>(MyTypeAdapter())");
    const int id = adapter->typeId();
    int stored;
    if (internal) {
        // Checked before the id is used as an index. A refused registration throws before the
        // table or the list changes.
        if (id < 0 || id > 255)
            throw ZellError("TypeId " + std::to_string(id) + " not allowed.");
        stored = id;
    } else {
        if (id < 0 || id > 223)
            throw ZellError("TypeId " + std::to_string(id) + " not allowed.");
        // Ids 0..223 become 32..255: 5 is stored as 37, and 223 as 255, the last slot. Error
        // messages name the id as the application gave it.
        stored = id + 32;
        if (entries_[stored])
            throw ZellError(
                "There is already a TypeAdapter for typeId " + std::to_string(id) + ".");
    }
    if (entries_[stored]) {
        entries_[stored]->adapter = std::move(adapter); // keeps its place in the order
        return;
    }
    entries_[stored] = std::make_unique<AdapterEntry>(AdapterEntry {std::move(adapter), stored});
    order_.push_back(stored);
}

// Two passes, so an exact match wins even over a general adapter registered earlier. Order decides
// only within a pass.
const AdapterEntry *AdapterRegistry::adapterForValue(const Value &value) const
{
    const std::type_index type = value.valueType();
    for (int id : order_) {
        const auto &t = entries_[id]->adapter->valueType();
        if (t && *t == type)
            return entries_[id].get();
    }
    // No exact match: the first adapter of a base type. The local date-time is a date-time;
    // an adapter for any value is a base of everything.
    const bool isLocal = type == std::type_index(typeid(LocalDateTime));
    for (int id : order_) {
        const auto &t = entries_[id]->adapter->valueType();
        // An adapter without a value type takes anything. For a local date-time it also beats a
        // date-time adapter registered after it.
        if (!t || (isLocal && *t == std::type_index(typeid(ZellDateTime))))
            return entries_[id].get();
    }
    return nullptr;
}

const AdapterEntry *AdapterRegistry::lookup(int storedTypeId) const
{
    if (storedTypeId < 0 || storedTypeId > 255)
        return nullptr;
    // Empty slots give nullptr as well.
    return entries_[storedTypeId].get();
}

void AdapterRegistry::registerBuiltInAdapters()
{
    // Registered as internal, so a second call replaces these three in place instead of throwing.
    registerAdapter(std::make_shared<DateTimeAdapter>(), true);
    registerAdapter(std::make_shared<LocalDateTimeAdapter>(), true);
    registerAdapter(std::make_shared<BigIntAdapter>(), true);
}

} // namespace tav::store
