#pragma once

// The snapshot of a team space: for each of the eight collections, the JSON text of every record
// of the space by record id. The snapshot stored after an exchange with the server is compared
// with the one the boxes give now; what differs is pushed.

#include "services/sync/exchange/sync_collections.h"

#include <QByteArray>
#include <QSet>

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tav::sync {

// Record ids (UTF-8) in the order of box keys: by UTF-16 code units.
struct IdOrder
{
    bool operator()(const QByteArray &a, const QByteArray &b) const;
};

// Id -> JSON text of one collection.
using SnapshotEntries = std::map<QByteArray, QByteArray, IdOrder>;

struct SpaceSnapshot
{
    std::array<SnapshotEntries, kCollectionCount> collections;

    SnapshotEntries &operator[](Collection c) { return collections[size_t(indexOf(c))]; }
    const SnapshotEntries &operator[](Collection c) const
    {
        return collections[size_t(indexOf(c))];
    }
    size_t size() const;

    friend bool operator==(const SpaceSnapshot &, const SpaceSnapshot &) = default;
};

// The stored entry of a record that a push sent and whose reply was never recorded: the server
// may hold what was sent, or not. It equals no record's text (a record's text starts with "{"),
// so the record is sent again as the box holds it, a delete when the box holds none, until a
// push's reply records the server's state. It keeps the last state both sides agreed on (the
// entry before the first such push) after a mark, so that a task changed on both sides while the
// server could not be reached is still put together against it. An empty entry (profiles from
// before) is in doubt without such a state.
inline constexpr char kInDoubtMark = '?';
inline bool isInDoubt(const QByteArray &storedText)
{
    return storedText.isEmpty() || storedText.front() == kInDoubtMark;
}
// The entry in doubt that keeps what `stored` (the entry before, none when there was none)
// said both sides agreed on.
inline QByteArray inDoubtText(const QByteArray *stored = nullptr)
{
    if (!stored || stored->isEmpty())
        return QByteArray(1, kInDoubtMark);
    if (isInDoubt(*stored))
        return *stored;
    return kInDoubtMark + *stored;
}
// The last state both sides agreed on that a stored entry names: the entry itself, the state an
// entry in doubt keeps, or none.
inline std::optional<QByteArray> agreedText(const QByteArray &storedText)
{
    if (!isInDoubt(storedText))
        return storedText;
    if (storedText.size() <= 1)
        return std::nullopt;
    return storedText.mid(1);
}

// Changes made in place to a snapshot, with the ids whose entries they changed, so that only
// those need to be written out. Setting an entry to the text it holds, or erasing one that is
// not there, changes nothing.
class SnapshotEdit
{
public:
    explicit SnapshotEdit(SpaceSnapshot &snapshot)
        : m_snapshot(snapshot)
    { }

    const SpaceSnapshot &snapshot() const { return m_snapshot; }
    const SnapshotEntries &operator[](Collection c) const { return m_snapshot[c]; }
    // The entry of the id, or nullptr.
    const QByteArray *find(Collection c, const QByteArray &id) const;
    void set(Collection c, const QByteArray &id, const QByteArray &text);
    void erase(Collection c, const QByteArray &id);

    // Per collection, the ids whose entry was added, changed or erased.
    const std::array<QSet<QByteArray>, kCollectionCount> &touched() const { return m_touched; }
    bool changedAnything() const;

private:
    SpaceSnapshot &m_snapshot;
    std::array<QSet<QByteArray>, kCollectionCount> m_touched;
};

// The form profiles stored before each entry was kept on its own: one JSON object with all
// eight wire names in collection order, each an object from record id to the record's JSON text
// (a string).
QByteArray snapshotToText(const SpaceSnapshot &snapshot);
// Reads that form; unknown names are ignored, a missing collection is empty. Throws FormatError
// or TypeError for any other text.
SpaceSnapshot snapshotFromText(std::string_view text);

// What a pass sends for one space: per collection the upserts (id and the text of the current
// snapshot) and the ids to delete.
struct SpaceChanges
{
    std::array<std::vector<std::pair<QByteArray, QByteArray>>, kCollectionCount> upserts;
    std::array<std::vector<QByteArray>, kCollectionCount> deletes;

    bool isEmpty() const { return count() == 0; }
    size_t count() const;
};

// The upserts are the current entries whose text differs from the stored entry of the same id
// or that have none; the deletes are the stored ids without a current entry.
SpaceChanges diffSnapshots(const SpaceSnapshot &current, const SpaceSnapshot &stored);

inline std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

} // namespace tav::sync
