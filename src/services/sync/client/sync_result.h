#pragma once

#include "base/json.h"
#include "services/sync/exchange/sync_collections.h"

#include <utility>
#include <vector>

namespace tav::sync {

// The reply of pull, push and watch: the server's version after the exchange and the changes
// the client has not seen.
struct SyncResult
{
    qint64 version = 0;
    // Per "<wire name>.upserts" member, in the reply's order: the record values as sent.
    std::vector<std::pair<Collection, std::vector<Json>>> upserts;
    // Per "<wire name>.deletes" member, in the reply's order: the ids as sent (a value that is
    // not a text is refused when applied).
    std::vector<std::pair<Collection, std::vector<Json>>> deletes;

    size_t changeCount() const;
};

// Reads a reply. "version" must be a number of 0 or more (its whole part is taken). "changes",
// when present, must be an object; of its members only "<wire name>.upserts" and
// "<wire name>.deletes" of the eight collections are read, each an array; any other name is
// ignored. Throws TypeError for a reply of another shape.
SyncResult readSyncResult(Json reply);

} // namespace tav::sync
