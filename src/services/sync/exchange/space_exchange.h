#pragma once

#include "services/sync/client/sync_result.h"
#include "services/sync/exchange/change_applier.h"
#include "services/sync/exchange/space_snapshot.h"

#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace tav::model {
class Stores;
}

namespace tav::sync {

class RecordTextCache;
class SyncSnapshotStore;

// The bookkeeping of one space's exchanges with the server. The snapshot stored after an
// exchange is the stored one, plus what was pushed (the texts sent), plus what the reply brought
// (each record's text as written); it is never made anew from the boxes, so a change made while
// a request was out still differs from it and goes out with the next pass.
class SpaceExchange
{
public:
    SpaceExchange(model::Stores &stores, RecordTextCache &records, SyncSnapshotStore &snapshots);

    // What the boxes hold for the space that the stored snapshot does not.
    SpaceChanges pendingChanges(const QString &spaceId);

    struct Outcome
    {
        int applied = 0; // records written or deleted
        // The space's stored version had moved on from the request's since: the reply's changes
        // were dropped and the version kept (the caller asks again). A push's own records are
        // recorded all the same: as sent when the push landed after the stored version, else as
        // the replies applied meanwhile found them (see beginPush).
        bool stale = false;
        // Tasks, events and nodes the push sent that the server did not take: someone changed
        // them after the push's since. Their changes were put into the local ones, which go out
        // again.
        int refused = 0;
    };
    // Per collection, the stored entry of each task, event and node a push sends as it was before
    // the push (none: there was none), the state the merge of one the server refuses, or of one a
    // reply brought while an unanswered push was out, starts from.
    using MergeBases
        = std::array<std::map<QByteArray, std::optional<QByteArray>, IdOrder>, kCollectionCount>;
    // What became known of a push while it was out, handed over when it came back.
    struct EndedPush
    {
        ChangeApplier::Crossed crossed;
        MergeBases bases;
    };
    // Records the reply of a pull, watch or push (pushed: what that push sent, and crossed what
    // the replies applied while it was out said of its records; both empty for the others). The
    // reply is applied only while the stored version still equals `since`; then the version
    // becomes the reply's (never lower than the stored one, unless the reply's is below `since`:
    // the server went back, and every record it does not hand back as this side holds it goes
    // out again) and the time now. What was written
    // stays recorded when applying fails half-way; the version is then not stored and the failure
    // is passed on. serverWins: a viewer's space, where the server's copy replaces local changes.
    //
    // A task, event or node the push sent that its reply brings back was not taken: the server
    // kept a change made after the push's since, and answers with its state. The stored snapshot
    // goes back to the record's base and the server's state is applied over it, which puts both
    // sides' changes together in the box (see ChangeApplier); the next pass sends the result. Its
    // state is the reply's, or when the reply is stale and another reply brought a later one, that
    // one.
    Outcome record(const QString &spaceId, qint64 since, const SyncResult &result,
        const SpaceChanges &pushed, bool serverWins, const EndedPush &ended);
    // The same for a reply that ended no push. (Not a default argument: clang 14 then leaves the
    // maps' constructors unmade in a caller's lambda, and the link fails.)
    Outcome record(const QString &spaceId, qint64 since, const SyncResult &result,
        const SpaceChanges &pushed, bool serverWins);

    // A push of the space is out, and has come back (whatever became of it). From its start
    // until a reply records them, the records it sends are in doubt in the stored snapshot, so
    // a push whose reply never comes leaves them to be sent again as the box holds them. While it
    // is out, what it sends counts as the server's when a reply of another request is applied: that
    // reply never brings back a record deleted or changed here after the push was made. What such
    // a reply said of the push's records is kept with the push; endPush hands it over, for its
    // reply to tell which came later: when the push landed before the state that reply brought,
    // that state is the later write and is taken (where the box still holds what was pushed).
    quint64 beginPush(const QString &spaceId, const SpaceChanges &batch);
    EndedPush endPush(quint64 ticket);
    // A push that got no reply (it may have landed or not): a task, event or node of it that a
    // reply applied meanwhile brought in another state takes that state's changes as record does
    // for a refused one, and stays in doubt. Returns the number of records written.
    int recordUnanswered(const QString &spaceId, const EndedPush &ended, bool serverWins);
    // Every push is let go (the session ended; their replies are not recorded).
    void forgetPushes() { m_outgoing.clear(); }

    // The first pull of a joined space (from version 0): applied unless a reply recorded
    // meanwhile is later (its version is past this one's), leaving records a push still out sends
    // to that push's reply; the version is stored (never lower than the stored one), the time is
    // not. The profile's categories are not taken as known to the space: the next pass sends
    // them (the category list goes with every team space).
    int recordFirstPull(const QString &spaceId, const SyncResult &result, bool serverWins);

private:
    struct OutgoingPush
    {
        quint64 ticket;
        QString spaceId;
        SpaceChanges batch;
        ChangeApplier::Crossed crossed;
        MergeBases bases;
    };
    // What the pushes of the space still out send, oldest first, later ones winning.
    std::optional<ChangeApplier::Outgoing> outgoingOf(const QString &spaceId) const;
    // Keeps with each push of the space still out what an applied reply said of its records.
    void noteCrossed(const QString &spaceId, const ChangeApplier::Crossed &crossed);

    model::Stores &m_stores;
    RecordTextCache &m_records;
    SyncSnapshotStore &m_snapshots;
    ChangeApplier m_applier;
    std::vector<OutgoingPush> m_outgoing;
    quint64 m_nextTicket = 0;
};

} // namespace tav::sync
