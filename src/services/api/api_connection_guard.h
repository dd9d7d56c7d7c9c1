#pragma once

#include "services/api/api_limits.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace tav::api {

// Reads along one connection before the HTTP server does (it keeps a whole request in memory
// and has no limit of its own): a head larger than the limit is answered 431, a request whose
// Content-Length, or chunked body as it arrives, passes the body limit 413 {"error":"body too
// large"}, and the connection then closes. Heads and bodies announced by Content-Length are
// followed exactly, so that requests sent one after the other on a connection are each measured.
class ApiConnectionGuard : public QObject
{
    Q_OBJECT
public:
    // Guards the socket for as long as it lives; must run before anyone else reads from it.
    static ApiConnectionGuard *attach(QTcpSocket *socket, const ApiLimits &limits);
    // The HTTP server took a whole request.
    static void requestTaken(QTcpSocket *socket);

private:
    enum class Phase { Idle, Head, Body, Refused };

    ApiConnectionGuard(QTcpSocket *socket, const ApiLimits &limits);
    void onReadyRead();
    void take(QByteArray bytes);
    void refuse(int status, const QByteArray &text);

    QTcpSocket *m_socket;
    ApiLimits m_limits;
    Phase m_phase = Phase::Idle;
    QByteArray m_head;
    qint64 m_bodyLeft = 0; // -1: chunked, the end is the HTTP server's to find
    qint64 m_bodyReceived = 0;
    qint64 m_drained = 0;
    QTimer m_closeTimer;
};

} // namespace tav::api
