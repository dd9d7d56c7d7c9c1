#pragma once

#include "base/date_time.h"
#include "services/sync/exchange/space_snapshot.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::store {
class Box;
}

namespace tav::sync {

// The record of the last exchange with the server per team space, under the local space id:
// the server's version ("sync.version.<id>" in "ui_state", 0 when missing), the local time of
// the exchange ("sync.at.<id>") and the stored snapshot.
//
// The snapshot lives in a box of its own per space (see snapshotBoxName), one entry per record,
// so that an exchange writes only the entries it changed: a pass that pushed one record appends
// a few hundred bytes, not the whole space. Box keys are the collection's digit followed by the
// record id, the value the record's text; an id too long for a box key next to that digit is kept
// under a digest of it, with the id beside the text. The integer key 0 marks a box whose entries
// make up a whole snapshot: it is written in the same batch as, and after, the first entries, so a
// box without it holds at most the beginning of a write cut short, which counts as no snapshot.
//
// Profiles from before kept the whole snapshot as one JSON text under "sync.snapshot.<id>" in
// "ui_state". It is read when the space's snapshot is first asked for and written into the box
// (what the box held is cleared first, the mark last), and only then deleted: stopped anywhere,
// the old key is still there and is converted again at the next start, or it is gone and the box
// is whole.
//
// A snapshot is read once and then kept; only this store writes these keys and boxes. Nothing
// here deletes them: they survive a sign-out and the removal of the space.
class SyncSnapshotStore
{
public:
    explicit SyncSnapshotStore(model::Stores &stores);

    // The stored snapshot; empty when there is none or no profile is open. A stored form that
    // cannot be read counts as none, which sends every record again. Throws when the box cannot
    // be opened or a conversion cannot be written (the next call tries again).
    const SpaceSnapshot &loadSnapshot(const QString &spaceId);
    // Changes the stored snapshot in place through `change`, then writes the entries it changed.
    // When `change` throws, what it changed until then is written and the failure passed on.
    // When writing fails, the snapshot is read from the box again next time.
    void update(const QString &spaceId, const std::function<void(SnapshotEdit &)> &change);

    qint64 readSyncVersion(const QString &spaceId) const;
    void writeSyncVersion(const QString &spaceId, qint64 version);
    void writeSyncTime(const QString &spaceId, const DateTime &at);
    std::optional<DateTime> readSyncTime(const QString &spaceId) const;

    // Forgets what was read (another profile is open, or the space's data was deleted).
    void forget(const QString &spaceId);
    void forgetAll();

    // "sync_snapshot_" and the space id where that is lower-case letters, digits and dashes (box
    // names become file names and are not told apart by case); otherwise "sync_snapshot__" and
    // a digest of the id.
    static QString snapshotBoxName(const QString &spaceId);
    // Where profiles from before kept the whole snapshot.
    static QString legacySnapshotKey(const QString &spaceId);
    static QString versionKey(const QString &spaceId);
    static QString timeKey(const QString &spaceId);

private:
    SpaceSnapshot &loaded(const QString &spaceId);
    std::shared_ptr<store::Box> snapshotBox(const QString &spaceId) const;
    void write(const QString &spaceId, const SnapshotEdit &edit);

    model::Stores &m_stores;
    // Node-based: an edit holds a reference while other spaces are read.
    std::map<QString, SpaceSnapshot> m_snapshots;
};

} // namespace tav::sync
