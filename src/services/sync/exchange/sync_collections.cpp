/*
 * Turns records, whether held in a box or received as JSON, into one comparable form: a compact
 * JSON text and, for all but categories, the id of an owner. Box values enter through recordTextOf
 * and received objects through readRemoteRecord; each switches on the collection to choose the
 * model type, and the overloads of cutDates and textOf follow from that type. Both paths cut the
 * dates before the text is made, so that a record gives the same text before it is written to a
 * box and after it is read back.
 */
#include "services/sync/exchange/sync_collections.h"

#include "base/errors.h"
#include "model/forms/record_json.h"
#include "model/records/board.h"
#include "model/records/brainstorm.h"
#include "model/records/brainstorm_node.h"
#include "model/records/event.h"
#include "model/records/folder.h"
#include "model/records/tag.h"
#include "model/records/task.h"
#include "model/repositories/stores.h"
#include "store/value.h"

namespace tav::sync {

namespace {

// Both tables are indexed by indexOf and must keep its order; a swapped pair would still compile
// but name the wrong collection. The names are not interchangeable: labels on the wire are the box
// "tags".
const char *const kWireNames[kCollectionCount]
    = {"boards", "tasks", "brainstorms", "folders", "events", "nodes", "labels", "categories"};
const char *const kBoxNames[kCollectionCount] = {"boards", "tasks", "brainstorms",
    "brainstorm_folders", "events", "mindmap_nodes", "tags", "categories"};

// A box keeps date-times at the millisecond (rounded toward the past).
DateTime atMilliseconds(const DateTime &value)
{
    // 12:00:00.123456 becomes 12:00:00.123. The UTC flag is passed on because the millisecond
    // count alone does not carry it.
    return DateTime::fromMilliseconds(value.millisecondsSinceEpoch(), value.isUtc());
}

void cut(DateTime &value)
{
    value = atMilliseconds(value);
}

void cut(std::optional<DateTime> &value)
{
    if (value)
        cut(*value);
}

void cutDates(model::Board &board)
{
    cut(board.createdAt);
}

// Comments have dates of their own inside the task's text. One left uncut would keep .123456 in
// the text of a received task while the box gives .123, and the unchanged task would look changed.
void cutDates(model::Task &task)
{
    cut(task.deadline);
    cut(task.createdAt);
    cut(task.completedAt);
    for (model::Comment &comment : task.comments)
        cut(comment.createdAt);
}

void cutDates(model::Brainstorm &brainstorm)
{
    cut(brainstorm.createdAt);
}

void cutDates(model::Folder &folder)
{
    cut(folder.createdAt);
}

void cutDates(model::Event &event)
{
    cut(event.startDate);
    cut(event.endDate);
}

// Nothing is cut for these types, but storedText and readRecord call cutDates for every type and
// would not compile without an overload.
void cutDates(model::BrainstormNode &) { }
void cutDates(model::Tag &) { }
void cutDates(model::EventCategory &) { }

QString spaceOf(const std::optional<QString> &spaceId)
{
    return spaceId.value_or(model::kPersonalSpaceId);
}

QByteArray compact(const Json &json)
{
    return QByteArray::fromStdString(dumpJson(json));
}

// The text and owner of a record whose dates are already cut.
RecordText textOf(const model::Board &r)
{
    return {compact(model::boardToJson(r)), spaceOf(r.spaceId)};
}
// The owner here is the board, as for labels, and for nodes it is the mindmap; the space of such a
// record has to be found through that parent.
RecordText textOf(const model::Task &r)
{
    return {compact(model::taskToJson(r)), r.boardId};
}
RecordText textOf(const model::Brainstorm &r)
{
    return {compact(model::brainstormToJson(r)), spaceOf(r.spaceId)};
}
RecordText textOf(const model::Folder &r)
{
    return {compact(model::folderToJson(r)), spaceOf(r.spaceId)};
}
RecordText textOf(const model::Event &r)
{
    return {compact(model::eventToJson(r)), spaceOf(r.spaceId)};
}
RecordText textOf(const model::BrainstormNode &r)
{
    return {compact(model::nodeToJson(r)), r.mindmapId};
}
RecordText textOf(const model::Tag &r)
{
    return {compact(model::tagToJson(r)), r.boardId};
}
RecordText textOf(const model::EventCategory &r)
{
    // Without an owner, a category cannot be assigned to a space from its record alone.
    return {compact(model::categoryToJson(r)), std::nullopt};
}

template <typename T> RecordText storedText(const store::Value &value)
{
    const T *record = value.asRecord<T>();
    if (!record)
        throw TypeError("the box holds no record of the expected type");
    // The box's record is reached through a const pointer, so the dates are cut on a copy.
    T copy = *record;
    cutDates(copy);
    return textOf(copy);
}

// Readers for one collection; the space id goes onto records that carry one.
template <typename T> void placeInSpace(T &record, const QString &spaceId)
{
    // Decided at compile time: types without a spaceId member are left alone. For the others the
    // given id replaces whatever the received object said.
    if constexpr (requires { record.spaceId; })
        record.spaceId = spaceId;
}

// The two upper limits on the id catch different cases: 100 characters of three bytes each pass
// the limit on characters but make 300 bytes and are refused.
template <typename T>
RemoteRecord readRecord(T (*read)(const Json &), const Json &object, const QString &spaceId)
{
    T record = read(object);
    // A box key holds at most 255 bytes of UTF-8.
    if (record.id.isEmpty() || record.id.size() > kMaxRecordIdLength
        || record.id.toUtf8().size() > 255)
        throw TypeError("the record's id must be a text of 1 to 200 characters");
    // Both calls change what textOf reads, so they have to come before it.
    placeInSpace(record, spaceId);
    cutDates(record);
    RemoteRecord remote;
    remote.id = record.id;
    remote.text = textOf(record);
    // The move comes last, since the id and the text are still read from the record above. Text
    // and value thus stem from the same cut record.
    remote.value = store::Value::record(std::move(record));
    return remote;
}

} // namespace

const char *wireName(Collection collection)
{
    return kWireNames[indexOf(collection)];
}

std::optional<Collection> collectionNamed(std::string_view name)
{
    // The match is exact, case included. An unknown name gives nullopt, which lets
    // snapshotFromText skip it instead of failing.
    for (Collection collection : kCollections)
        if (name == kWireNames[indexOf(collection)])
            return collection;
    return std::nullopt;
}

const char *boxNameOf(Collection collection)
{
    return kBoxNames[indexOf(collection)];
}

RecordText recordTextOf(Collection collection, const store::Value &value)
{
    switch (collection) {
    case Collection::boards:
        return storedText<model::Board>(value);
    case Collection::tasks:
        return storedText<model::Task>(value);
    case Collection::brainstorms:
        return storedText<model::Brainstorm>(value);
    case Collection::folders:
        return storedText<model::Folder>(value);
    case Collection::events:
        return storedText<model::Event>(value);
    case Collection::nodes:
        return storedText<model::BrainstormNode>(value);
    case Collection::labels:
        return storedText<model::Tag>(value);
    case Collection::categories:
        return storedText<model::EventCategory>(value);
    }
    // Reached only by a value outside the listed collections, as each case returns.
    throw TypeError("unknown collection");
}

RemoteRecord readRemoteRecord(Collection collection, const Json &object, const QString &spaceId)
{
    if (!object.is_object())
        throw TypeError("a record must be a JSON object, not " + jsonKindName(object));
    // T is deduced from the reader passed in, so naming the wrong function here would also choose
    // the wrong cutDates and textOf.
    switch (collection) {
    case Collection::boards:
        return readRecord(&model::boardFromJson, object, spaceId);
    case Collection::tasks:
        return readRecord(&model::taskFromJson, object, spaceId);
    case Collection::brainstorms:
        return readRecord(&model::brainstormFromJson, object, spaceId);
    case Collection::folders:
        return readRecord(&model::folderFromJson, object, spaceId);
    case Collection::events:
        return readRecord(&model::eventFromJson, object, spaceId);
    case Collection::nodes:
        return readRecord(&model::nodeFromJson, object, spaceId);
    case Collection::labels:
        return readRecord(&model::tagFromJson, object, spaceId);
    case Collection::categories:
        return readRecord(&model::categoryFromJson, object, spaceId);
    }
    throw TypeError("unknown collection");
}

} // namespace tav::sync
