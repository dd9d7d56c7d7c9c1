#pragma once

#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace tav::server {

struct GuardLimits
{
    qint64 maxRequestBytes = 48LL * 1024 * 1024; // head and body of one request
    int idleTimeoutMs = 120'000; // an HTTP connection without traffic is closed
};

// Watches one HTTP connection before the HTTP server reads from it. The HTTP server keeps a
// whole request in memory and has no size limit of its own, so the guard counts the bytes of
// each request as they arrive and answers 413 (and drops the rest) once a request passes the
// limit, or at once when its Content-Length announces more. It also closes idle connections.
class ConnectionGuard : public QObject
{
    Q_OBJECT
public:
    // Guards the socket for as long as it lives; must run before anyone else reads from it.
    static void attach(QTcpSocket *socket, const GuardLimits &limits);
    // Stops guarding: the connection became a WebSocket.
    static void release(QTcpSocket *socket);

private:
    ConnectionGuard(QTcpSocket *socket, const GuardLimits &limits);
    void onReadyRead();
    void reject();

    QTcpSocket *m_socket;
    GuardLimits m_limits;
    qint64 m_requestBytes = 0;
    bool m_rejected = false;
    QTimer m_idle;
};

} // namespace tav::server
