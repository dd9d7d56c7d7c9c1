#pragma once

// The eight collections a team space shares with the sync server, under their wire names, and
// how a record of each becomes the JSON text that snapshots compare and pushes send.

#include "base/json.h"
#include "store/value.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace tav::sync {

enum class Collection { boards, tasks, brainstorms, folders, events, nodes, labels, categories };

inline constexpr int kCollectionCount = 8;
// In the order of snapshots, pushes and replies.
inline constexpr std::array<Collection, kCollectionCount> kCollections
    = {Collection::boards, Collection::tasks, Collection::brainstorms, Collection::folders,
        Collection::events, Collection::nodes, Collection::labels, Collection::categories};

inline constexpr int indexOf(Collection collection)
{
    return static_cast<int>(collection);
}

// "boards", "tasks", "brainstorms", "folders", "events", "nodes", "labels", "categories".
const char *wireName(Collection collection);
std::optional<Collection> collectionNamed(std::string_view wireName);
// The box that holds the collection's records ("tags" for labels, "mindmap_nodes" for nodes).
const char *boxNameOf(Collection collection);

// What snapshots know of one stored record: its JSON text (the record's JSON form, compact;
// labels and categories in their short forms) and what ties it to a space: the space id of a
// board, brainstorm, folder or event ("personal" when it has none), the board of a task or a
// label (none for a label without a board), the brainstorm of a node; categories have none.
struct RecordText
{
    QByteArray text;
    std::optional<QString> owner;

    friend bool operator==(const RecordText &, const RecordText &) = default;
};

// The record held by a stored value of the collection's box. Date-times are taken at the
// millisecond, the precision a box keeps, so that a record's text is the same before and after
// the box is read back from its file. Throws TypeError when the value holds no such record.
RecordText recordTextOf(Collection collection, const store::Value &value);

// A record of the server, read for one local space.
struct RemoteRecord
{
    QString id;
    store::Value value; // the record to put into the box under id
    RecordText text; // its text as recordTextOf gives it for the stored record
};

// Reads a record object of a reply with the collection's JSON reader, sets the local space id
// on boards, brainstorms, folders and events, and cuts its date-times to milliseconds. Throws
// (TypeError, FormatError) when the reader refuses the object or its id is empty or longer than
// 200 characters.
RemoteRecord readRemoteRecord(Collection collection, const Json &object, const QString &spaceId);

// The longest record id the server accepts (and a box key holds).
inline constexpr qsizetype kMaxRecordIdLength = 200;

} // namespace tav::sync
