#include "services/sync/exchange/change_applier.h"

#include "base/log.h"
#include "model/forms/record_json.h"
#include "model/records/brainstorm_node.h"
#include "model/records/event.h"
#include "model/records/task.h"
#include "model/repositories/stores.h"
#include "services/sync/exchange/node_merge.h"
#include "services/sync/exchange/record_merge.h"
#include "services/sync/exchange/record_text_cache.h"
#include "store/box.h"
#include "store/zell.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace tav::sync {

namespace {

std::shared_ptr<store::Box> openBox(model::Stores &stores, Collection collection)
{
    std::shared_ptr<store::Box> box = stores.engine().findOpenBox(boxNameOf(collection));
    if (!box)
        throw std::runtime_error(std::string("Box not found: ") + boxNameOf(collection));
    return box;
}

void refuseUnreadable(Collection collection, const QString &error)
{
    logError(QStringLiteral("Konnte %1 nicht übernehmen").arg(QLatin1String(wireName(collection))),
        error);
}

void refuseElsewhere(Collection collection, const QByteArray &id)
{
    logWarn(QStringLiteral("Konnte %1 nicht übernehmen: %2 gehört zu einem anderen Space")
                .arg(QLatin1String(wireName(collection)), QString::fromUtf8(id)));
}

// Whether the box holds something the reply must not replace: a change not pushed yet (the box
// differs from the stored snapshot), or a record a push still out sends. A reply that crossed
// such a push may well be older than it (the server answered before the push arrived, or the
// reply of an earlier push was lost): taking it would put an older state over the newer one in
// flight, and the push's reply would then record the newer one as the server's. The record is
// kept; the stored snapshot takes the reply's state, so if the server ends up holding something
// else than the box, the next pass pushes the box's record.
bool hasUnpushedChange(const RecordText *local, const SnapshotEntries &stored,
    const ChangeApplier::OutgoingEntries *outgoing, const QByteArray &id)
{
    if (outgoing && outgoing->contains(id))
        return true;
    const auto it = stored.find(id);
    if (!local)
        return it != stored.end();
    return it == stored.end() || it->second != local->text;
}

// A record that a push sent without a recorded reply stays in doubt when a reply keeps the
// box's state: that push may still land after the state the reply brought, so the record goes
// out again as the box holds it.
bool inDoubt(const SnapshotEntries &stored, const QByteArray &id)
{
    const auto it = stored.find(id);
    return it != stored.end() && isInDoubt(it->second);
}

// How the records that two sides change at once are put together (see record_merge.h).
template <typename R> struct Merging;

template <> struct Merging<model::Task>
{
    static model::Task read(const Json &json) { return model::taskFromJson(json); }
    static Json write(const model::Task &task) { return model::taskToJson(task); }
    static model::Task merge(
        const std::optional<model::Task> &base, const model::Task &ours, const model::Task &theirs)
    {
        return mergeTask(base, ours, theirs);
    }
};

template <> struct Merging<model::BrainstormNode>
{
    static model::BrainstormNode read(const Json &json) { return model::nodeFromJson(json); }
    static Json write(const model::BrainstormNode &node) { return model::nodeToJson(node); }
    static model::BrainstormNode merge(const std::optional<model::BrainstormNode> &base,
        const model::BrainstormNode &ours, const model::BrainstormNode &theirs)
    {
        return mergeNode(base, ours, theirs);
    }
};

template <> struct Merging<model::Event>
{
    static model::Event read(const Json &json) { return model::eventFromJson(json); }
    static Json write(const model::Event &event) { return model::eventToJson(event); }
    static model::Event merge(const std::optional<model::Event> &base, const model::Event &ours,
        const model::Event &theirs)
    {
        return mergeEvent(base, ours, theirs);
    }
};

// A record changed here and on the server since the stored state (for one in doubt, the state
// both sides last agreed on, which it keeps): the server's changes put into the local one, as
// the record to write; none when the local record holds them all already, or when a text cannot
// be read (the local one then goes out as it stands).
template <typename R>
std::optional<RemoteRecord> mergedRecord(Collection collection, const SnapshotEntries &stored,
    const QByteArray &id, const RecordText &local, const RemoteRecord &remote,
    const QString &spaceId)
{
    const auto recordOf
        = [](const QByteArray &text) { return Merging<R>::read(parseJson(view(text))); };
    try {
        std::optional<R> base;
        if (const auto it = stored.find(id); it != stored.end())
            if (const std::optional<QByteArray> agreed = agreedText(it->second))
                base = recordOf(*agreed);
        const R *theirs = remote.value.asRecord<R>();
        if (!theirs)
            return std::nullopt;
        RemoteRecord merged = readRemoteRecord(collection,
            Merging<R>::write(Merging<R>::merge(base, recordOf(local.text), *theirs)), spaceId);
        if (merged.text.text == local.text)
            return std::nullopt;
        return merged;
    } catch (const std::exception &error) {
        const QString kind = collection == Collection::tasks ? QStringLiteral("Aufgabe")
            : collection == Collection::events               ? QStringLiteral("Termin")
                                                             : QStringLiteral("Knoten");
        logWarn(QStringLiteral("%1 %2 nicht zusammengeführt: %3")
                    .arg(kind, QString::fromUtf8(id), QString::fromUtf8(error.what())));
        return std::nullopt;
    }
}

std::optional<RemoteRecord> mergedRecord(Collection collection, const SnapshotEntries &stored,
    const QByteArray &id, const RecordText &local, const RemoteRecord &remote,
    const QString &spaceId)
{
    switch (collection) {
    case Collection::tasks:
        return mergedRecord<model::Task>(collection, stored, id, local, remote, spaceId);
    case Collection::events:
        return mergedRecord<model::Event>(collection, stored, id, local, remote, spaceId);
    case Collection::nodes:
        return mergedRecord<model::BrainstormNode>(collection, stored, id, local, remote, spaceId);
    default:
        return std::nullopt;
    }
}

// One item of a reply read into its record, or why it could not be.
struct ReadItem
{
    std::optional<RemoteRecord> record;
    QString error; // the reader's refusal
    std::exception_ptr failure; // anything else, passed on as reading on this thread would
};

// Reading an item (its JSON into a record, the record into its text) touches nothing shared, so
// the items of a large reply (a first download brings thousands) are read on several threads.
// The results keep the reply's order.
std::vector<ReadItem> readItems(
    Collection collection, const std::vector<Json> &items, const QString &spaceId)
{
    std::vector<ReadItem> read(items.size());
    const auto readRange = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            try {
                read[i].record = readRemoteRecord(collection, items[i], spaceId);
            } catch (const std::exception &error) {
                read[i].error = QString::fromUtf8(error.what());
            } catch (...) {
                read[i].failure = std::current_exception();
            }
        }
    };
    constexpr size_t kItemsPerThread = 1'000;
    const size_t threads = std::min(
        size_t(std::max(1, QThread::idealThreadCount())), items.size() / kItemsPerThread);
    if (threads < 2) {
        readRange(0, items.size());
        return read;
    }
    const size_t step = (items.size() + threads - 1) / threads;
    const auto rangeOf
        = [&](size_t t) { return std::pair(t * step, std::min(items.size(), (t + 1) * step)); };
    {
        std::vector<std::jthread> helpers; // joined when they go out of scope
        helpers.reserve(threads - 1);
        size_t started = 1;
        try {
            for (; started < threads; ++started) {
                const auto [from, to] = rangeOf(started);
                helpers.emplace_back(readRange, from, to);
            }
        } catch (const std::system_error &) {
            // No thread to be had: the ranges left are read here.
        }
        readRange(0, step);
        for (size_t t = started; t < threads; ++t) {
            const auto [from, to] = rangeOf(t);
            readRange(from, to);
        }
    }
    return read;
}

} // namespace

ChangeApplier::ChangeApplier(model::Stores &stores, RecordTextCache &records)
    : m_stores(stores)
    , m_records(records)
{ }

std::optional<QString> ChangeApplier::spaceOfRecord(Collection collection, const RecordText &record)
{
    switch (collection) {
    case Collection::boards:
    case Collection::brainstorms:
    case Collection::folders:
    case Collection::events:
        return record.owner;
    case Collection::tasks:
    case Collection::labels:
        if (record.owner)
            if (const RecordText *board
                = m_records.find(Collection::boards, record.owner->toUtf8()))
                return board->owner;
        return std::nullopt;
    case Collection::nodes:
        if (record.owner)
            if (const RecordText *brainstorm
                = m_records.find(Collection::brainstorms, record.owner->toUtf8()))
                return brainstorm->owner;
        return std::nullopt;
    case Collection::categories:
        return std::nullopt;
    }
    return std::nullopt;
}

bool ChangeApplier::belongsElsewhere(
    Collection collection, const RecordText &record, const QString &spaceId)
{
    const std::optional<QString> space = spaceOfRecord(collection, record);
    return space && *space != spaceId;
}

bool ChangeApplier::isLeftOver(Collection collection, const RecordText &record)
{
    if (collection != Collection::tasks && collection != Collection::labels
        && collection != Collection::nodes)
        return false;
    return !record.owner || m_arrived.contains(*record.owner) || !spaceOfRecord(collection, record);
}

int ChangeApplier::apply(const QString &spaceId, const SyncResult &result, SnapshotEdit &stored,
    bool serverWins, const Outgoing *outgoing, Crossed *crossed)
{
    m_arrived.clear();
    const auto outgoingOf = [outgoing](Collection collection) {
        return outgoing ? &(*outgoing)[size_t(indexOf(collection))] : nullptr;
    };
    const auto crossedOf = [outgoing, crossed](Collection collection) {
        return outgoing && crossed ? &(*crossed)[size_t(indexOf(collection))] : nullptr;
    };
    int count = 0;
    for (const auto &[collection, items] : result.upserts)
        count += applyUpserts(spaceId, collection, items, stored, serverWins,
            outgoingOf(collection), crossedOf(collection));
    for (const auto &[collection, ids] : result.deletes)
        count += applyDeletes(spaceId, collection, ids, stored, serverWins, outgoingOf(collection),
            crossedOf(collection));
    return count;
}

int ChangeApplier::applyUpserts(const QString &spaceId, Collection collection,
    const std::vector<Json> &items, SnapshotEdit &stored, bool serverWins,
    const OutgoingEntries *outgoing, CrossedEntries *crossed)
{
    const SnapshotEntries &known = stored[collection];
    // The records to write, in the reply's order; a record sent twice is written as sent last.
    std::vector<RemoteRecord> writes;
    QHash<QByteArray, size_t> slotOf;
    // Records written as merged: the stored snapshot keeps the server's text for them.
    QSet<QByteArray> merged;
    std::vector<ReadItem> read = readItems(collection, items, spaceId);
    for (size_t k = 0; k < items.size(); ++k) {
        const Json &item = items[k];
        if (read[k].failure)
            std::rethrow_exception(read[k].failure);
        if (!read[k].record) {
            refuseUnreadable(collection, read[k].error);
            continue;
        }
        RemoteRecord record = std::move(*read[k].record);
        const QByteArray id = record.id.toUtf8();
        const RecordText *local = m_records.find(collection, id);
        if ((local && belongsElsewhere(collection, *local, spaceId))
            || belongsElsewhere(collection, record.text, spaceId)) {
            refuseElsewhere(collection, id);
            continue;
        }
        if (crossed && outgoing->contains(id))
            crossed->insert_or_assign(id, item);
        if ((collection == Collection::tasks || collection == Collection::labels
                || collection == Collection::nodes)
            && !spaceOfRecord(collection, record.text)) {
            // Its board or brainstorm is not stored here (deleted here, say): it is recorded,
            // so the next pass deletes it with them, but not written, where it would come back
            // as it stands with its board or brainstorm.
            stored.set(collection, id, record.text.text);
            continue;
        }
        if (local && local->text == record.text.text) {
            stored.set(collection, id, record.text.text);
            continue;
        }
        if (!serverWins && !(local && isLeftOver(collection, *local))
            && hasUnpushedChange(local, known, outgoing, id)) {
            // The local change goes out with the next pass and replaces this one there. A task
            // or event or node takes the server's changes along first, so that both sides'
            // stand (a push still out with it leaves that to its reply).
            std::optional<RemoteRecord> both;
            if (local && !(outgoing && outgoing->contains(id)) && isMerged(collection))
                both = mergedRecord(collection, known, id, *local, record, spaceId);
            if (!inDoubt(known, id))
                stored.set(collection, id, record.text.text);
            if (!both)
                continue;
            record = std::move(*both);
            merged.insert(id);
        } else {
            merged.remove(id);
        }
        if (!local && (collection == Collection::boards || collection == Collection::brainstorms))
            m_arrived.insert(record.id);
        if (auto it = slotOf.constFind(id); it != slotOf.cend()) {
            writes[*it] = std::move(record);
        } else {
            slotOf.insert(id, writes.size());
            writes.push_back(std::move(record));
        }
    }
    if (writes.empty())
        return 0;
    std::vector<std::pair<store::Key, store::Value>> entries;
    entries.reserve(writes.size());
    for (const RemoteRecord &record : writes)
        entries.emplace_back(record.id.toStdString(), record.value);
    openBox(m_stores, collection)->putAll(std::move(entries));
    for (RemoteRecord &record : writes) {
        const QByteArray id = record.id.toUtf8();
        if (!merged.contains(id))
            stored.set(collection, id, record.text.text);
        m_records.remember(collection, id, std::move(record.text));
    }
    return int(writes.size());
}

int ChangeApplier::applyDeletes(const QString &spaceId, Collection collection,
    const std::vector<Json> &ids, SnapshotEdit &stored, bool serverWins,
    const OutgoingEntries *outgoing, CrossedEntries *crossed)
{
    const SnapshotEntries &known = stored[collection];
    std::vector<store::Key> doomed;
    QSet<QByteArray> seen;
    QSet<QString> doomedBoards;
    for (const Json &item : ids) {
        if (!item.is_string() || item.get_ref<const std::string &>().empty()) {
            refuseUnreadable(collection,
                QStringLiteral("a deleted id must be a text, not ")
                    + QString::fromStdString(dumpJson(item)));
            continue;
        }
        const QByteArray id = QByteArray::fromStdString(item.get<std::string>());
        const RecordText *local = m_records.find(collection, id);
        if (local && belongsElsewhere(collection, *local, spaceId)) {
            refuseElsewhere(collection, id);
            continue;
        }
        if (crossed && outgoing->contains(id))
            crossed->insert_or_assign(id, std::nullopt);
        const bool keep = !serverWins && !(local && isLeftOver(collection, *local))
            && hasUnpushedChange(local, known, outgoing, id);
        if (!local || keep) {
            // Nothing to delete here; a kept change goes out with the next pass.
            if (!inDoubt(known, id))
                stored.erase(collection, id);
            continue;
        }
        if (seen.contains(id))
            continue;
        seen.insert(id);
        doomed.emplace_back(id.toStdString());
        if (collection == Collection::boards)
            doomedBoards.insert(QString::fromUtf8(id));
    }
    if (doomed.empty())
        return 0;
    // A board takes its tasks and labels along, as it does when deleted here.
    if (!doomedBoards.isEmpty()) {
        for (Collection part : {Collection::tasks, Collection::labels}) {
            std::vector<store::Key> parts;
            for (const auto &[id, record] : m_records.entries(part))
                if (record.owner && doomedBoards.contains(*record.owner))
                    parts.emplace_back(id.toStdString());
            if (!parts.empty())
                openBox(m_stores, part)->removeAll(parts);
        }
    }
    openBox(m_stores, collection)->removeAll(doomed);
    for (const QByteArray &id : seen)
        stored.erase(collection, id);
    return int(doomed.size());
}

} // namespace tav::sync
