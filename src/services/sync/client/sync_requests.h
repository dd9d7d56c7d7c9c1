#pragma once

// The requests of synchronisation and the bodies they carry: the space list, pull, watch and
// push of one space, and the cutting of a space's changes into pushes the server takes.

#include "services/sync/client/sync_http_client.h"
#include "services/sync/exchange/space_snapshot.h"

#include <QString>

#include <vector>

namespace tav::sync {

// The time a watch request may take: the server answers within 40 seconds.
inline constexpr int kWatchTimeoutMs = 40'000;

// "/spaces/<remote id>/<action>", the server's id percent-encoded.
QString spacePath(const QString &remoteId, const char *action);

void listServerSpaces(const SyncHttpClient &client, JsonHandler done);
void pullChanges(
    const SyncHttpClient &client, const QString &remoteId, qint64 since, JsonHandler done);
void watchChanges(const SyncHttpClient &client, const QString &remoteId, qint64 since,
    JsonHandler done, int timeoutMs = kWatchTimeoutMs);
// POST with {"since", "upserts", "deletes"}; only collections with entries appear.
void pushChanges(const SyncHttpClient &client, const QString &remoteId, qint64 since,
    const SpaceChanges &changes, JsonHandler done);
Json pushBody(qint64 since, const SpaceChanges &changes);

// The most one push carries; the server takes more (at least 5,000 records and 8 MiB).
inline constexpr size_t kMaxPushRecords = 2'000;
inline constexpr size_t kMaxPushBytes = 4u << 20; // the whole serialised body

struct PushLimits
{
    size_t maxRecords = kMaxPushRecords;
    size_t maxBytes = kMaxPushBytes;
};

struct PushPlan
{
    std::vector<SpaceChanges> batches; // in collection order, upserts before deletes
    // Upserts whose text alone does not fit in one push: (collection, id, size). They are
    // not sent.
    std::vector<std::tuple<Collection, QByteArray, size_t>> tooLarge;
};

// Cuts the changes into pushes of at most maxRecords records and maxBytes of body each.
PushPlan planPushes(const SpaceChanges &changes, const PushLimits &limits = {});

} // namespace tav::sync
