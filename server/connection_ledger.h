#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>

#include <functional>

namespace tav::server {

// What the HTTP connections of one server hold together: how many there are (in all and per
// client address) and how many bytes of request bodies they buffer. The guards of the
// connections consult it before they let a connection or a body in.
class ConnectionLedger
{
public:
    ConnectionLedger(int maxConnections, int maxPerAddress, qint64 bodyBudgetBytes,
        QList<QHostAddress> trustedProxies);

    // Counts a new connection; false (and nothing counted) when a cap is reached. Connections
    // of a trusted proxy count only towards the total.
    bool admit(const QHostAddress &address);
    void release(const QHostAddress &address);
    int connections() const { return m_total; }

    // Takes bytes from the body budget; false (nothing taken) when they do not fit.
    bool reserve(qint64 bytes);
    void giveBack(qint64 bytes);
    qint64 reserved() const { return m_reserved; }

    bool isTrustedProxy(const QHostAddress &address) const;

    // Whether an Authorization header names a valid token; set by the server.
    std::function<bool(const QByteArray &authorization)> tokenValid;

private:
    int m_maxConnections;
    int m_maxPerAddress;
    qint64 m_budget;
    QList<QHostAddress> m_trustedProxies;
    int m_total = 0;
    QHash<QHostAddress, int> m_perAddress;
    qint64 m_reserved = 0;
};

} // namespace tav::server
