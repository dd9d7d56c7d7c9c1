/*
 * Keeps the text and owner of the records of each collection, so that a sync pass converts only
 * what changed. The first access to a collection reads its whole box and starts a watch; the watch
 * merely notes the ids that change, and the next access reads those again. Lookups go through
 * upToDate() for this, while remember() puts in a text its caller already has. buildSpaceSnapshot
 * then picks the records of one space by following owners from parent to child.
 */
#include "services/sync/record_text_cache.h"

#include "store/box.h"
#include "store/key_index.h"
#include "store/value.h"
#include "store/zell.h"

#include <stdexcept>

namespace tav::sync {

namespace {

QByteArray idOfKey(const store::Key &key)
{
    if (const auto *text = std::get_if<std::string>(&key))
        return QByteArray::fromStdString(*text);
    // A key that is not a text gives an empty id, which upToDate() passes over.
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
    // The watch callbacks refer to the slots of this object, so they must end before the slots do.
    reset();
}

void RecordTextCache::forget(Slot &slot)
{
    // A box that is already gone has no watch left to end.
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
    // A box closed and opened again is another object: the old entries and the old watch do not
    // belong to it, so both are made anew.
    if (box != slot.box.lock() || !slot.loaded) {
        forget(slot);
        slot.box = box;
        // Watching starts before the reading, so a change made meanwhile is noted. The callback
        // holds a reference to the slot, which must not move until forget() ends the watch.
        slot.watchId = box->watch(
            [&slot](const store::BoxChangeEvent &event) { slot.dirty.insert(idOfKey(event.key)); });
        const std::vector<store::Key> keys = box->keys();
        const std::vector<store::Value> values = box->values();
        for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
            const QByteArray id = idOfKey(keys[i]);
            if (id.isEmpty())
                continue;
            if (std::optional<RecordText> text = textOrNone(collection, values[i]))
                slot.entries.emplace_hint(slot.entries.end(), id, std::move(*text));
        }
        // Set last: if the reading throws, the next call starts over.
        slot.loaded = true;
        return slot;
    }
    if (slot.dirty.isEmpty())
        return slot;
    // Emptied before the reading, so an id noted during the loop waits for the next call and is
    // not lost.
    const QSet<QByteArray> dirty = std::exchange(slot.dirty, {});
    for (const QByteArray &id : dirty) {
        if (id.isEmpty())
            continue;
        const store::Value value = box->get(id.toStdString());
        // A deleted record and a value that is no record end alike: the entry goes.
        std::optional<RecordText> text
            = value.isNull() ? std::nullopt : textOrNone(collection, value);
        if (text)
            slot.entries.insert_or_assign(id, std::move(*text));
        else
            slot.entries.erase(id);
    }
    return slot;
}

const RecordTextCache::Entries &RecordTextCache::entries(Collection collection)
{
    return upToDate(collection).entries;
}

const RecordText *RecordTextCache::find(Collection collection, const QByteArray &id)
{
    const Entries &entries = upToDate(collection).entries;
    const auto it = entries.find(id);
    // The pointer leads into the cache, so use it before a later call or reset() can replace or
    // remove the entry.
    return it == entries.end() ? nullptr : &it->second;
}

void RecordTextCache::remember(Collection collection, const QByteArray &id, RecordText text)
{
    Slot &slot = m_slots[size_t(indexOf(collection))];
    // Nothing to keep up to date yet: the first access reads the box anyway.
    if (!slot.loaded)
        return;
    // Spares reading the record again after the caller's own write. The text must match what the
    // box holds, as nothing compares them until the record changes again.
    slot.dirty.remove(id);
    slot.entries.insert_or_assign(id, std::move(text));
}

SpaceSnapshot buildSpaceSnapshot(RecordTextCache &records, const QString &spaceId)
{
    // The order matters: tasks and labels are chosen by the boards found first, and nodes by the
    // brainstorms. A task owned by board b1 is taken when b1 itself is owned by the space.
    SpaceSnapshot snapshot;
    QSet<QString> boards, brainstorms;
    // A record whose owner is the space (or one of the given parents).
    const auto take = [&](Collection collection, auto owned) {
        SnapshotEntries &out = snapshot[collection];
        for (const auto &[id, record] : records.entries(collection))
            if (owned(record))
                out.emplace_hint(out.end(), id, record.text);
    };
    const auto inSpace = [&](const RecordText &r) { return r.owner == spaceId; };
    take(Collection::boards, inSpace);
    for (const auto &[id, text] : snapshot[Collection::boards])
        boards.insert(QString::fromUtf8(id));
    take(Collection::brainstorms, inSpace);
    for (const auto &[id, text] : snapshot[Collection::brainstorms])
        brainstorms.insert(QString::fromUtf8(id));
    // A record without an owner belongs to no board and is left out.
    const auto onBoard = [&](const RecordText &r) { return r.owner && boards.contains(*r.owner); };
    take(Collection::tasks, onBoard);
    take(Collection::folders, inSpace);
    take(Collection::events, inSpace);
    take(Collection::nodes,
        [&](const RecordText &r) { return r.owner && brainstorms.contains(*r.owner); });
    take(Collection::labels, onBoard);
    // Categories are shared by all spaces, so each snapshot takes them all.
    take(Collection::categories, [](const RecordText &) { return true; });
    return snapshot;
}

} // namespace tav::sync
