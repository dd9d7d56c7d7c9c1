/*
 * Turns the values in the open boxes into record texts when asked, and compares those of one space
 * with its stored snapshot. Reads go through upToDate, which takes in a box whole at first and
 * afterwards remakes only the ids its watch marked as dirty. SpaceMembership gathers the boards
 * and brainstorms of the space first, because tasks, labels and nodes name only their parent. Both
 * the snapshot and the list of pending changes filter the kept records through it.
 */
#include "services/sync/exchange/record_text_cache.h"

#include "store/box.h"
#include "store/key_index.h"
#include "store/value.h"
#include "store/zell.h"

#include <stdexcept>

namespace tav::sync {

namespace {

QByteArray idOfKey(const store::Key &key)
{
    // A key that is not text gives an empty id, which the callers below skip.
    if (const auto *text = std::get_if<std::string>(&key))
        return QByteArray::fromStdString(*text);
    return {};
}

std::optional<RecordText> textOrNone(Collection collection, const store::Value &value)
{
    try {
        return recordTextOf(collection, value);
    } catch (const std::exception &) {
        // Not a record of this box (the lists skip such values too).
        return std::nullopt;
    }
}

} // namespace

RecordTextCache::RecordTextCache(store::Zell &engine)
    : m_engine(engine)
{ }

RecordTextCache::~RecordTextCache()
{
    // The watch callbacks hold references to the slots, so they must be gone before the slots are.
    reset();
}

void RecordTextCache::forget(Slot &slot)
{
    // The slot holds its box weakly, so a box already destroyed is simply not unwatched.
    if (auto box = slot.box.lock(); box && slot.watchId >= 0)
        box->unwatch(slot.watchId);
    slot = Slot {};
}

void RecordTextCache::reset()
{
    for (Slot &slot : m_slots)
        forget(slot);
}

RecordTextCache::Slot &RecordTextCache::upToDate(Collection collection)
{
    Slot &slot = m_slots[size_t(indexOf(collection))];
    const std::shared_ptr<store::Box> box = m_engine.findOpenBox(boxNameOf(collection));
    if (!box)
        throw std::runtime_error(std::string("Box not found: ") + boxNameOf(collection));
    // A different box under the same name means the kept texts belong to other data. The loaded
    // flag is set last, so a read that threw halfway starts over on the next call.
    if (box != slot.box.lock() || !slot.loaded) {
        forget(slot);
        slot.box = box;
        // Watching starts before the read, so a change reported during it is marked, not missed.
        // The callback only notes the id; the text is made when next asked for.
        slot.watchId = box->watch(
            [&slot](const store::BoxChangeEvent &event) { slot.dirty.insert(idOfKey(event.key)); });
        const std::vector<store::Key> keys = box->keys();
        const std::vector<store::Value> values = box->values();
        for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
            const QByteArray id = idOfKey(keys[i]);
            if (id.isEmpty())
                continue;
            // The hint makes filling fast when the keys come in id order; a wrong hint costs time,
            // not correctness.
            if (std::optional<RecordText> text = textOrNone(collection, values[i]))
                slot.entries.emplace_hint(slot.entries.end(), id, std::move(*text));
        }
        slot.loaded = true;
        return slot;
    }
    if (slot.dirty.isEmpty())
        return slot;
    // The set is emptied before the loop, so marks made from here on wait for the next call.
    const QSet<QByteArray> dirty = std::exchange(slot.dirty, {});
    for (const QByteArray &id : dirty) {
        if (id.isEmpty())
            continue;
        const store::Value value = box->get(id.toStdString());
        std::optional<RecordText> text
            = value.isNull() ? std::nullopt : textOrNone(collection, value);
        // No text means that the record was deleted or that its value is no longer readable;
        // either way the old text must not stay.
        if (text)
            slot.entries.insert_or_assign(id, std::move(*text));
        else
            slot.entries.erase(id);
    }
    return slot;
}

const RecordTextCache::Entries &RecordTextCache::entries(Collection collection)
{
    // The reference leads into the slot, and a later call for the same collection may change or
    // refill the map behind it.
    return upToDate(collection).entries;
}

const RecordText *RecordTextCache::find(Collection collection, const QByteArray &id)
{
    const Entries &entries = upToDate(collection).entries;
    const auto it = entries.find(id);
    return it == entries.end() ? nullptr : &it->second;
}

void RecordTextCache::remember(Collection collection, const QByteArray &id, RecordText text)
{
    Slot &slot = m_slots[size_t(indexOf(collection))];
    // A slot not loaded yet will read the whole box anyway, this record included.
    if (!slot.loaded)
        return;
    // Drops the mark the write left, so the text is not made again. The text given must match what
    // the box holds, as nothing checks it until the next change.
    slot.dirty.remove(id);
    slot.entries.insert_or_assign(id, std::move(text));
}

SpaceMembership::SpaceMembership(RecordTextCache &records, const QString &spaceId)
    : m_spaceId(spaceId)
{
    // The sets are filled once, so a board or brainstorm added later is unknown to this object;
    // build a new one for each pass.
    for (const auto &[id, record] : records.entries(Collection::boards))
        if (record.owner == spaceId)
            m_boards.insert(QString::fromUtf8(id));
    for (const auto &[id, record] : records.entries(Collection::brainstorms))
        if (record.owner == spaceId)
            m_brainstorms.insert(QString::fromUtf8(id));
}

bool SpaceMembership::owns(Collection collection, const RecordText &record) const
{
    switch (collection) {
    case Collection::boards:
    case Collection::brainstorms:
    case Collection::folders:
    case Collection::events:
        return record.owner == m_spaceId;
    case Collection::tasks:
    case Collection::labels:
        // The owner of a task or label is its board, so it is looked up among the boards of the
        // space; a record without an owner belongs to none.
        return record.owner && m_boards.contains(*record.owner);
    case Collection::nodes:
        return record.owner && m_brainstorms.contains(*record.owner);
    case Collection::categories:
        return true;
    }
    return false;
}

SpaceSnapshot buildSpaceSnapshot(RecordTextCache &records, const QString &spaceId)
{
    const SpaceMembership members(records, spaceId);
    SpaceSnapshot snapshot;
    for (Collection collection : kCollections) {
        SnapshotEntries &out = snapshot[collection];
        for (const auto &[id, record] : records.entries(collection))
            if (members.owns(collection, record))
                out.emplace_hint(out.end(), id, record.text);
    }
    return snapshot;
}

SpaceChanges pendingSpaceChanges(
    RecordTextCache &records, const QString &spaceId, const SpaceSnapshot &stored)
{
    const SpaceMembership members(records, spaceId);
    // This must be the order both maps are sorted by, or the walk would take shared ids for
    // additions and deletions.
    const IdOrder less;
    SpaceChanges changes;
    for (Collection collection : kCollections) {
        const size_t i = size_t(indexOf(collection));
        const RecordTextCache::Entries &now = records.entries(collection);
        const SnapshotEntries &before = stored[collection];
        auto a = now.cbegin();
        auto b = before.cbegin();
        // Needed after each step of a, or a record of another space would be listed as a change of
        // this one.
        const auto nextOwned = [&] {
            while (a != now.cend() && !members.owns(collection, a->second))
                ++a;
        };
        nextOwned();
        // Both lists are in id order: one walk finds both kinds of change.
        while (a != now.cend() || b != before.cend()) {
            // With a, c in the box and b, c stored, the walk lists a as an upsert and b as a
            // delete, then compares the texts of c.
            if (b == before.cend() || (a != now.cend() && less(a->first, b->first))) {
                changes.upserts[i].emplace_back(a->first, a->second.text);
                ++a;
                nextOwned();
            } else if (a == now.cend() || less(b->first, a->first)) {
                // This also covers a record that still exists but has left the space, since
                // nextOwned passes over it.
                changes.deletes[i].push_back(b->first);
                ++b;
            } else {
                if (a->second.text != b->second)
                    changes.upserts[i].emplace_back(a->first, a->second.text);
                ++a;
                nextOwned();
                ++b;
            }
        }
    }
    return changes;
}

} // namespace tav::sync
