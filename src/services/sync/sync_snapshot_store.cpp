/*
 * Keeps the last exchange per space in ui_state, with parsed snapshots held in m_snapshots in
 * front of the stored text. Loading fills that cache on first use and saving replaces both copies,
 * while version and time are read from the box on each call. Cached entries carry no profile, so
 * forgetAll must run when another profile opens, or an equal space id would get the old profile's
 * snapshot.
 */
#include "services/sync/sync_snapshot_store.h"

#include "base/log.h"
#include "model/stores.h"
#include "store/value.h"

namespace tav::sync {

namespace {

const SpaceSnapshot kEmpty;

} // namespace

SyncSnapshotStore::SyncSnapshotStore(model::Stores &stores)
    : m_stores(stores)
{ }

QString SyncSnapshotStore::snapshotKey(const QString &spaceId)
{
    return QStringLiteral("sync.snapshot.") + spaceId;
}

QString SyncSnapshotStore::versionKey(const QString &spaceId)
{
    return QStringLiteral("sync.version.") + spaceId;
}

QString SyncSnapshotStore::timeKey(const QString &spaceId)
{
    return QStringLiteral("sync.at.") + spaceId;
}

// The reference points into m_snapshots or to kEmpty; a later save, forget or first load of
// another space can invalidate it, so use it before such a call.
const SpaceSnapshot &SyncSnapshotStore::loadSnapshot(const QString &spaceId)
{
    // Nothing is cached while the box is closed, so the first call after it opens still reads the
    // stored text.
    if (!m_stores.isUiStateOpen())
        return kEmpty;
    if (auto it = m_snapshots.constFind(spaceId); it != m_snapshots.cend())
        return *it;
    SpaceSnapshot snapshot;
    const store::Value stored = m_stores.uiStateGet(snapshotKey(spaceId));
    if (stored.kind() == store::Value::Kind::Text) {
        try {
            snapshot = snapshotFromText(stored.asText());
        } catch (const std::exception &error) {
            logError(QStringLiteral("Abgleichsstand von ") + spaceId
                    + QStringLiteral(" nicht lesbar, alles wird neu gesendet"),
                error);
        }
    }
    // An empty or unreadable result is cached too, so a broken text is not parsed and logged again
    // until the space is forgotten.
    return *m_snapshots.emplace(spaceId, std::move(snapshot));
}

void SyncSnapshotStore::saveSnapshot(const QString &spaceId, SpaceSnapshot snapshot)
{
    if (!m_stores.isUiStateOpen())
        return;
    const QByteArray text = snapshotToText(snapshot);
    m_stores.uiStatePut(snapshotKey(spaceId), store::Value(view(text)));
    m_snapshots.emplace(spaceId, std::move(snapshot));
}

qint64 SyncSnapshotStore::readSyncVersion(const QString &spaceId) const
{
    if (!m_stores.isUiStateOpen())
        return 0;
    const store::Value stored = m_stores.uiStateGet(versionKey(spaceId));
    if (stored.kind() == store::Value::Kind::Int)
        return stored.asInt();
    return 0;
}

void SyncSnapshotStore::writeSyncVersion(const QString &spaceId, qint64 version)
{
    if (m_stores.isUiStateOpen())
        m_stores.uiStatePut(versionKey(spaceId), store::Value(int64_t(version)));
}

void SyncSnapshotStore::writeSyncTime(const QString &spaceId, const DateTime &at)
{
    if (m_stores.isUiStateOpen())
        m_stores.uiStatePut(timeKey(spaceId), store::Value(at.toIsoString()));
}

std::optional<DateTime> SyncSnapshotStore::readSyncTime(const QString &spaceId) const
{
    if (!m_stores.isUiStateOpen())
        return std::nullopt;
    const store::Value stored = m_stores.uiStateGet(timeKey(spaceId));
    if (stored.kind() != store::Value::Kind::Text)
        return std::nullopt;
    try {
        return DateTime::parse(stored.asText());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void SyncSnapshotStore::forget(const QString &spaceId)
{
    // Only the cached copy goes; the next load reads the stored text again.
    m_snapshots.remove(spaceId);
}

void SyncSnapshotStore::forgetAll()
{
    m_snapshots.clear();
}

} // namespace tav::sync
