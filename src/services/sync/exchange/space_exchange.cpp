#include "services/sync/exchange/space_exchange.h"

#include "base/clock.h"
#include "model/repositories/stores.h"
#include "services/sync/exchange/record_merge.h"
#include "services/sync/exchange/record_text_cache.h"
#include "services/sync/exchange/sync_snapshot_store.h"

#include <QHash>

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

namespace {

// What replies said of a push's records, as a reply of its own.
SyncResult crossedAsResult(const ChangeApplier::Crossed &crossed)
{
    SyncResult result;
    for (Collection collection : kCollections) {
        std::vector<Json> upserts;
        std::vector<Json> deletes;
        for (const auto &[id, state] : crossed[size_t(indexOf(collection))]) {
            if (state)
                upserts.push_back(*state);
            else
                deletes.emplace_back(id.toStdString());
        }
        if (!upserts.empty())
            result.upserts.emplace_back(collection, std::move(upserts));
        if (!deletes.empty())
            result.deletes.emplace_back(collection, std::move(deletes));
    }
    return result;
}

// In doubt, keeping what the entry before said both sides agreed on.
QByteArray inDoubtOf(const std::optional<QByteArray> &before)
{
    return inDoubtText(before ? &*before : nullptr);
}

// Every stored entry but those of `kept` in doubt, without a state both sides agreed on: the
// server's state of them is not known, so each goes out again as the box holds it (a task or
// event the server hands back meanwhile is joined with it without a base, which removes nothing).
void putInDoubtBut(SnapshotEdit &stored, const SpaceChanges &kept)
{
    for (Collection collection : kCollections) {
        const size_t i = size_t(indexOf(collection));
        QSet<QByteArray> keep;
        for (const auto &[id, text] : kept.upserts[i])
            keep.insert(id);
        for (const QByteArray &id : kept.deletes[i])
            keep.insert(id);
        std::vector<QByteArray> ids;
        for (const auto &[id, text] : stored[collection])
            if (!keep.contains(id))
                ids.push_back(id);
        for (const QByteArray &id : ids)
            stored.set(collection, id, inDoubtText());
    }
}

bool isEmpty(const ChangeApplier::Crossed &crossed)
{
    return std::all_of(crossed.begin(), crossed.end(), [](const auto &c) { return c.empty(); });
}

// Per collection, the tasks, events and nodes of `pushed` that the reply brings back in another
// state than the push sent, with the server's object of each.
using RefusedEntries = std::map<QByteArray, Json, IdOrder>;
using Refused = std::array<RefusedEntries, kCollectionCount>;

Refused refusedRecords(const SyncResult &result, const SpaceChanges &pushed, const QString &spaceId)
{
    Refused refused;
    for (const auto &[collection, objects] : result.upserts) {
        if (!isMerged(collection))
            continue;
        const auto &sent = pushed.upserts[size_t(indexOf(collection))];
        if (sent.empty())
            continue;
        QHash<QByteArray, QByteArray> texts;
        for (const auto &[id, text] : sent)
            texts.insert(id, text);
        for (const Json &object : objects) {
            const auto id = object.find("id");
            if (id == object.end() || !id->is_string())
                continue;
            const QByteArray key = QByteArray::fromStdString(id->get<std::string>());
            const auto text = texts.constFind(key);
            if (text == texts.cend())
                continue;
            try {
                if (readRemoteRecord(collection, object, spaceId).text.text == *text)
                    continue; // what the push sent, said back
            } catch (const std::exception &) {
                continue; // unreadable: skipped when the reply is applied
            }
            refused[size_t(indexOf(collection))].insert_or_assign(key, object);
        }
    }
    return refused;
}

int countOf(const Refused &refused)
{
    int count = 0;
    for (const RefusedEntries &entries : refused)
        count += int(entries.size());
    return count;
}

} // namespace

SpaceExchange::Outcome SpaceExchange::record(const QString &spaceId, qint64 since,
    const SyncResult &result, const SpaceChanges &pushed, bool serverWins)
{
    return record(spaceId, since, result, pushed, serverWins, EndedPush {});
}

SpaceExchange::Outcome SpaceExchange::record(const QString &spaceId, qint64 since,
    const SyncResult &result, const SpaceChanges &pushed, bool serverWins, const EndedPush &ended)
{
    const qint64 version = m_snapshots.readSyncVersion(spaceId);
    const bool stale = version != since;
    // The server went back (restored from an older backup): asked for what came after a version
    // it no longer reaches, it answered with all it holds, at its lower version. From here on the
    // space is asked from that version, or what others write after the restore up to the old
    // one would never come. What it lost is not known record by record: every record it does
    // not hand back as this side holds it goes out again as the box holds it.
    const bool wentBack = !stale && result.version < since;
    const Refused refused = serverWins ? Refused {} : refusedRecords(result, pushed, spaceId);
    ChangeApplier::Crossed crossed = ended.crossed;
    // The server's state of the refused records when the reply's changes are dropped: the
    // reply's, unless a reply applied meanwhile came from a later version (it said what it found
    // of them).
    SyncResult refusedStates;
    for (Collection collection : kCollections) {
        const size_t i = size_t(indexOf(collection));
        if (!stale || refused[i].empty())
            continue;
        std::vector<Json> states;
        auto &crossedRecords = crossed[i];
        for (const auto &[id, object] : refused[i]) {
            const auto later = crossedRecords.find(id);
            if (result.version >= version || later == crossedRecords.end())
                states.push_back(object);
            else if (later->second)
                states.push_back(*later->second);
            if (later != crossedRecords.end())
                crossedRecords.erase(later);
        }
        if (!states.empty())
            refusedStates.upserts.emplace_back(collection, std::move(states));
    }
    // A push answered after another reply moved the space on landed either after the state that
    // reply brought (its version is past the stored one) or before it. Before: the replies
    // applied since the push's since carried every record it changed, as the server held it at
    // their version, which is later than the push; what they said of the pushed records is the
    // server's state, and someone's later change in it is taken (here only where the box still
    // holds what was pushed: a change made here meanwhile goes out next, later again).
    const bool pushLandedEarlier = stale && result.version <= version;
    int applied = 0;
    // Only the entries this changes are written (and nothing when it changes none).
    m_snapshots.update(spaceId, [&](SnapshotEdit &stored) {
        for (Collection collection : kCollections) {
            const size_t i = size_t(indexOf(collection));
            for (const auto &[id, text] : pushed.upserts[i]) {
                if (refused[i].count(id)) {
                    // Back to what it was before the push, which both sides' changes are
                    // measured against.
                    const auto &bases = ended.bases[i];
                    if (const auto base = bases.find(id); base != bases.end()) {
                        if (base->second)
                            stored.set(collection, id, *base->second);
                        else
                            stored.erase(collection, id);
                    }
                    continue;
                }
                stored.set(collection, id, text);
            }
            for (const QByteArray &id : pushed.deletes[i])
                stored.erase(collection, id);
        }
        if (wentBack)
            putInDoubtBut(stored, pushed);
        const std::optional<ChangeApplier::Outgoing> outgoing = outgoingOf(spaceId);
        const ChangeApplier::Outgoing *others = outgoing ? &*outgoing : nullptr;
        if (pushLandedEarlier && !isEmpty(crossed))
            applied
                += m_applier.apply(spaceId, crossedAsResult(crossed), stored, serverWins, others);
        if (stale) {
            if (!refusedStates.upserts.empty())
                applied += m_applier.apply(spaceId, refusedStates, stored, serverWins, others);
            return;
        }
        ChangeApplier::Crossed seen;
        applied += m_applier.apply(spaceId, result, stored, serverWins, others, &seen);
        noteCrossed(spaceId, seen);
    });
    const int refusedCount = countOf(refused);
    if (stale)
        return {applied, true, refusedCount};
    m_snapshots.writeSyncVersion(
        spaceId, wentBack ? result.version : std::max(version, result.version));
    m_snapshots.writeSyncTime(spaceId, m_stores.clock().now());
    return {applied, false, refusedCount};
}

void SpaceExchange::noteCrossed(const QString &spaceId, const ChangeApplier::Crossed &crossed)
{
    if (isEmpty(crossed))
        return;
    for (OutgoingPush &push : m_outgoing) {
        if (push.spaceId != spaceId)
            continue;
        for (Collection collection : kCollections) {
            const size_t i = size_t(indexOf(collection));
            const ChangeApplier::CrossedEntries &seen = crossed[i];
            if (seen.empty())
                continue;
            const auto keep = [&](const QByteArray &id) {
                if (const auto it = seen.find(id); it != seen.end())
                    push.crossed[i].insert_or_assign(id, it->second);
            };
            for (const auto &[id, text] : push.batch.upserts[i])
                keep(id);
            for (const QByteArray &id : push.batch.deletes[i])
                keep(id);
        }
    }
}

quint64 SpaceExchange::beginPush(const QString &spaceId, const SpaceChanges &batch)
{
    // The server may store what the push sends even when no reply ever comes back (the
    // connection broke after it stored the records, the session ended, the application quit).
    // Until a reply records it, each record sent is in doubt: the next pass sends it as the box
    // holds it then, so that a record deleted or changed back meanwhile is not left on the
    // server as the lost push made it.
    MergeBases bases;
    m_snapshots.update(spaceId, [&](SnapshotEdit &stored) {
        for (Collection collection : kCollections) {
            const size_t i = size_t(indexOf(collection));
            if (!isMerged(collection))
                continue;
            for (const auto &[id, text] : batch.upserts[i]) {
                const QByteArray *before = stored.find(collection, id);
                bases[i].insert_or_assign(
                    id, before ? std::optional<QByteArray>(*before) : std::nullopt);
            }
        }
        for (Collection collection : kCollections) {
            const size_t i = size_t(indexOf(collection));
            for (const auto &[id, text] : batch.upserts[i])
                stored.set(collection, id, inDoubtText(stored.find(collection, id)));
            for (const QByteArray &id : batch.deletes[i])
                stored.set(collection, id, inDoubtText(stored.find(collection, id)));
        }
    });
    m_outgoing.push_back({++m_nextTicket, spaceId, batch, {}, std::move(bases)});
    return m_nextTicket;
}

SpaceExchange::EndedPush SpaceExchange::endPush(quint64 ticket)
{
    EndedPush ended;
    const auto it = std::find_if(m_outgoing.begin(), m_outgoing.end(),
        [ticket](const OutgoingPush &push) { return push.ticket == ticket; });
    if (it == m_outgoing.end())
        return ended;
    ended.crossed = std::move(it->crossed);
    ended.bases = std::move(it->bases);
    m_outgoing.erase(it);
    return ended;
}

int SpaceExchange::recordUnanswered(const QString &spaceId, const EndedPush &ended, bool serverWins)
{
    if (serverWins)
        return 0;
    SyncResult crossedStates;
    // The records whose state a reply brought meanwhile, which are taken over.
    std::vector<std::pair<Collection, QByteArray>> ids;
    for (Collection collection : kCollections) {
        const size_t i = size_t(indexOf(collection));
        if (!isMerged(collection))
            continue;
        std::vector<Json> states;
        for (const auto &[id, state] : ended.crossed[i]) {
            if (!state || !ended.bases[i].count(id))
                continue;
            states.push_back(*state);
            ids.emplace_back(collection, id);
        }
        if (!states.empty())
            crossedStates.upserts.emplace_back(collection, std::move(states));
    }
    if (ids.empty())
        return 0;
    const auto baseOf = [&](Collection collection, const QByteArray &id) {
        return ended.bases[size_t(indexOf(collection))].at(id);
    };
    int applied = 0;
    m_snapshots.update(spaceId, [&](SnapshotEdit &stored) {
        for (const auto &[collection, id] : ids) {
            if (const std::optional<QByteArray> &base = baseOf(collection, id))
                stored.set(collection, id, *base);
            else
                stored.erase(collection, id);
        }
        const std::optional<ChangeApplier::Outgoing> outgoing = outgoingOf(spaceId);
        try {
            applied = m_applier.apply(
                spaceId, crossedStates, stored, false, outgoing ? &*outgoing : nullptr);
        } catch (...) {
            for (const auto &[collection, id] : ids)
                stored.set(collection, id, inDoubtOf(baseOf(collection, id)));
            throw;
        }
        // The push may still have landed after that state: they go out again as they stand.
        for (const auto &[collection, id] : ids)
            stored.set(collection, id, inDoubtOf(baseOf(collection, id)));
    });
    return applied;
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
    const qint64 version = m_snapshots.readSyncVersion(spaceId);
    // A reply recorded meanwhile holds a later state of the space than this one (the space was
    // joined again while a push of it was out, and that push's reply came first): this one is
    // older, and puts nothing back.
    const bool older = result.version < version;
    int applied = 0;
    m_snapshots.update(spaceId, [&](SnapshotEdit &stored) {
        if (!older) {
            // A push still out is left to its own reply, as for any other reply.
            const std::optional<ChangeApplier::Outgoing> outgoing = outgoingOf(spaceId);
            ChangeApplier::Crossed seen;
            applied = m_applier.apply(
                spaceId, result, stored, serverWins, outgoing ? &*outgoing : nullptr, &seen);
            noteCrossed(spaceId, seen);
        }
        // The profile's categories are left out: they go to the space with the next pass, so
        // that every member can tell the category of an event made here.
    });
    m_snapshots.writeSyncVersion(spaceId, std::max(version, result.version));
    return applied;
}

} // namespace tav::sync
