#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>

#include <functional>
#include <optional>

namespace tav::server {

class TokenMemory;

// What the HTTP connections of one server hold together: how many there are (in all and per
// client address) and how many bytes of request bodies they buffer, in all and per client
// address. The guards of the connections consult it before they let a connection or a body in.
class ConnectionLedger
{
public:
    ConnectionLedger(int maxConnections, int maxPerAddress, qint64 bodyBudgetBytes,
        qint64 bodyBudgetPerAddressBytes, QList<QHostAddress> trustedProxies);

    // Counts a new connection; false (and nothing counted) when a cap is reached. Connections
    // of a trusted proxy count only towards the total.
    bool admit(const QHostAddress &address);
    void release(const QHostAddress &address);
    int connections() const { return m_total; }

    // Takes bytes from the body budget for the client address (its key, see addressKey); false
    // (nothing taken) when they fit neither the budget of all nor the address's share of it.
    bool reserve(const QString &address, qint64 bytes);
    void giveBack(const QString &address, qint64 bytes);
    qint64 reserved() const { return m_reserved; }

    // Connections read no further until their clients read their answers.
    void noteHeld(int change) { m_held += change; }
    int held() const { return m_held; }

    bool isTrustedProxy(const QHostAddress &address) const;
    const QList<QHostAddress> &trustedProxies() const { return m_trustedProxies; }

    // Checks whether a bearer token is valid, later, on the event loop; set by the server.
    using TokenCheck = std::function<void(const QString &token, std::function<void(bool)> done)>;
    void setTokenCheck(TokenCheck check, TokenMemory *memory)
    {
        m_tokenCheck = std::move(check);
        m_tokens = memory;
    }
    // Whether the token is valid: at once when it was found so lately, else through the check.
    void checkToken(const QString &token, std::function<void(bool)> done);
    bool knownToken(const QString &token) const;

private:
    int m_maxConnections;
    int m_maxPerAddress;
    qint64 m_budget;
    qint64 m_budgetPerAddress;
    QList<QHostAddress> m_trustedProxies;
    int m_total = 0;
    QHash<QHostAddress, int> m_perAddress;
    qint64 m_reserved = 0;
    QHash<QString, qint64> m_reservedPerAddress;
    int m_held = 0;
    TokenCheck m_tokenCheck;
    TokenMemory *m_tokens = nullptr;
};

} // namespace tav::server
