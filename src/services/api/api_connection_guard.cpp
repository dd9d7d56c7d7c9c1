#include "services/api/api_connection_guard.h"

#include "base/http_head.h"
#include "services/api/api_reply.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace tav::api {

namespace {

constexpr qint64 kMaxDrainBytes = qint64 {1024} * 1024;
constexpr int kCloseAfterMs = 2000;

ApiConnectionGuard *guardOf(QTcpSocket *socket)
{
    return socket->findChild<ApiConnectionGuard *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

ApiConnectionGuard *ApiConnectionGuard::attach(QTcpSocket *socket, const ApiLimits &limits)
{
    return new ApiConnectionGuard(socket, limits);
}

void ApiConnectionGuard::requestTaken(QTcpSocket *socket)
{
    ApiConnectionGuard *guard = guardOf(socket);
    // A chunked body ends where the HTTP server says it does.
    if (guard && guard->m_phase == Phase::Body && guard->m_bodyLeft < 0)
        guard->m_phase = Phase::Idle;
}

ApiConnectionGuard::ApiConnectionGuard(QTcpSocket *socket, const ApiLimits &limits)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
{
    // A request that is not refused fits the buffer whole; more waits in the kernel.
    socket->setReadBufferSize(limits.maxHeadBytes + limits.maxBodyBytes + qint64 {64} * 1024);
    connect(socket, &QTcpSocket::readyRead, this, &ApiConnectionGuard::onReadyRead);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(kCloseAfterMs);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { m_socket->abort(); });
}

void ApiConnectionGuard::onReadyRead()
{
    if (m_phase == Phase::Refused) {
        // A client still sending gets time to read the answer, not an endless sink.
        m_drained += m_socket->bytesAvailable();
        m_socket->skip(m_socket->bytesAvailable());
        if (m_drained > kMaxDrainBytes)
            m_socket->abort();
        return;
    }
    // The HTTP server reads a request inside a read transaction that it commits once the
    // request is whole. With a transaction open, what the socket holds past the read position
    // is what the guard has not seen yet. Without one, the socket holds requests from the first
    // byte of one (the first bytes of a connection, or what followed the request the server
    // just took), and the guard reads them from there.
    if (!m_socket->isTransactionStarted())
        m_phase = Phase::Idle;
    take(m_socket->peek(m_socket->bytesAvailable()));
}

void ApiConnectionGuard::take(QByteArray bytes)
{
    while (!bytes.isEmpty() && m_phase != Phase::Refused) {
        if (m_phase == Phase::Idle) {
            m_phase = Phase::Head;
            m_head.clear();
        }
        if (m_phase == Phase::Head) {
            const qsizetype before = m_head.size();
            const qint64 room = std::max<qint64>(m_limits.maxHeadBytes + 4 - before, 0);
            m_head += bytes.left(qsizetype(std::min<qint64>(room, bytes.size())));
            const qsizetype end = m_head.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
            if (end < 0 || end > m_limits.maxHeadBytes) {
                if (m_head.size() > m_limits.maxHeadBytes)
                    refuse(431, "request head too large");
                return;
            }
            bytes.remove(0, end + 4 - before);
            const HttpHead head = readHttpHead(m_head.left(end));
            if (head.fields > m_limits.maxHeaderFields) {
                refuse(431, "request head too large");
                return;
            }
            if (head.badLength) {
                refuse(400, "Content-Length must be a number");
                return;
            }
            if (!head.chunked && head.contentLength > m_limits.maxBodyBytes) {
                refuse(413, "body too large");
                return;
            }
            m_bodyReceived = 0;
            m_bodyLeft = head.chunked ? -1 : head.contentLength;
            m_phase = m_bodyLeft == 0 ? Phase::Idle : Phase::Body;
            continue;
        }
        if (m_bodyLeft < 0) {
            // Counted with its chunk framing: a body just under the limit may take a little less.
            m_bodyReceived += bytes.size();
            if (m_bodyReceived > m_limits.maxBodyBytes)
                refuse(413, "body too large");
            return;
        }
        const qint64 here = std::min<qint64>(m_bodyLeft, bytes.size());
        m_bodyLeft -= here;
        bytes.remove(0, qsizetype(here));
        if (m_bodyLeft == 0)
            m_phase = Phase::Idle;
    }
}

void ApiConnectionGuard::refuse(int status, const QByteArray &text)
{
    m_phase = Phase::Refused;
    // Takes the connection away from the HTTP server, drops what it held and keeps reading (and
    // dropping), so that the client sees the answer rather than a reset.
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    connect(m_socket, &QTcpSocket::readyRead, this, &ApiConnectionGuard::onReadyRead);
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->skip(m_socket->bytesAvailable());
    m_socket->write(answerBytes(ApiReply::error(status, QString::fromLatin1(text)), false, true));
    m_socket->flush();
    // The client reads the answer and then the end of the stream; what it still sends is read
    // and dropped until it closes, or the timer ends the connection.
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_closeTimer.start();
}

} // namespace tav::api
