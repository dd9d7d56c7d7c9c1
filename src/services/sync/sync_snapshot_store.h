#pragma once

#include "base/date_time.h"
#include "services/sync/space_snapshot.h"

#include <QHash>
#include <QString>

namespace tav::model {
class Stores;
}

namespace tav::sync {

// The record of the last exchange with the server per team space, in the profile's "ui_state"
// box under the local space id: "sync.snapshot.<id>" (the snapshot's stored text),
// "sync.version.<id>" (the server's version, 0 when missing) and "sync.at.<id>" (the local time
// of the exchange). A snapshot is read from the box once and then kept, so a pass over a large
// space does not read its text again; only this store writes these keys. Nothing here deletes
// them: they survive a sign-out and the removal of the space.
class SyncSnapshotStore
{
public:
    explicit SyncSnapshotStore(model::Stores &stores);

    // The stored snapshot; empty when there is none (or its text cannot be read, which then
    // sends every record again).
    const SpaceSnapshot &loadSnapshot(const QString &spaceId);
    void saveSnapshot(const QString &spaceId, SpaceSnapshot snapshot);
    qint64 readSyncVersion(const QString &spaceId) const;
    void writeSyncVersion(const QString &spaceId, qint64 version);
    void writeSyncTime(const QString &spaceId, const DateTime &at);
    std::optional<DateTime> readSyncTime(const QString &spaceId) const;

    // Forgets what was read (another profile is open, or the space's data was deleted).
    void forget(const QString &spaceId);
    void forgetAll();

    static QString snapshotKey(const QString &spaceId);
    static QString versionKey(const QString &spaceId);
    static QString timeKey(const QString &spaceId);

private:
    model::Stores &m_stores;
    QHash<QString, SpaceSnapshot> m_snapshots;
};

} // namespace tav::sync
