#pragma once

#include "services/sync/exchange/space_snapshot.h"
#include "services/sync/exchange/sync_collections.h"

#include <QSet>

#include <array>
#include <map>
#include <memory>

namespace tav::store {
class Box;
class Zell;
} // namespace tav::store

namespace tav::sync {

// The JSON texts of the records in the eight synchronised boxes, kept between passes. Each box is
// watched: a record that changed is turned into text again when it is next asked for, every other
// one keeps its text, so that a pass over a large space makes no text it already has. A box
// opened anew (another profile) is read again whole. Reads the boxes only, never a list of the
// screens, so unsaved previews never count.
class RecordTextCache
{
public:
    using Entries = std::map<QByteArray, RecordText, IdOrder>;

    explicit RecordTextCache(store::Zell &engine);
    ~RecordTextCache();
    RecordTextCache(const RecordTextCache &) = delete;
    RecordTextCache &operator=(const RecordTextCache &) = delete;

    // The records of the collection's box in key order, brought up to date. Values that hold no
    // record of the collection are left out. Throws when the box is not open.
    const Entries &entries(Collection collection);
    // One record, up to date; nullptr when the box holds none under the id.
    const RecordText *find(Collection collection, const QByteArray &id);

    // Right after the record was put into its box: its text, which then need not be made again.
    void remember(Collection collection, const QByteArray &id, RecordText text);
    // Forgets every text and stops watching.
    void reset();

private:
    struct Slot
    {
        std::weak_ptr<store::Box> box;
        int watchId = -1;
        bool loaded = false;
        Entries entries;
        QSet<QByteArray> dirty;
    };

    Slot &upToDate(Collection collection);
    void forget(Slot &slot);

    store::Zell &m_engine;
    std::array<Slot, kCollectionCount> m_slots;
};

// Which records of the boxes make up the snapshot of a local space: boards, brainstorms, folders
// and events of the space; tasks of those boards; nodes of those brainstorms; labels of those
// boards; and every category of the profile.
class SpaceMembership
{
public:
    SpaceMembership(RecordTextCache &records, const QString &spaceId);
    bool owns(Collection collection, const RecordText &record) const;

private:
    QString m_spaceId;
    QSet<QString> m_boards;
    QSet<QString> m_brainstorms;
};

// The snapshot of a local space as the boxes hold it now.
SpaceSnapshot buildSpaceSnapshot(RecordTextCache &records, const QString &spaceId);
// What the boxes hold for the space that the stored snapshot does not: the same as
// diffSnapshots(buildSpaceSnapshot(records, spaceId), stored), found in one walk over the kept
// texts without copying them into a snapshot first.
SpaceChanges pendingSpaceChanges(
    RecordTextCache &records, const QString &spaceId, const SpaceSnapshot &stored);

} // namespace tav::sync
