/*
 * Takes parsed requests from the Qt HTTP server down one of two paths. An upgrade on a live path
 * is remembered in m_upgrades until its WebSocket arrives and takeUpgrade() pairs the two. A plain
 * request is copied into an HttpRequest and offered to the handlers with an HttpResponder, which
 * they may use at once or move away and use later. Standard exceptions and RequestErrors from
 * handlers become error answers.
 */
#include "server/http/http_server.h"

#include "server/http/connection_guard.h"
#include "server/http/http_request.h"
#include "server/http/http_responder.h"
#include "server/http/request_error.h"
#include "server/http/route_handler.h"
#include "server/server_log.h"
#include "server/storage/database.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QWebSocket>

namespace tav::server {

namespace {

HttpRequest::Method methodOf(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return HttpRequest::Method::Get;
    case QHttpServerRequest::Method::Head:
        return HttpRequest::Method::Head;
    case QHttpServerRequest::Method::Post:
        return HttpRequest::Method::Post;
    case QHttpServerRequest::Method::Put:
        return HttpRequest::Method::Put;
    case QHttpServerRequest::Method::Delete:
        return HttpRequest::Method::Delete;
    default:
        return HttpRequest::Method::Other;
    }
}

} // namespace

HttpServer::HttpServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
            if (!socket)
                continue;
            QTcpSocket *tcp = takeUpgrade(*socket);
            if (m_webSocketHandler)
                m_webSocketHandler(std::move(socket), tcp);
        }
    });
}

QTcpSocket *HttpServer::takeUpgrade(const QWebSocket &socket)
{
    QTcpSocket *found = nullptr;
    // Pairs by peer port, peer address and local port. The pass goes on after a match so that
    // entries whose socket has died are dropped as well; without a match the result is null.
    m_upgrades.removeIf([&](const QPointer<QTcpSocket> &tcp) {
        if (!tcp)
            return true;
        if (found || tcp->peerPort() != socket.peerPort()
            || tcp->peerAddress() != socket.peerAddress() || tcp->localPort() != socket.localPort())
            return false;
        found = tcp;
        return true;
    });
    return found;
}

HttpServer::~HttpServer() = default;

void HttpServer::addHandler(RouteHandler *handler)
{
    // Kept as a bare pointer and not deleted here, so the handler must live as long as requests
    // can arrive. The order of adding is the order of asking.
    m_handlers.push_back(handler);
}

void HttpServer::setTrustedProxies(const QList<QHostAddress> &proxies)
{
    m_trustedProxies = proxies;
}

void HttpServer::setLivePaths(const QStringList &paths, WebSocketHandler handler)
{
    m_livePaths = paths;
    m_webSocketHandler = std::move(handler);
}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ConnectionGuard::requestTaken(socket);
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        // Returning true hands the connection to the WebSocket side; false closes it.
        if (!m_webSocketHandler || !m_livePaths.contains(request.url().path()))
            return false;
        // Without this the guard would go on judging the WebSocket's traffic as HTTP requests.
        ConnectionGuard::release(socket);
        m_upgrades.append(socket);
        return true;
    }

    ++m_requests;
    HttpRequest req;
    req.method = methodOf(request.method());
    // "/a//b/" gives a and b; "/" gives an empty list.
    req.segments = request.url().path().split(u'/', Qt::SkipEmptyParts);
    req.query = request.query();
    req.body = request.body();
    req.authorization = request.value("authorization");
    req.remoteAddress = request.remoteAddress();
    req.clientAddress
        = clientAddress(req.remoteAddress, request.value("x-forwarded-for"), m_trustedProxies);

    // The header may list several words in any case: "Keep-Alive, Close" counts as close.
    const bool close = request.value("connection").toLower().contains("close");
    // HEAD is answered as GET, without the body.
    const bool head = req.method == HttpRequest::Method::Head;
    if (head)
        req.method = HttpRequest::Method::Get;
    // Created before any handler runs, so the request has its place in line even if it is answered
    // much later. Once a handler has moved it away, this one counts as answered and the error
    // calls below do nothing.
    HttpResponder responder(socket, close, head);
    try {
        for (RouteHandler *handler : m_handlers) {
            if (handler->handle(req, responder))
                return true;
        }
        responder.error(404, QStringLiteral("Not found."));
    } catch (const RequestError &e) {
        // The text of a RequestError goes to the client, while the cases below log the details and
        // send a fixed text. The first matching catch wins, so std::exception has to stay last.
        responder.error(e.status(), e.text(), e.headers());
    } catch (const StorageError &e) {
        serverError(QStringLiteral("Datenbankfehler: ") + QString::fromStdString(e.what()));
        responder.error(500, QStringLiteral("Internal server error."));
    } catch (const std::exception &e) {
        serverError(QStringLiteral("Fehler bei ") + request.url().path() + QStringLiteral(": ")
            + QString::fromStdString(e.what()));
        responder.error(500, QStringLiteral("Internal server error."));
    }
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
    // Only upgrades on other paths end here; the connection is closed by the base class.
}

} // namespace tav::server
