#pragma once

#include "server/storage/space_store.h"

#include <QByteArray>

#include <vector>

namespace tav::server {

// A push as the server applies it: the client's version and its writes, the upserts first and
// then the deletes, each in the order sent.
struct PushRequest
{
    qint64 since = 0;
    std::vector<RecordWrite> writes;
};

// Reads a push body {"since": n, "upserts": {collection: [records]}, "deletes": {collection:
// [ids]}} in one pass, without building a document of it, and checks it against the push limits
// of JSON (kPushJson) and maxRecords. Each record is kept as compact JSON text with its keys in
// the order sent, its texts as sent (noncharacters and astral characters as they are, control
// characters escaped) and its real numbers exactly as written. Throws RequestError: 400 for a
// body of the wrong form, 413 for more than maxRecords writes.
PushRequest readPush(const QByteArray &body, qint64 maxRecords);

} // namespace tav::server
