#pragma once

#include "services/sync/change_applier.h"
#include "services/sync/space_snapshot.h"
#include "services/sync/sync_result.h"

#include <QString>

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
        // were dropped (the pushed records are recorded all the same) and the version kept.
        bool stale = false;
    };
    // Records the reply of a pull, watch or push (pushed: what that push sent; empty for the
    // others). The reply is applied only while the stored version still equals `since`; then
    // the version becomes the reply's (never lower than the stored one) and the time now.
    // What was written stays recorded when applying fails half-way; the version is then not
    // stored and the failure is passed on. serverWins: a viewer's space, where the server's copy
    // replaces local changes.
    Outcome record(const QString &spaceId, qint64 since, const SyncResult &result,
        const SpaceChanges &pushed, bool serverWins);

    // The first pull of a joined space (from version 0): applied whatever version is stored;
    // the snapshot also takes the profile's categories as they stand; the version is stored,
    // the time is not.
    int recordFirstPull(const QString &spaceId, const SyncResult &result, bool serverWins);

private:
    model::Stores &m_stores;
    RecordTextCache &m_records;
    SyncSnapshotStore &m_snapshots;
    ChangeApplier m_applier;
};

} // namespace tav::sync
