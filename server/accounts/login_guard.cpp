/*
 * Decides whether a sign-in attempt may go ahead, must wait or is refused, from counters kept in
 * memory. A caller asks admit before checking the password and then reports the result through
 * noteFailure or noteSuccess, which feed the next decision. Failure windows and trusted addresses
 * are timed by the injected clock, while the spacing of checks uses a monotonic timer that clock
 * changes cannot disturb.
 */
#include "server/accounts/login_guard.h"

#include "base/clock.h"

#include <algorithm>

namespace tav::server {

namespace {

constexpr qsizetype kMaxEntries = 100'000;
constexpr qsizetype kMaxKnownAddresses = 64; // per account

QString pairKey(const QString &account, const QString &address)
{
    return account + u'\n' + address;
}

} // namespace

LoginGuard::LoginGuard(const Clock &clock, const SyncLimits &limits, qint64 trustedMs)
    : m_clock(clock)
    , m_limits(limits)
    , m_trustedMs(trustedMs)
{
    m_monotonic.start();
}

qint64 LoginGuard::nowMs() const
{
    return static_cast<qint64>(m_clock.now().millisecondsSinceEpoch());
}

// The window runs from its first failure and is not extended by later ones. An expired entry is
// erased on lookup and reads as zero.
int LoginGuard::failures(QHash<QString, Failures> &table, const QString &key, qint64 now)
{
    const auto it = table.find(key);
    if (it == table.end())
        return 0;
    if (now - it->since > m_limits.loginFailureWindowMs) {
        table.erase(it);
        return 0;
    }
    return it->count;
}

void LoginGuard::count(QHash<QString, Failures> &table, const QString &key, qint64 now)
{
    if (table.size() >= kMaxEntries) {
        // Under a flood of names and addresses the table stays small: windows that are over go.
        for (auto it = table.begin(); it != table.end();)
            it = now - it->since > m_limits.loginFailureWindowMs ? table.erase(it) : ++it;
        if (table.size() >= kMaxEntries)
            table.clear();
    }
    Failures &entry = table[key];
    if (entry.count == 0 || now - entry.since > m_limits.loginFailureWindowMs)
        entry = Failures {0, now};
    ++entry.count;
}

LoginGuard::Decision LoginGuard::admit(const QString &account, const QString &address)
{
    const qint64 now = nowMs();
    Decision decision;
    if (failures(m_byPair, pairKey(account, address), now) >= m_limits.loginFailuresPerAddress) {
        const auto &entry = m_byPair[pairKey(account, address)];
        decision.refused = true;
        // Rounded up to whole seconds so that the client does not return early: 1,500 ms left
        // gives 2.
        decision.retryAfterSeconds = static_cast<int>(
            std::max<qint64>(1, (entry.since + m_limits.loginFailureWindowMs - now + 999) / 1000));
        return decision;
    }
    if (failures(m_byAccount, account, now) < m_limits.loginFailuresPerAccount
        || m_knownAddresses.value(account).contains(address))
        return decision;
    // The account is being guessed at from many addresses: one check per spacing.
    const qint64 tick = m_monotonic.elapsed();
    // Each admitted check books the next free slot. With a spacing of 1,000 ms, tick 5,000 and
    // next slot 7,000, this one waits 2,000 ms and the next slot becomes 8,000.
    const qint64 slot = std::max(tick, m_nextSlot.value(account, 0));
    // A refused attempt books no slot, so refusals do not lengthen the queue.
    if (slot - tick > m_limits.loginWaitMs) {
        decision.refused = true;
        decision.retryAfterSeconds = static_cast<int>((slot - tick + 999) / 1000);
        return decision;
    }
    if (m_nextSlot.size() >= kMaxEntries)
        m_nextSlot.clear();
    m_nextSlot.insert(account, slot + m_limits.loginSpacingMs);
    decision.waitMs = static_cast<int>(slot - tick);
    return decision;
}

void LoginGuard::noteFailure(const QString &account, const QString &address)
{
    const qint64 now = nowMs();
    count(m_byPair, pairKey(account, address), now);
    count(m_byAccount, account, now);
}

void LoginGuard::noteSuccess(const QString &account, const QString &address)
{
    // Only the pair's count is cleared. The account's count stays until its window ends, but this
    // address now skips the spacing as a known one.
    m_byPair.remove(pairKey(account, address));
    if (m_knownAddresses.size() >= kMaxEntries)
        m_knownAddresses.clear();
    QSet<QString> &known = m_knownAddresses[account];
    if (known.size() >= kMaxKnownAddresses)
        known.clear();
    known.insert(address);
    noteTrusted(address);
}

void LoginGuard::noteTrusted(const QString &address)
{
    const qint64 now = nowMs();
    // An address already in the table can be refreshed even when it is full, since that adds no
    // entry.
    if (m_trusted.size() >= kMaxEntries && !m_trusted.contains(address)) {
        for (auto it = m_trusted.begin(); it != m_trusted.end();)
            it = now - *it > m_trustedMs ? m_trusted.erase(it) : ++it;
        if (m_trusted.size() >= kMaxEntries)
            return; // the table is full of recent addresses; this one is not kept
    }
    m_trusted.insert(address, now);
}

bool LoginGuard::isTrusted(const QString &address) const
{
    const auto it = m_trusted.constFind(address);
    return it != m_trusted.constEnd() && nowMs() - *it <= m_trustedMs;
}

} // namespace tav::server
