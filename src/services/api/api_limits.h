#pragma once

// What the local API accepts of one request. A request is measured on the socket, before the
// HTTP server buffers it (it keeps whole requests in memory, without a limit of its own), and its
// body is walked once against the JSON limits before any document is built.

#include "services/sync/client/reply_limits.h"

#include <QtGlobal>

namespace tav::api {

struct ApiLimits
{
    qint64 maxBodyBytes = qint64 {1024} * 1024; // one request's body
    qint64 maxHeadBytes = qint64 {16} * 1024; // request line and header fields
    int maxHeaderFields = 64;
    // A request carries one record with its lists (columns, tags, checklists, comments).
    sync::JsonLimits json {16, 256, 10'000, 100'000, size_t {1024} * 1024};
};

inline constexpr quint16 kDefaultApiPort = 8788;

} // namespace tav::api
