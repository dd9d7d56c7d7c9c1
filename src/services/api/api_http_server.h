#pragma once

#include "services/api/api_limits.h"
#include "services/api/api_reply.h"
#include "services/api/api_request.h"
#include "services/api/socket_owner.h"

#include <QAbstractHttpServer>
#include <QTcpServer>

#include <functional>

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

// The HTTP server: hands every whole request to the responder and writes its answer (the head
// alone for HEAD).
class ApiHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Responder = std::function<ApiReply(const ApiRequest &)>;
    explicit ApiHttpServer(Responder responder, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Responder m_responder;
};

} // namespace tav::api
