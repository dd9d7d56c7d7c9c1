#include "server/connection_guard.h"

#include <QTcpSocket>

namespace tav::server {

namespace {

// The Content-Length of a request head at the start of the bytes, or -1 when the head is not
// complete yet or has none.
qint64 announcedLength(const QByteArray &start)
{
    const qsizetype end = start.indexOf("\r\n\r\n");
    if (end < 0)
        return -1;
    const QList<QByteArray> lines = start.left(end).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        if (line.left(colon).trimmed().toLower() != "content-length")
            continue;
        bool ok = false;
        const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
        return ok ? length : -1;
    }
    return -1;
}

} // namespace

void ConnectionGuard::attach(QTcpSocket *socket, const GuardLimits &limits)
{
    new ConnectionGuard(socket, limits);
}

void ConnectionGuard::release(QTcpSocket *socket)
{
    delete socket->findChild<ConnectionGuard *>(QString(), Qt::FindDirectChildrenOnly);
}

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, const GuardLimits &limits)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
{
    connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { m_idle.start(); });
    m_idle.setSingleShot(true);
    m_idle.setInterval(limits.idleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, [this] { m_socket->disconnectFromHost(); });
    m_idle.start();
}

void ConnectionGuard::onReadyRead()
{
    m_idle.start();
    if (m_rejected) {
        m_socket->readAll();
        return;
    }
    // The HTTP server reads a request inside a read transaction that it commits once the
    // request is complete; no open transaction therefore means these bytes start a new request.
    if (!m_socket->isTransactionStarted()) {
        m_requestBytes = 0;
        if (announcedLength(m_socket->peek(qint64(16) * 1024)) > m_limits.maxRequestBytes) {
            reject();
            return;
        }
    }
    m_requestBytes += m_socket->bytesAvailable();
    if (m_requestBytes > m_limits.maxRequestBytes)
        reject();
}

void ConnectionGuard::reject()
{
    m_rejected = true;
    // Takes the connection away from the HTTP server's parser, drops what it held, and keeps
    // reading (and dropping) so that the client sees the answer rather than a reset.
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->readAll();
    const QByteArray body = R"({"error":"The request is too large."})";
    m_socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\n"
                    "Content-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    QTimer::singleShot(2000, m_socket, [socket = m_socket] { socket->disconnectFromHost(); });
}

} // namespace tav::server
