#pragma once

#include "services/sync/client/sync_result.h"
#include "services/sync/exchange/space_snapshot.h"

#include <QSet>
#include <QString>

#include <array>
#include <map>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::sync {

class RecordTextCache;

// Writes the changes of a server reply into the boxes of one local space.
//
// - A record the collection's JSON reader refuses, and a delete id that is no text, is skipped
//   with the ERROR line "Konnte <wire name> nicht übernehmen"; the others go on.
// - Applying stays in its space: an upsert whose record is stored in another local space
//   (itself, or through its board or brainstorm), or would land there through its board or
//   brainstorm, is skipped with a WARN line; a delete touches only records of this space (or of
//   none). Categories belong to the whole profile.
// - A record equal to what its box holds is neither written nor counted; neither is the delete
//   of a record the box does not hold.
// - A record with a change that has not been pushed yet (its box text differs from the stored
//   snapshot's), or that a push still out sends, is not overwritten or deleted: the reply may
//   have been made before that push arrived. The stored snapshot takes the server's state, so
//   the next pass pushes the local one where the server holds something else. With serverWins
//   (a viewer's space) the server's copy replaces it all the same.
//   Tasks and events are the exception: two people change their fields at once (a comment here,
//   a tick there; a title here, a time there). The local change and the server's are put
//   together against the stored snapshot's state (see mergeTask, mergeEvent) and the result is
//   written; the stored snapshot still takes the server's state, so the next pass sends the
//   result. One a push still out sends is left to that push's reply.
//   A brainstorm node changed on both sides is put together the same way (see mergeNode).
//   A record a push sent without a recorded reply (in doubt) stays so in the stored snapshot.
// - A task, label or node whose board or brainstorm was not stored when the reply came (the rest
//   of one deleted here) holds no local change: the server's state replaces it.
// - Deleting a board deletes its tasks and labels too.
//
// `stored` takes the server's state of every record that was read: the text as written (local
// space id set) for an upsert, no entry for a delete. It is updated write by write, so when a
// write fails (the failure is passed on) it holds what was written before.
class ChangeApplier
{
public:
    // Per collection, what the pushes still out send: the text of an upsert, none for a delete.
    using OutgoingEntries = std::map<QByteArray, std::optional<QByteArray>, IdOrder>;
    using Outgoing = std::array<OutgoingEntries, kCollectionCount>;
    // Per collection, what a reply said of records that pushes still out send: the object as
    // the server sent it for an upsert, none for a delete.
    using CrossedEntries = std::map<QByteArray, std::optional<Json>, IdOrder>;
    using Crossed = std::array<CrossedEntries, kCollectionCount>;

    ChangeApplier(model::Stores &stores, RecordTextCache &records);

    // The number of records written and deleted. outgoing: what pushes still out send; a
    // record they send is left as the box holds it, and what the reply says of it goes into
    // `crossed` (when given), to be taken once the push's reply tells which came later.
    int apply(const QString &spaceId, const SyncResult &result, SnapshotEdit &stored,
        bool serverWins, const Outgoing *outgoing = nullptr, Crossed *crossed = nullptr);

private:
    // The local space a stored record belongs to: its own for boards, brainstorms, folders and
    // events, its board's or brainstorm's for tasks, labels and nodes; none for categories and
    // for records whose board or brainstorm is not stored.
    std::optional<QString> spaceOfRecord(Collection collection, const RecordText &record);
    bool belongsElsewhere(Collection collection, const RecordText &record, const QString &spaceId);
    // A task, label or node whose board or brainstorm was not stored when the reply came: the
    // rest of a board or brainstorm deleted here, which the next pass deletes on the server. It
    // holds no change of this side, so the server's state replaces it; kept, it would go out as
    // it stands once its board or brainstorm came back.
    bool isLeftOver(Collection collection, const RecordText &record);
    int applyUpserts(const QString &spaceId, Collection collection, const std::vector<Json> &items,
        SnapshotEdit &stored, bool serverWins, const OutgoingEntries *outgoing,
        CrossedEntries *crossed);
    int applyDeletes(const QString &spaceId, Collection collection, const std::vector<Json> &ids,
        SnapshotEdit &stored, bool serverWins, const OutgoingEntries *outgoing,
        CrossedEntries *crossed);

    model::Stores &m_stores;
    RecordTextCache &m_records;
    // Boards and brainstorms the reply being applied wrote where none was stored.
    QSet<QString> m_arrived;
};

} // namespace tav::sync
