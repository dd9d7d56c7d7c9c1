#pragma once

#include "server/http/connection_guard.h"
#include "server/http/connection_ledger.h"

#include <QTcpSocket>

#include <memory>

namespace tav::server {

// A listening server (QTcpServer or QSslServer) that counts its connections against the caps
// of the ledger and puts a ConnectionGuard on every connection before handing it to the HTTP
// server, which takes connections through nextPendingConnection(). A connection over a cap is
// answered 503 and closed.
template <typename Base> class GuardedServer : public Base
{
public:
    GuardedServer(const GuardLimits &limits, std::shared_ptr<ConnectionLedger> ledger)
        : m_limits(limits)
        , m_ledger(std::move(ledger))
    { }

    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Base::nextPendingConnection();
        if (!socket)
            return nullptr;
        ConnectionGuard *guard = ConnectionGuard::attach(socket, m_limits, m_ledger);
        const QHostAddress address = socket->peerAddress();
        if (m_ledger->admit(address)) {
            QObject::connect(socket, &QObject::destroyed,
                [ledger = m_ledger, address] { ledger->release(address); });
        } else {
            guard->refuse(503, QStringLiteral("Too many connections. Please try again shortly."),
                {{"Retry-After", "10"}});
        }
        return socket;
    }

private:
    GuardLimits m_limits;
    std::shared_ptr<ConnectionLedger> m_ledger;
};

} // namespace tav::server
