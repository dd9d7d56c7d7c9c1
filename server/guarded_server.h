#pragma once

#include "server/connection_guard.h"

class QTcpSocket;

namespace tav::server {

// A listening server (QTcpServer or QSslServer) that puts a ConnectionGuard on every
// connection before handing it to the HTTP server, which takes connections through
// nextPendingConnection().
template <typename Base> class GuardedServer : public Base
{
public:
    explicit GuardedServer(const GuardLimits &limits)
        : m_limits(limits)
    { }

    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Base::nextPendingConnection();
        if (socket)
            ConnectionGuard::attach(socket, m_limits);
        return socket;
    }

private:
    GuardLimits m_limits;
};

} // namespace tav::server
