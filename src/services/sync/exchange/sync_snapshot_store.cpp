#include "services/sync/exchange/sync_snapshot_store.h"

#include "base/errors.h"
#include "base/log.h"
#include "model/repositories/stores.h"
#include "services/sync/sync_settings.h"
#include "store/box.h"
#include "store/frame.h"
#include "store/value.h"
#include "store/zell.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <string>
#include <utility>
#include <vector>

namespace tav::sync {

namespace {

const SpaceSnapshot kEmpty;

// The mark of a box that holds a whole snapshot, and the form of its entries. Snapshots of the
// first form (and those kept as one text before) took the profile's categories as known to a
// space when it was joined, so a category made before the join never reached the co-workers.
const store::Key kWholeMark = uint32_t(0);
constexpr int64_t kFirstEntryForm = 1;
constexpr int64_t kEntryForm = 2;
// Keys of entries kept under a digest of their id start with this, then the collection's digit.
constexpr char kDigestKey = '#';

char digitOf(Collection collection)
{
    return char('0' + indexOf(collection));
}

std::optional<Collection> collectionOfDigit(char digit)
{
    if (digit < '0' || digit >= char('0' + kCollectionCount))
        return std::nullopt;
    return kCollections[size_t(digit - '0')];
}

bool fitsKey(const QByteArray &id)
{
    return !id.isEmpty() && size_t(id.size()) + 1 <= store::maxTextKeyBytes;
}

std::string entryKey(Collection collection, const QByteArray &id)
{
    if (fitsKey(id)) {
        std::string key(1, digitOf(collection));
        key.append(id.constData(), size_t(id.size()));
        return key;
    }
    std::string key {kDigestKey, digitOf(collection)};
    key += QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().toStdString();
    return key;
}

store::Value entryValue(const QByteArray &id, const QByteArray &text)
{
    if (fitsKey(id))
        return store::Value(view(text));
    return store::Value::textList({id.toStdString(), text.toStdString()});
}

// Adds one stored entry to the snapshot; entries of another form are left out (their records are
// then sent again, which is safe).
void readEntry(SpaceSnapshot &snapshot, const std::string &key, const store::Value &value)
{
    if (key.size() >= 2 && key[0] == kDigestKey) {
        const std::optional<Collection> collection = collectionOfDigit(key[1]);
        if (!collection || value.kind() != store::Value::Kind::TextList)
            return;
        const std::vector<std::string> &parts = value.asTextList();
        if (parts.size() != 2 || entryKey(*collection, QByteArray::fromStdString(parts[0])) != key)
            return;
        snapshot[*collection].insert_or_assign(
            QByteArray::fromStdString(parts[0]), QByteArray::fromStdString(parts[1]));
        return;
    }
    if (key.size() < 2)
        return;
    const std::optional<Collection> collection = collectionOfDigit(key[0]);
    if (!collection || value.kind() != store::Value::Kind::Text)
        return;
    const std::string &text = value.asText();
    snapshot[*collection].insert_or_assign(QByteArray(key.data() + 1, qsizetype(key.size() - 1)),
        QByteArray(text.data(), qsizetype(text.size())));
}

// Replaces whatever the box holds by the snapshot: the old entries and the mark go first, the
// mark comes back last, in the batch of the entries.
void rewriteWhole(store::Box &box, const SpaceSnapshot &snapshot)
{
    if (!box.isEmpty())
        box.removeAll(box.keys());
    std::vector<std::pair<store::Key, store::Value>> entries;
    entries.reserve(snapshot.size() + 1);
    for (Collection collection : kCollections)
        for (const auto &[id, text] : snapshot[collection])
            entries.emplace_back(entryKey(collection, id), entryValue(id, text));
    entries.emplace_back(kWholeMark, store::Value(kEntryForm));
    box.putAll(std::move(entries));
}

// The ids of the profile's categories that a snapshot of the first form holds: they go out again
// (the server keeps one copy of a record, so one it has already is merely sent once more).
std::vector<QByteArray> unsentCategories(const SpaceSnapshot &snapshot, model::Stores &stores)
{
    std::vector<QByteArray> ids;
    const SnapshotEntries &stored = snapshot[Collection::categories];
    for (const model::EventCategory &category : stores.categoryRepository().all()) {
        const QByteArray id = category.id.toUtf8();
        if (const auto it = stored.find(id); it != stored.end() && !isInDoubt(it->second))
            ids.push_back(id);
    }
    return ids;
}

} // namespace

SyncSnapshotStore::SyncSnapshotStore(model::Stores &stores)
    : m_stores(stores)
{ }

QString SyncSnapshotStore::snapshotBoxName(const QString &spaceId)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9-]{1,100}$"));
    if (plain.match(spaceId).hasMatch())
        return QStringLiteral("sync_snapshot_") + spaceId;
    return QStringLiteral("sync_snapshot__")
        + QString::fromLatin1(
            QCryptographicHash::hash(spaceId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString SyncSnapshotStore::legacySnapshotKey(const QString &spaceId)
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

std::shared_ptr<store::Box> SyncSnapshotStore::snapshotBox(const QString &spaceId) const
{
    // Opened with the profile's other boxes' engine; closed with them when the profile closes.
    return m_stores.engine().openBox(
        snapshotBoxName(spaceId).toStdString(), store::ValueType::any());
}

SpaceSnapshot &SyncSnapshotStore::loaded(const QString &spaceId)
{
    if (auto it = m_snapshots.find(spaceId); it != m_snapshots.end())
        return it->second;
    const std::shared_ptr<store::Box> box = snapshotBox(spaceId);
    SpaceSnapshot snapshot;
    const QString legacyKey = legacySnapshotKey(spaceId);
    const store::Value legacy = m_stores.uiStateGet(legacyKey);
    if (!legacy.isNull()) {
        // Stored the old way (or again by an older version of the application, which makes it
        // newer than the box): converted, and the old key removed once the box holds it whole.
        try {
            if (legacy.kind() != store::Value::Kind::Text)
                throw TypeError("a stored snapshot must be a text");
            snapshot = snapshotFromText(legacy.asText());
            for (const QByteArray &id : unsentCategories(snapshot, m_stores))
                snapshot[Collection::categories].erase(id);
        } catch (const std::exception &error) {
            logError(QStringLiteral("Abgleichsstand von ") + spaceId
                    + QStringLiteral(" nicht lesbar, alles wird neu gesendet"),
                error);
            snapshot = {};
        }
        rewriteWhole(*box, snapshot);
        deleteUiStateKey(m_stores, legacyKey.toUtf8().constData());
    } else if (box->containsKey(kWholeMark)) {
        const std::vector<store::Key> keys = box->keys();
        const std::vector<store::Value> values = box->values();
        for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
            if (const auto *key = std::get_if<std::string>(&keys[i]))
                readEntry(snapshot, *key, values[i]);
        const store::Value mark = box->get(kWholeMark);
        if (mark.kind() == store::Value::Kind::Int && mark.asInt() == kFirstEntryForm) {
            const std::vector<QByteArray> unsent = unsentCategories(snapshot, m_stores);
            std::vector<store::Key> removals;
            for (const QByteArray &id : unsent) {
                snapshot[Collection::categories].erase(id);
                removals.emplace_back(entryKey(Collection::categories, id));
            }
            // The entries go before the mark says so: stopped between, they go again next time.
            if (!removals.empty())
                box->removeAll(removals);
            box->put(kWholeMark, store::Value(kEntryForm));
        }
    } else if (!box->isEmpty()) {
        // The beginning of a first write that was cut short: nothing of it counts.
        box->removeAll(box->keys());
    }
    return m_snapshots.emplace(spaceId, std::move(snapshot)).first->second;
}

const SpaceSnapshot &SyncSnapshotStore::loadSnapshot(const QString &spaceId)
{
    if (!m_stores.isUiStateOpen())
        return kEmpty;
    return loaded(spaceId);
}

void SyncSnapshotStore::update(
    const QString &spaceId, const std::function<void(SnapshotEdit &)> &change)
{
    if (!m_stores.isUiStateOpen()) {
        SpaceSnapshot scratch;
        SnapshotEdit edit(scratch);
        change(edit);
        return;
    }
    SnapshotEdit edit(loaded(spaceId));
    try {
        change(edit);
    } catch (...) {
        try {
            write(spaceId, edit);
        } catch (...) {
            // The first failure is the one to report; the snapshot is read again next time.
        }
        throw;
    }
    write(spaceId, edit);
}

void SyncSnapshotStore::write(const QString &spaceId, const SnapshotEdit &edit)
{
    if (!edit.changedAnything())
        return;
    try {
        const std::shared_ptr<store::Box> box = snapshotBox(spaceId);
        std::vector<std::pair<store::Key, store::Value>> puts;
        std::vector<store::Key> removals;
        for (Collection collection : kCollections) {
            for (const QByteArray &id : edit.touched()[size_t(indexOf(collection))]) {
                if (const QByteArray *text = edit.find(collection, id))
                    puts.emplace_back(entryKey(collection, id), entryValue(id, *text));
                else
                    removals.emplace_back(entryKey(collection, id));
            }
        }
        if (!box->containsKey(kWholeMark))
            puts.emplace_back(kWholeMark, store::Value(kEntryForm));
        if (!puts.empty())
            box->putAll(std::move(puts));
        if (!removals.empty())
            box->removeAll(removals);
    } catch (...) {
        // The kept snapshot is ahead of the box now: read the box again next time.
        m_snapshots.erase(spaceId);
        throw;
    }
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
    m_snapshots.erase(spaceId);
}

void SyncSnapshotStore::forgetAll()
{
    m_snapshots.clear();
}

} // namespace tav::sync
