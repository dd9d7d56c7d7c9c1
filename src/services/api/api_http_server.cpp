/*
 * Turns each request of the Qt server into an ApiRequest, calls the responder for it and writes
 * the reply to the socket, all within one call of handleRequest. The next request on a connection
 * therefore finds the earlier answer already written.
 */
#include "services/api/api_http_server.h"

#include "services/api/api_connection_guard.h"

#include <QHttpServerRequest>
#include <QTcpSocket>

namespace tav::api {

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    // No route is registered under "OTHER", so such a method ends in the 404 of ApiRoutes.
    default:
        return "OTHER";
    }
}

} // namespace

ApiHttpServer::ApiHttpServer(Responder responder, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_responder(std::move(responder))
{ }

bool ApiHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ApiConnectionGuard::requestTaken(socket);
    ApiRequest api;
    api.method = methodName(request.method());
    api.segments = request.url().path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    for (const auto &field : request.headers())
        api.headers.append({field.first.toLower(), field.second});
    api.body = request.body();
    const ApiReply reply = m_responder(api);
    // The field may be a list in any case, so "Keep-Alive, Close" counts as close.
    // disconnectFromHost still sends the bytes just written before it closes.
    const bool close = api.header("connection").value_or(QByteArray()).toLower().contains("close");
    socket->write(answerBytes(reply, api.method == "HEAD", close));
    if (close)
        socket->disconnectFromHost();
    return true;
}

void ApiHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
    // Every request is answered by handleRequest.
}

} // namespace tav::api
