#pragma once

#include "server/http/http_responder.h"
#include "server/limits.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

class QTcpSocket;

namespace tav::server {

class ConnectionLedger;

// Watches one HTTP connection before the HTTP server reads from it. The HTTP server keeps a
// whole request in memory and has no limits of its own (it even drops the headers of a head it
// finds too large), so the guard reads along: it answers 431 for a head that is too large, 413
// for a request over the size limit, 401 for a large body without a valid token (the connection
// waits, unread, while an unknown token is checked), 503 when the bytes of a body that arrive do
// not fit the budget of all bodies or its client address's share of it, and 408 for a head that
// does not arrive in time or a body that trickles. It also closes idle connections.
class ConnectionGuard : public QObject
{
    Q_OBJECT
public:
    // Guards the socket for as long as it lives; must run before anyone else reads from it.
    static ConnectionGuard *attach(
        QTcpSocket *socket, const GuardLimits &limits, std::shared_ptr<ConnectionLedger> ledger);
    // Stops guarding: the connection became a WebSocket.
    static void release(QTcpSocket *socket);
    // The HTTP server took the current request; its body no longer counts.
    static void requestTaken(QTcpSocket *socket);

    ~ConnectionGuard() override;

    // Answers with the status and {"error": text} and closes the connection.
    void refuse(int status, const QString &text, const HttpResponder::Headers &headers = {});

private:
    enum class Phase { Idle, Head, Checking, Body, Refused };

    ConnectionGuard(
        QTcpSocket *socket, const GuardLimits &limits, std::shared_ptr<ConnectionLedger> ledger);
    void onReadyRead();
    void beginRequest();
    void readHead(qint64 available);
    void startBody(const QByteArray &head, qint64 bodyBytesHere);
    void openBody(qint64 bodyBytesHere);
    QString tooLarge() const; // the text of a 413
    void addBody(qint64 bytes);
    void checkRate();
    void endRequest();
    void refuseBusy();

    QTcpSocket *m_socket;
    GuardLimits m_limits;
    std::shared_ptr<ConnectionLedger> m_ledger;
    Phase m_phase = Phase::Idle;
    QByteArray m_head;
    qint64 m_bodyLength = 0; // -1: chunked, length unknown
    qint64 m_bodyAllowed = 0;
    qint64 m_bodyReceived = 0;
    qint64 m_windowStart = 0; // m_bodyReceived when the current rate window began
    qint64 m_reserved = 0;
    QString m_address; // the client's address key, under which the reservation counts
    QByteArray m_authorization;
    qint64 m_drained = 0; // bytes dropped after a refusal
    qint64 m_drainWindowStart = 0; // m_drained when the current rate window began
    bool m_signedIn = false;
    bool m_push = false; // the request is a push
    quint64 m_request = 0; // counts requests, so that a late token check finds its own
    QTimer m_idle;
    QTimer m_headDeadline;
    QTimer m_rate;
    QTimer m_linger; // after a refusal: closes once the client has stopped sending
};

} // namespace tav::server
