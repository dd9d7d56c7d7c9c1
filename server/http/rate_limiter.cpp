/*
 * Limits how often a key may act, by giving each key a store of tries that grows with time up to a
 * burst. No timer runs: a bucket is brought up to date when it is looked at, from the time since
 * its last update.
 */
#include "server/http/rate_limiter.h"

#include "base/clock.h"

#include <algorithm>
#include <cmath>

namespace tav::server {

namespace {

constexpr qsizetype kMaxBuckets = 100'000;

} // namespace

RateLimiter::RateLimiter(const Clock &clock)
    : m_clock(clock)
{ }

qint64 RateLimiter::nowMs() const
{
    return static_cast<qint64>(m_clock.now().millisecondsSinceEpoch());
}

void RateLimiter::refill(Bucket &bucket, const RateLimit &limit, qint64 now) const
{
    // At 30 per minute, 500 ms add 0.25 of a try; fractions are kept. A clock that went back adds
    // nothing.
    const double gained
        = double(std::max<qint64>(0, now - bucket.updatedMs)) * limit.perMinute / 60'000.0;
    bucket.tries = std::min<double>(limit.burst, bucket.tries + gained);
    bucket.updatedMs = now;
}

bool RateLimiter::take(const QString &key, const RateLimit &limit)
{
    const qint64 now = nowMs();
    auto it = m_buckets.find(key);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= kMaxBuckets) {
            // Under a flood of addresses the table stays small: full buckets hold nothing.
            for (auto b = m_buckets.begin(); b != m_buckets.end();) {
                refill(*b, limit, now);
                b = b->tries >= limit.burst ? m_buckets.erase(b) : ++b;
            }
        }
        it = m_buckets.insert(key, Bucket {double(limit.burst), now});
    }
    refill(*it, limit, now);
    if (it->tries < 1.0)
        return false;
    it->tries -= 1.0;
    return true;
}

int RateLimiter::retryAfterSeconds(const QString &key, const RateLimit &limit) const
{
    const auto it = m_buckets.constFind(key);
    if (it == m_buckets.constEnd() || limit.perMinute <= 0)
        return 60;
    // Refilling a copy keeps the question from changing the budget.
    Bucket bucket = *it;
    refill(bucket, limit, nowMs());
    const double missing = std::max(0.0, 1.0 - bucket.tries);
    // With 0.25 tries at 30 per minute, 0.75 is missing: 1.5 seconds, rounded up to 2.
    return std::max(1, int(std::ceil(missing * 60.0 / limit.perMinute)));
}

} // namespace tav::server
