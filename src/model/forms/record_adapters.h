#pragma once

// The binary forms of the records: one adapter per record type, registered with the engine so
// that records can be put into boxes and read back. A record is written as a field count and
// then, per field, its index and its value as a tagged value; readers accept fields in any
// order, ignore indices they do not know, fill defaults for fields added later and throw
// tav::TypeError for a required field that is missing or null or a value of the wrong kind.
// Date-times keep milliseconds only.

#include <memory>
#include <vector>

namespace tav::store {
class AdapterRegistry;
class TypeAdapter;
class Zell;
} // namespace tav::store

namespace tav::model {

// Adapter type ids; the tag byte of a stored record is its type id + 32.
enum RecordTypeId : int {
    kEventTypeId = 0,
    kTaskTypeId = 1,
    kBoardTypeId = 2,
    kBrainstormNodeTypeId = 3,
    kDailyStatsTypeId = 4,
    kSubtaskTypeId = 5,
    kBoardColumnTypeId = 6,
    kBrainstormTypeId = 7,
    kUserSettingsTypeId = 8,
    kTagTypeId = 9,
    kEventCategoryTypeId = 10,
    kCommentTypeId = 11,
    kChecklistTypeId = 12,
    kFolderTypeId = 20,
    kSpaceTypeId = 21,
    kSpaceMemberTypeId = 22,
};

// The sixteen record adapters, in the order they are registered.
std::vector<std::shared_ptr<const store::TypeAdapter>> appAdapters();

// Registers the record adapters with a registry. Safe to call again: an adapter whose id the
// registry already holds for the same record type is skipped, so a second call registers
// nothing. An id held by an adapter of another type fails with the engine's error.
void registerAppAdapters(store::AdapterRegistry &registry);

// The same for an engine's registry, and for the process's engine (Zell::instance()). Opening a
// profile's storage calls it before any box is opened.
void registerAppAdapters(store::Zell &engine);
void registerAppAdapters();

} // namespace tav::model
