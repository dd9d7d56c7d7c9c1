/*
 * Orders, edits, serialises and compares the maps of record texts that stand for a space. IdOrder
 * carries the rest: the maps are sorted by it, and diffSnapshots walks two of them in step with
 * the same comparison, so it works only while both agree. SnapshotEdit writes straight into the
 * snapshot it was given and gathers the ids whose entries changed. Record texts are compared byte
 * for byte and not parsed, so a record that has not changed must come out as the same text each
 * time.
 */
#include "services/sync/exchange/space_snapshot.h"

#include "base/errors.h"
#include "store/value.h"

namespace tav::sync {

// This differs from byte order beyond U+FFFF: U+1F600 starts with the unit D83D and so sorts
// before U+FF5E, though its first UTF-8 byte (F0) is above the other's (EF).
bool IdOrder::operator()(const QByteArray &a, const QByteArray &b) const
{
    return store::compareUtf16(view(a), view(b)) < 0;
}

size_t SpaceSnapshot::size() const
{
    size_t n = 0;
    for (const SnapshotEntries &entries : collections)
        n += entries.size();
    return n;
}

// The pointer leads into the map: it survives changes to other ids, but a set on this id changes
// the text behind it and an erase leaves it dangling.
const QByteArray *SnapshotEdit::find(Collection c, const QByteArray &id) const
{
    const SnapshotEntries &entries = m_snapshot[c];
    const auto it = entries.find(id);
    return it == entries.end() ? nullptr : &it->second;
}

void SnapshotEdit::set(Collection c, const QByteArray &id, const QByteArray &text)
{
    SnapshotEntries &entries = m_snapshot[c];
    // try_emplace leaves an entry that exists as it is, so one lookup tells a new id from a known
    // one; an equal text returns before the id is marked as touched.
    const auto [it, added] = entries.try_emplace(id, text);
    if (!added) {
        if (it->second == text)
            return;
        it->second = text;
    }
    m_touched[size_t(indexOf(c))].insert(id);
}

// An id set and then erased stays among the touched ones, so a touched id may have no entry.
void SnapshotEdit::erase(Collection c, const QByteArray &id)
{
    if (m_snapshot[c].erase(id) > 0)
        m_touched[size_t(indexOf(c))].insert(id);
}

bool SnapshotEdit::changedAnything() const
{
    for (const QSet<QByteArray> &ids : m_touched)
        if (!ids.isEmpty())
            return true;
    return false;
}

QByteArray snapshotToText(const SpaceSnapshot &snapshot)
{
    // Written out directly: the ids of a collection are distinct already, and building an
    // ordered JSON object would look each key up among those before it (quadratic in the
    // records of a space).
    const auto quoted = [](const QByteArray &bytes) {
        // A record text goes in as a JSON string, not as a nested object: {"a":1} becomes
        // "{\"a\":1}", which gives back the exact bytes when read.
        return dumpJson(Json(std::string(bytes.constData(), size_t(bytes.size()))));
    };
    std::string out;
    out.reserve(snapshot.size() * 64 + 128);
    out += '{';
    bool firstCollection = true;
    for (Collection collection : kCollections) {
        if (!firstCollection)
            out += ',';
        firstCollection = false;
        out += '"';
        out += wireName(collection);
        out += "\":{";
        bool first = true;
        for (const auto &[id, text] : snapshot[collection]) {
            if (!first)
                out += ',';
            first = false;
            out += quoted(id);
            out += ':';
            out += quoted(text);
        }
        out += '}';
    }
    out += '}';
    return QByteArray::fromStdString(out);
}

SpaceSnapshot snapshotFromText(std::string_view text)
{
    const Json root = parseJson(text);
    if (!root.is_object())
        throw TypeError("a stored snapshot must be a JSON object");
    SpaceSnapshot snapshot;
    for (const auto &[name, entries] : root.items()) {
        const std::optional<Collection> collection = collectionNamed(name);
        if (!collection)
            continue;
        if (!entries.is_object())
            throw TypeError("the snapshot's " + name + " must be an object");
        SnapshotEntries &out = snapshot[*collection];
        for (const auto &[id, recordText] : entries.items())
            out.emplace(QByteArray::fromStdString(id),
                QByteArray::fromStdString(jsonString(recordText, "a record text")));
    }
    return snapshot;
}

size_t SpaceChanges::count() const
{
    size_t n = 0;
    for (const auto &list : upserts)
        n += list.size();
    for (const auto &list : deletes)
        n += list.size();
    return n;
}

SpaceChanges diffSnapshots(const SpaceSnapshot &current, const SpaceSnapshot &stored)
{
    SpaceChanges changes;
    const IdOrder less;
    for (Collection collection : kCollections) {
        const size_t i = size_t(indexOf(collection));
        const SnapshotEntries &now = current[collection];
        const SnapshotEntries &before = stored[collection];
        // Both lists are in id order: one walk finds both kinds of change.
        auto a = now.cbegin();
        auto b = before.cbegin();
        while (a != now.cend() || b != before.cend()) {
            // With now = {a, c} and before = {b, c}, a becomes an upsert, b a delete, and c is
            // passed over if its texts match. The end checks stand before each comparison, since
            // an end iterator must not be dereferenced.
            if (b == before.cend() || (a != now.cend() && less(a->first, b->first))) {
                changes.upserts[i].emplace_back(a->first, a->second);
                ++a;
            } else if (a == now.cend() || less(b->first, a->first)) {
                changes.deletes[i].push_back(b->first);
                ++b;
            } else {
                if (a->second != b->second)
                    changes.upserts[i].emplace_back(a->first, a->second);
                ++a;
                ++b;
            }
        }
    }
    return changes;
}

} // namespace tav::sync
