#pragma once

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace tav::server {

class RouteHandler;

// The HTTP side of the server: turns requests into HttpRequest values, hands them to the route
// handlers in order, and answers failures as JSON errors. WebSocket upgrades are accepted only
// on the live paths and handed to the live hub, together with the TCP socket the WebSocket reads
// from (the WebSocket does not tell it).
class HttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    // The TCP socket may be null (a connection that ended during the handshake).
    using WebSocketHandler = std::function<void(std::unique_ptr<QWebSocket>, QTcpSocket *)>;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    void addHandler(RouteHandler *handler);
    void setLivePaths(const QStringList &paths, WebSocketHandler handler);
    // Proxies whose X-Forwarded-For header names the client's address.
    void setTrustedProxies(const QList<QHostAddress> &proxies);
    // Requests taken from the connections so far.
    qint64 requestCount() const { return m_requests; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QTcpSocket *takeUpgrade(const QWebSocket &socket);

    std::vector<RouteHandler *> m_handlers;
    QList<QPointer<QTcpSocket>> m_upgrades; // handed to the WebSocket side, handshake running
    QStringList m_livePaths;
    QList<QHostAddress> m_trustedProxies;
    WebSocketHandler m_webSocketHandler;
    qint64 m_requests = 0;
};

} // namespace tav::server
