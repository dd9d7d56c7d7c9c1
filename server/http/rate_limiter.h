#pragma once

#include <QHash>
#include <QString>

#include "server/limits.h"

namespace tav {
class Clock;
}

namespace tav::server {

// Token buckets per key (a client address with the kind of request), on the server's clock.
class RateLimiter
{
public:
    explicit RateLimiter(const Clock &clock);

    // Takes one try of the key's budget; false when none is left.
    bool take(const QString &key, const RateLimit &limit);
    // Whole seconds until the key has a try again (at least 1).
    int retryAfterSeconds(const QString &key, const RateLimit &limit) const;

private:
    struct Bucket
    {
        double tries = 0;
        qint64 updatedMs = 0;
    };
    qint64 nowMs() const;
    void refill(Bucket &bucket, const RateLimit &limit, qint64 now) const;

    const Clock &m_clock;
    QHash<QString, Bucket> m_buckets;
};

} // namespace tav::server
