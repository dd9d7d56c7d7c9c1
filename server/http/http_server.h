#pragma once

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWebSocket;

namespace tav::server {

class RouteHandler;

// The HTTP side of the server: turns requests into HttpRequest values, hands them to the route
// handlers in order, and answers failures as JSON errors. WebSocket upgrades are accepted only
// on the live paths and handed to the live hub.
class HttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using WebSocketHandler = std::function<void(std::unique_ptr<QWebSocket>)>;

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
    std::vector<RouteHandler *> m_handlers;
    QStringList m_livePaths;
    QList<QHostAddress> m_trustedProxies;
    WebSocketHandler m_webSocketHandler;
    qint64 m_requests = 0;
};

} // namespace tav::server
