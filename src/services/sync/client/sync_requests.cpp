/*
 * Builds the HTTP calls of a sync exchange, passing `done` on to the client for the reply, and
 * splits large change sets before they are sent. planPushes cuts by an estimate of the body's
 * size, and each batch has the form that pushChanges takes and pushBody serialises. The estimate
 * has to follow pushBody: a member added to the body needs room in the constants below.
 */
#include "services/sync/client/sync_requests.h"

#include <QUrl>

namespace tav::sync {

namespace {

// The bytes a push body spends on the envelope and on a collection's group, generously.
constexpr size_t kEnvelopeBytes = 128;
constexpr size_t kGroupBytes = 64;

// Measures the id as a JSON string, so quotes and escapes count: abc takes 5 bytes.
size_t quotedSize(const QByteArray &text)
{
    return dumpJson(Json(text.toStdString())).size();
}

} // namespace

// An id such as a/b becomes a%2Fb, so its slash cannot start another path segment.
QString spacePath(const QString &remoteId, const char *action)
{
    return QStringLiteral("/spaces/") + QString::fromLatin1(QUrl::toPercentEncoding(remoteId))
        + u'/' + QLatin1String(action);
}

void listServerSpaces(const SyncHttpClient &client, JsonHandler done)
{
    client.getJson(QStringLiteral("/spaces"), std::move(done));
}

void pullChanges(
    const SyncHttpClient &client, const QString &remoteId, qint64 since, JsonHandler done)
{
    client.getJson(spacePath(remoteId, "pull"), std::move(done),
        QMap<QString, QString> {{QStringLiteral("since"), QString::number(since)}});
}

void watchChanges(const SyncHttpClient &client, const QString &remoteId, qint64 since,
    JsonHandler done, int timeoutMs)
{
    client.getJson(spacePath(remoteId, "watch"), std::move(done),
        QMap<QString, QString> {{QStringLiteral("since"), QString::number(since)}}, timeoutMs);
}

Json pushBody(qint64 since, const SpaceChanges &changes)
{
    Json body = Json::object();
    body["since"] = since;
    Json upserts = Json::object();
    Json deletes = Json::object();
    for (Collection collection : kCollections) {
        const size_t i = size_t(indexOf(collection));
        if (!changes.upserts[i].empty()) {
            // Each text is parsed so that it goes out as a JSON value, not as a quoted string; its
            // id is not sent beside it.
            Json records = Json::array();
            for (const auto &[id, text] : changes.upserts[i])
                records.push_back(parseJson(view(text)));
            upserts[wireName(collection)] = std::move(records);
        }
        if (!changes.deletes[i].empty()) {
            Json ids = Json::array();
            for (const QByteArray &id : changes.deletes[i])
                ids.push_back(id.toStdString());
            deletes[wireName(collection)] = std::move(ids);
        }
    }
    // Both members are set even when they are empty objects.
    body["upserts"] = std::move(upserts);
    body["deletes"] = std::move(deletes);
    return body;
}

void pushChanges(const SyncHttpClient &client, const QString &remoteId, qint64 since,
    const SpaceChanges &changes, JsonHandler done)
{
    client.postJson(spacePath(remoteId, "push"), pushBody(since, changes), std::move(done));
}

PushPlan planPushes(const SpaceChanges &changes, const PushLimits &limits)
{
    PushPlan plan;
    SpaceChanges batch;
    size_t records = 0;
    size_t bytes = kEnvelopeBytes;
    const auto flush = [&] {
        if (records == 0)
            return;
        plan.batches.push_back(std::move(batch));
        // A moved-from batch has no guaranteed content, so a fresh one takes its place.
        batch = SpaceChanges {};
        records = 0;
        bytes = kEnvelopeBytes;
    };
    // Makes room for `size` more bytes in a group that may still have to be opened; returns the
    // bytes the record takes.
    const auto room = [&](bool groupIsEmpty, size_t size) {
        // The 1 pays for the comma. In a new batch, a first text of 100 bytes takes 165 and brings
        // `bytes` to 293; a second in the same group adds 101.
        size_t needed = size + 1 + (groupIsEmpty ? kGroupBytes : 0);
        if (records > 0 && (records + 1 > limits.maxRecords || bytes + needed > limits.maxBytes)) {
            flush();
            // The flush closed all groups, so the group is paid for again even if it was open
            // before.
            needed = size + 1 + kGroupBytes;
        }
        return needed;
    };
    for (Collection collection : kCollections) {
        const size_t i = size_t(indexOf(collection));
        for (const auto &[id, text] : changes.upserts[i]) {
            const size_t size = size_t(text.size());
            // With the default limit, a text above 4,194,111 bytes (4,194,304 - 128 - 64 - 1)
            // would not fit even in an empty batch.
            if (kEnvelopeBytes + kGroupBytes + size + 1 > limits.maxBytes) {
                plan.tooLarge.emplace_back(collection, id, size);
                continue;
            }
            // The right side of += is evaluated first, so a flush inside room resets `bytes`
            // before the record is added.
            bytes += room(batch.upserts[i].empty(), size);
            batch.upserts[i].emplace_back(id, text);
            ++records;
        }
    }
    // No flush separates the two passes, so one batch can hold the last upserts and the first
    // deletes.
    for (Collection collection : kCollections) {
        const size_t i = size_t(indexOf(collection));
        for (const QByteArray &id : changes.deletes[i]) {
            bytes += room(batch.deletes[i].empty(), quotedSize(id));
            batch.deletes[i].push_back(id);
            ++records;
        }
    }
    // Hands over the last, partly filled batch; without any records the plan stays empty.
    flush();
    return plan;
}

} // namespace tav::sync
