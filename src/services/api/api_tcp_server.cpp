/*
 * Hands the HTTP server only those queued sockets whose owner matched, each already under its
 * guard.
 */
#include "services/api/api_tcp_server.h"

#include "services/api/api_connection_guard.h"

#include <QTcpSocket>

namespace tav::api {

ApiTcpServer::ApiTcpServer(const ApiLimits &limits, OwnerLookup lookup, uid_t user, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
    , m_lookup(std::move(lookup))
    , m_user(user)
{ }

QTcpSocket *ApiTcpServer::nextPendingConnection()
{
    while (QTcpSocket *socket = QTcpServer::nextPendingConnection()) {
        // A look-up without a result also differs from m_user, so that connection is closed too.
        if (m_lookup(connectionEnds(*socket)) != m_user) {
            // Another user's program: closed before a byte of it is read.
            socket->abort();
            socket->deleteLater();
            // Returning nullptr here would tell the caller that the queue is empty while others
            // may wait.
            continue;
        }
        ApiConnectionGuard::attach(socket, m_limits);
        return socket;
    }
    return nullptr;
}

} // namespace tav::api
