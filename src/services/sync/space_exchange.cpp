#include "services/sync/space_exchange.h"

#include "base/clock.h"
#include "model/stores.h"
#include "services/sync/record_text_cache.h"
#include "services/sync/sync_snapshot_store.h"

#include <algorithm>

namespace tav::sync {

SpaceExchange::SpaceExchange(
    model::Stores &stores, RecordTextCache &records, SyncSnapshotStore &snapshots)
    : m_stores(stores)
    , m_records(records)
    , m_snapshots(snapshots)
    , m_applier(stores, records)
{ }

SpaceChanges SpaceExchange::pendingChanges(const QString &spaceId)
{
    return pendingSpaceChanges(m_records, spaceId, m_snapshots.loadSnapshot(spaceId));
}

SpaceExchange::Outcome SpaceExchange::record(const QString &spaceId, qint64 since,
    const SyncResult &result, const SpaceChanges &pushed, bool serverWins)
{
    const qint64 version = m_snapshots.readSyncVersion(spaceId);
    // A push answered after another reply moved the space on: when the push landed before the
    // state that reply brought, the reply already carried what the server made of the pushed
    // records (someone else's later change, say), and the stored snapshot keeps that; the box's
    // record then differs and goes out again. Only a push that landed later counts as the
    // server's state.
    const bool pushLandedEarlier = version != since && result.version <= version;
    const bool stale = version != since;
    int applied = 0;
    // Only the entries this changes are written (and nothing when it changes none).
    m_snapshots.update(spaceId, [&](SnapshotEdit &stored) {
        if (!pushLandedEarlier) {
            for (Collection collection : kCollections) {
                const size_t i = size_t(indexOf(collection));
                for (const auto &[id, text] : pushed.upserts[i])
                    stored.set(collection, id, text);
                for (const QByteArray &id : pushed.deletes[i])
                    stored.erase(collection, id);
            }
        }
        if (stale)
            return;
        const std::optional<ChangeApplier::Outgoing> outgoing = outgoingOf(spaceId);
        applied
            = m_applier.apply(spaceId, result, stored, serverWins, outgoing ? &*outgoing : nullptr);
    });
    if (stale)
        return {0, true};
    m_snapshots.writeSyncVersion(spaceId, std::max(version, result.version));
    m_snapshots.writeSyncTime(spaceId, m_stores.clock().now());
    return {applied, false};
}

quint64 SpaceExchange::beginPush(const QString &spaceId, const SpaceChanges &batch)
{
    // The server may store what the push sends even when no reply ever comes back (the
    // connection broke after it stored the records, the session ended, the application quit).
    // Until a reply records it, each record sent is in doubt: the next pass sends it as the box
    // holds it then, so that a record deleted or changed back meanwhile is not left on the
    // server as the lost push made it.
    m_snapshots.update(spaceId, [&](SnapshotEdit &stored) {
        for (Collection collection : kCollections) {
            const size_t i = size_t(indexOf(collection));
            for (const auto &[id, text] : batch.upserts[i])
                stored.set(collection, id, inDoubtText());
            for (const QByteArray &id : batch.deletes[i])
                stored.set(collection, id, inDoubtText());
        }
    });
    m_outgoing.push_back({++m_nextTicket, spaceId, batch});
    return m_nextTicket;
}

void SpaceExchange::endPush(quint64 ticket)
{
    std::erase_if(m_outgoing, [ticket](const OutgoingPush &push) { return push.ticket == ticket; });
}

std::optional<ChangeApplier::Outgoing> SpaceExchange::outgoingOf(const QString &spaceId) const
{
    std::optional<ChangeApplier::Outgoing> outgoing;
    for (const OutgoingPush &push : m_outgoing) {
        if (push.spaceId != spaceId)
            continue;
        if (!outgoing)
            outgoing.emplace();
        for (Collection collection : kCollections) {
            const size_t i = size_t(indexOf(collection));
            for (const auto &[id, text] : push.batch.upserts[i])
                (*outgoing)[i].insert_or_assign(id, text);
            for (const QByteArray &id : push.batch.deletes[i])
                (*outgoing)[i].insert_or_assign(id, std::nullopt);
        }
    }
    return outgoing;
}

int SpaceExchange::recordFirstPull(
    const QString &spaceId, const SyncResult &result, bool serverWins)
{
    int applied = 0;
    m_snapshots.update(spaceId, [&](SnapshotEdit &stored) {
        applied = m_applier.apply(spaceId, result, stored, serverWins);
        // The categories are the profile's, shared by every space: the ones it holds now count
        // as known to this space.
        for (const auto &[id, category] : m_records.entries(Collection::categories))
            stored.set(Collection::categories, id, category.text);
    });
    m_snapshots.writeSyncVersion(
        spaceId, std::max(m_snapshots.readSyncVersion(spaceId), result.version));
    return applied;
}

} // namespace tav::sync
