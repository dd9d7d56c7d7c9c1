#pragma once

#include "services/api/api_limits.h"
#include "services/api/socket_owner.h"

#include <QTcpServer>

namespace tav::api {

// The listening socket: every accepted connection first has its owner looked up (one of
// another user is closed unread), then gets the guard that measures its requests, before the
// HTTP server takes it.
class ApiTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    ApiTcpServer(const ApiLimits &limits, OwnerLookup lookup, uid_t user, QObject *parent);
    QTcpSocket *nextPendingConnection() override;

private:
    ApiLimits m_limits;
    OwnerLookup m_lookup;
    uid_t m_user;
};

} // namespace tav::api
