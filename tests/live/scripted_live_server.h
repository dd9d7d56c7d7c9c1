/*
 * Accepts connections, keeps their sockets in a list, and appends the texts from all of them to
 * one shared log. A test calls listen() before url(), since the port is known only then, and
 * waitForConnections() before send(), which writes to the newest socket and needs one to exist.
 */
#pragma once

// A WebSocket server on 127.0.0.1 that records every text it receives and sends what a test
// tells it, standing in for the sync server's live channel.

#include "base/json.h"

#include <QList>
#include <QStringList>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tav::sync::testing {

class ScriptedLiveServer
{
public:
    ScriptedLiveServer()
        : m_server(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
    {
        // Takes sockets until none is pending, in case several are waiting when the signal
        // arrives.
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                QObject::connect(socket, &QWebSocket::textMessageReceived,
                    [this](const QString &text) { received.append(text); });
            }
        });
    }
    // The sockets go before m_server, their parent. Deleting a child detaches it, so the server
    // does not delete it again.
    ~ScriptedLiveServer()
    {
        for (QWebSocket *socket : m_sockets)
            socket->abort();
        qDeleteAll(m_sockets);
    }

    // Port 0 makes the system pick a free port.
    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return m_server.serverPort(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    // Closed sockets stay in the list, so this counts every connection accepted so far.
    int connections() const { return int(m_sockets.size()); }
    QWebSocket *last() const { return m_sockets.isEmpty() ? nullptr : m_sockets.last(); }
    bool waitForConnections(int n)
    {
        // qWaitFor keeps the event loop running while it waits. n must be at least 1, because
        // last() is null without a socket.
        return QTest::qWaitFor([&] {
            return connections() >= n && last()->state() == QAbstractSocket::ConnectedState;
        });
    }
    void send(const QString &text) { last()->sendTextMessage(text); }
    // Ends every connection.
    void closeAll()
    {
        for (QWebSocket *socket : m_sockets)
            socket->close();
    }
    // Ends listening only; open connections stay.
    void stop() { m_server.close(); }
    // The types of the messages received, in order.
    QStringList types() const
    {
        QStringList out;
        // A message without a type shows as "?".
        for (const QString &text : received)
            out.append(QString::fromStdString(
                Json::parse(text.toStdString()).value("type", std::string("?"))));
        return out;
    }

    QStringList received;

private:
    QWebSocketServer m_server;
    QList<QWebSocket *> m_sockets;
};

} // namespace tav::sync::testing
