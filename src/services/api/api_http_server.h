#pragma once

#include "services/api/api_reply.h"
#include "services/api/api_request.h"

#include <QAbstractHttpServer>

#include <functional>

namespace tav::api {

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
