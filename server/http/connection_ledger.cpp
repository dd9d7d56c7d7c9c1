/*
 * Keeps the running numbers behind the connection caps and the body budget, a total and a count
 * per client address for both. admit() and reserve() test both limits before they raise either
 * number, so a refusal needs no undoing. Whatever was admitted or reserved has to be returned
 * once, under the same address, or the counts drift. Token checks ask the memory of good tokens
 * first and the installed check after that.
 */
#include "server/http/connection_ledger.h"

#include "server/accounts/token_memory.h"

namespace tav::server {

namespace {

// IPv4 clients of a dual-stack listener arrive as ::ffff:a.b.c.d; they count as a.b.c.d.
QHostAddress plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

} // namespace

ConnectionLedger::ConnectionLedger(int maxConnections, int maxPerAddress, qint64 bodyBudgetBytes,
    qint64 bodyBudgetPerAddressBytes, QList<QHostAddress> trustedProxies)
    : m_maxConnections(maxConnections)
    , m_maxPerAddress(maxPerAddress)
    , m_budget(bodyBudgetBytes)
    , m_budgetPerAddress(bodyBudgetPerAddressBytes)
    , m_trustedProxies(std::move(trustedProxies))
{ }

bool ConnectionLedger::isTrustedProxy(const QHostAddress &address) const
{
    const QHostAddress a = plain(address);
    for (const QHostAddress &proxy : m_trustedProxies) {
        if (plain(proxy) == a)
            return true;
    }
    return false;
}

bool ConnectionLedger::admit(const QHostAddress &address)
{
    if (m_total >= m_maxConnections)
        return false;
    const bool proxy = isTrustedProxy(address);
    if (!proxy) {
        int &count = m_perAddress[plain(address)];
        if (count >= m_maxPerAddress)
            return false;
        ++count;
    }
    ++m_total;
    return true;
}

void ConnectionLedger::release(const QHostAddress &address)
{
    --m_total;
    if (isTrustedProxy(address))
        return;
    // An entry goes when its count reaches 0, so the hash does not keep growing with clients that
    // have left.
    const auto it = m_perAddress.find(plain(address));
    if (it != m_perAddress.end() && --*it <= 0)
        m_perAddress.erase(it);
}

bool ConnectionLedger::reserve(const QString &address, qint64 bytes)
{
    if (bytes <= 0)
        return true;
    // Compared with the room left instead of adding, so a huge size cannot overflow: with 100 of
    // 120 taken, 30 > 20 is refused.
    if (bytes > m_budget - m_reserved)
        return false;
    qint64 &mine = m_reservedPerAddress[address];
    if (bytes > m_budgetPerAddress - mine) {
        // operator[] has just made a 0 entry for a new address; a refusal must not leave it
        // behind.
        if (mine == 0)
            m_reservedPerAddress.remove(address);
        return false;
    }
    mine += bytes;
    m_reserved += bytes;
    return true;
}

void ConnectionLedger::giveBack(const QString &address, qint64 bytes)
{
    if (bytes <= 0)
        return;
    m_reserved -= bytes;
    const auto it = m_reservedPerAddress.find(address);
    if (it != m_reservedPerAddress.end() && (*it -= bytes) <= 0)
        m_reservedPerAddress.erase(it);
}

bool ConnectionLedger::knownToken(const QString &token) const
{
    return m_tokens && m_tokens->knows(token);
}

void ConnectionLedger::checkToken(const QString &token, std::function<void(bool)> done)
{
    // A known token is answered inside this call, so done may run before checkToken() returns.
    if (knownToken(token)) {
        done(true);
        return;
    }
    if (!m_tokenCheck || token.isEmpty()) {
        done(false);
        return;
    }
    m_tokenCheck(token, [this, token, done](bool valid) {
        if (valid && m_tokens)
            m_tokens->note(token);
        done(valid);
    });
}

} // namespace tav::server
