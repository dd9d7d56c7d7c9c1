/*
 * Keeps a digest of each token with the time note() last saw it, and lets knows() accept it for
 * less than 60 seconds on the timer the constructor starts.
 */
#include "server/accounts/token_memory.h"

#include <QCryptographicHash>

namespace tav::server {

namespace {

constexpr qint64 kMemoryMs = 60'000;
constexpr qsizetype kMaxTokens = 100'000;

QByteArray keyOf(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

TokenMemory::TokenMemory()
{
    m_clock.start();
}

bool TokenMemory::knows(const QString &token) const
{
    if (token.isEmpty())
        return false;
    const auto it = m_valid.constFind(keyOf(token));
    return it != m_valid.constEnd() && m_clock.elapsed() - *it < kMemoryMs;
}

void TokenMemory::note(const QString &token)
{
    if (token.isEmpty())
        return;
    // Lookups leave expired entries in place, so the map is emptied whole once it holds 100,000.
    if (m_valid.size() >= kMaxTokens)
        m_valid.clear();
    m_valid.insert(keyOf(token), m_clock.elapsed());
}

} // namespace tav::server
