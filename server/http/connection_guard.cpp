#include "server/http/connection_guard.h"

#include "base/http_head.h"
#include "server/http/address_key.h"
#include "server/http/connection_ledger.h"
#include "server/http/http_request.h"
#include "server/http/read_gate.h"
#include "server/http/request_error.h"
#include "server/http/response_queue.h"

#include <QPointer>

#include <QTcpSocket>

namespace tav::server {

namespace {

const QString kTooLarge = QStringLiteral("The request is too large.");
constexpr qint64 kReadBufferBytes = qint64 {256} * 1024;
// After a refusal the connection is closed once the client has sent nothing for this long.
constexpr int kLingerMs = 2000;

struct HeadFacts
{
    bool push = false; // POST of a space's push
    int fields = 0;
    qint64 contentLength = 0;
    bool chunked = false;
    bool badLength = false;
    QByteArray authorization;
    QByteArray forwardedFor;
};

HeadFacts readHeadFacts(const QByteArray &bytes)
{
    const HttpHead head = readHttpHead(bytes);
    HeadFacts facts;
    facts.push = head.method == "POST" && head.path.endsWith("/push");
    facts.fields = head.fields;
    facts.contentLength = head.contentLength;
    facts.chunked = head.chunked;
    facts.badLength = head.badLength;
    facts.authorization = head.header("authorization");
    facts.forwardedFor = head.header("x-forwarded-for");
    return facts;
}

ConnectionGuard *guardOf(QTcpSocket *socket)
{
    return socket->findChild<ConnectionGuard *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

ConnectionGuard *ConnectionGuard::attach(
    QTcpSocket *socket, const GuardLimits &limits, std::shared_ptr<ConnectionLedger> ledger)
{
    return new ConnectionGuard(socket, limits, std::move(ledger));
}

void ConnectionGuard::release(QTcpSocket *socket)
{
    delete guardOf(socket);
}

void ConnectionGuard::requestTaken(QTcpSocket *socket)
{
    if (ConnectionGuard *guard = guardOf(socket))
        guard->endRequest();
}

ConnectionGuard::ConnectionGuard(
    QTcpSocket *socket, const GuardLimits &limits, std::shared_ptr<ConnectionLedger> ledger)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
    , m_ledger(std::move(ledger))
{
    ResponseQueue::of(socket)->setLimits(
        limits.maxQueuedAnswers, limits.maxQueuedAnswerBytes, m_ledger);
    // The socket takes only so much from the network in one go, so that one client's flood is
    // read a piece per turn of the event loop; a request's body larger than that gets room for
    // all of it (the HTTP server keeps a request in the buffer until it is whole).
    ReadGate::of(socket)->setOpenBufferSize(kReadBufferBytes);
    connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { m_idle.start(); });
    m_idle.setSingleShot(true);
    m_idle.setInterval(limits.idleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, [this] { m_socket->disconnectFromHost(); });
    m_idle.start();
    m_headDeadline.setSingleShot(true);
    m_headDeadline.setInterval(limits.headTimeoutMs);
    connect(&m_headDeadline, &QTimer::timeout, this,
        [this] { refuse(408, QStringLiteral("The request took too long.")); });
    m_rate.setInterval(std::max(10, limits.bodyGraceMs));
    connect(&m_rate, &QTimer::timeout, this, &ConnectionGuard::checkRate);
    m_linger.setSingleShot(true);
    m_linger.setInterval(kLingerMs);
    connect(&m_linger, &QTimer::timeout, this, [this] { m_socket->disconnectFromHost(); });
}

ConnectionGuard::~ConnectionGuard()
{
    m_ledger->giveBack(m_address, m_reserved);
}

void ConnectionGuard::onReadyRead()
{
    m_idle.start();
    if (m_phase == Phase::Refused) {
        // A client still sending its body is read (and the bytes dropped) until it stops, so
        // that it reads the answer rather than a reset: closing a connection with bytes unread
        // resets it. Up to a request of the largest size (at least 1 MiB), at the body speed,
        // not an endless sink.
        m_drained += m_socket->bytesAvailable();
        m_socket->skip(m_socket->bytesAvailable());
        constexpr qint64 kLeastDrainBytes = qint64 {1024} * 1024;
        if (m_drained
            > std::max(kLeastDrainBytes, m_limits.maxRequestBytes + m_limits.maxHeadBytes))
            m_socket->abort();
        else
            m_linger.start();
        return;
    }
    // The HTTP server reads a request inside a read transaction that stays open until the
    // request is complete (then it tells the guard, see requestTaken). Without an open
    // transaction the buffer holds the request from its first byte: a new one, or a head the
    // server has not begun to take yet (it may wait for more bytes before it starts); with one,
    // the buffer holds only bytes the guard has not seen.
    const bool fromStart = !m_socket->isTransactionStarted();
    if (m_phase == Phase::Idle || (m_phase == Phase::Body && fromStart))
        beginRequest();
    else if (m_phase == Phase::Head && fromStart)
        m_head.clear();
    const qint64 available = m_socket->bytesAvailable();
    if (m_phase == Phase::Head)
        readHead(available);
    else if (m_phase == Phase::Body)
        addBody(available);
}

void ConnectionGuard::beginRequest()
{
    endRequest();
    m_phase = Phase::Head;
    m_headDeadline.start();
}

void ConnectionGuard::readHead(qint64 available)
{
    const qsizetype before = m_head.size();
    const qint64 room = m_limits.maxHeadBytes + 4 - before;
    const qint64 take = std::min(available, std::max<qint64>(room, 0));
    m_head += m_socket->peek(take);
    const qsizetype end = m_head.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
    if (end < 0) {
        if (m_head.size() > m_limits.maxHeadBytes)
            refuse(431, QStringLiteral("The request headers are too large."));
        return;
    }
    if (end > m_limits.maxHeadBytes) {
        refuse(431, QStringLiteral("The request headers are too large."));
        return;
    }
    m_headDeadline.stop();
    const qint64 bodyBytesHere = (m_head.size() - (end + 4)) + (available - take);
    startBody(m_head.left(end), bodyBytesHere);
}

void ConnectionGuard::startBody(const QByteArray &head, qint64 bodyBytesHere)
{
    const HeadFacts facts = readHeadFacts(head);
    if (facts.fields > m_limits.maxHeaderFields) {
        refuse(431, QStringLiteral("The request has too many headers."));
        return;
    }
    if (facts.badLength) {
        refuse(400, QStringLiteral("The Content-Length is not valid."));
        return;
    }
    m_bodyLength = facts.chunked ? -1 : facts.contentLength;
    m_push = facts.push;
    m_bodyAllowed = facts.push ? std::min(m_limits.maxPushBodyBytes, m_limits.maxRequestBytes)
                               : m_limits.maxRequestBytes - head.size();
    if (m_bodyLength > m_bodyAllowed) {
        refuse(413, tooLarge());
        return;
    }
    m_address = addressKey(
        clientAddress(m_socket->peerAddress(), facts.forwardedFor, m_ledger->trustedProxies()));
    m_authorization = facts.authorization;
    m_signedIn = false;
    const bool large = facts.chunked || facts.contentLength > m_limits.smallBodyBytes;
    if (!large || facts.authorization.isEmpty()) {
        openBody(bodyBytesHere);
        return;
    }
    HttpRequest bearer;
    bearer.authorization = facts.authorization;
    const QString token = bearer.bearerToken();
    if (m_ledger->knownToken(token)) {
        m_signedIn = true;
        openBody(bodyBytesHere);
        return;
    }
    // The connection waits, unread, while the token is checked on the storage workers.
    m_phase = Phase::Checking;
    m_headDeadline.stop();
    ReadGate::of(m_socket)->hold();
    const quint64 request = m_request;
    m_ledger->checkToken(
        token, [guard = QPointer<ConnectionGuard>(this), request, bodyBytesHere](bool valid) {
            // A request that ended meanwhile (refused, or taken whole) released the gate.
            if (!guard || guard->m_phase != Phase::Checking || guard->m_request != request)
                return;
            ReadGate::of(guard->m_socket)->release();
            guard->m_signedIn = valid;
            guard->openBody(bodyBytesHere);
        });
}

QString ConnectionGuard::tooLarge() const
{
    return m_push ? pushTooLarge(m_bodyAllowed) : kTooLarge;
}

void ConnectionGuard::openBody(qint64 bodyBytesHere)
{
    if (m_bodyLength > m_limits.smallBodyBytes && !m_signedIn) {
        refuse(401,
            m_authorization.isEmpty()
                ? QStringLiteral("Not signed in.")
                : QStringLiteral("Your session has ended. Please sign in again."));
        return;
    }
    m_phase = Phase::Body;
    m_bodyReceived = 0;
    m_windowStart = 0;
    if (m_bodyLength != 0)
        m_rate.start();
    addBody(bodyBytesHere);
}

void ConnectionGuard::addBody(qint64 bytes)
{
    // The budget is taken as the bytes arrive, not as they are announced: a body that comes
    // slowly holds only what it has sent.
    qint64 taken = bytes;
    if (m_bodyLength >= 0) {
        const qint64 before = m_bodyReceived;
        m_bodyReceived = std::min(m_bodyLength, m_bodyReceived + bytes);
        taken = m_bodyReceived - before;
        if (m_bodyReceived >= m_bodyLength)
            m_rate.stop();
    } else {
        // Chunked: the bytes are counted as they come, chunk framing included.
        m_bodyReceived += bytes;
        if (m_bodyReceived > m_bodyAllowed) {
            refuse(413, tooLarge());
            return;
        }
        if (m_bodyReceived > m_limits.smallBodyBytes && !m_signedIn) {
            refuse(401, QStringLiteral("Not signed in."));
            return;
        }
    }
    if (!m_ledger->reserve(m_address, taken)) {
        refuseBusy();
        return;
    }
    m_reserved += taken;
    if (m_phase != Phase::Body)
        return;
    // The HTTP server keeps a request in the socket's buffer until it is whole: the buffer grows
    // with the body, a piece per turn of the event loop, so that no turn takes in megabytes at
    // once.
    const qint64 room
        = m_bodyLength < 0 ? (m_signedIn ? m_bodyAllowed : m_limits.smallBodyBytes) : m_bodyLength;
    if (room > 0) {
        const qint64 want
            = m_limits.maxHeadBytes + std::min(room, m_bodyReceived + kReadBufferBytes);
        ReadGate::of(m_socket)->setOpenBufferSize(std::max(kReadBufferBytes, want));
    }
}

void ConnectionGuard::checkRate()
{
    if (m_phase == Phase::Refused) {
        // A refused client that trickles the rest of its body is not waited for.
        if (m_drained - m_drainWindowStart
            < m_limits.minBodyBytesPerSecond * m_rate.interval() / 1000)
            m_socket->disconnectFromHost();
        m_drainWindowStart = m_drained;
        return;
    }
    // Every window of bodyGraceMs must bring its share of the body: a body that came fast and
    // then stalls is cut off as surely as one that trickles from the start.
    if (m_phase != Phase::Body)
        return;
    if (m_bodyReceived - m_windowStart < m_limits.minBodyBytesPerSecond * m_rate.interval() / 1000)
        refuse(408, QStringLiteral("The request body arrives too slowly."));
    m_windowStart = m_bodyReceived;
}

void ConnectionGuard::endRequest()
{
    if (m_phase == Phase::Refused)
        return;
    if (m_phase == Phase::Checking)
        ReadGate::of(m_socket)->release();
    m_phase = Phase::Idle;
    ++m_request;
    ReadGate::of(m_socket)->setOpenBufferSize(kReadBufferBytes);
    m_head.clear();
    m_headDeadline.stop();
    m_rate.stop();
    m_ledger->giveBack(m_address, m_reserved);
    m_reserved = 0;
}

void ConnectionGuard::refuseBusy()
{
    refuse(503, QStringLiteral("The server is busy. Please try again shortly."),
        {{"Retry-After", "5"}});
}

void ConnectionGuard::refuse(int status, const QString &text, const HttpResponder::Headers &headers)
{
    if (m_phase == Phase::Refused)
        return;
    endRequest();
    m_phase = Phase::Refused;
    m_idle.start();
    // Takes the connection away from the HTTP server's parser, drops what it held, and keeps
    // reading (and dropping) so that the client sees the answer rather than a reset.
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->readAll();
    Json body = Json::object();
    body["error"] = text.toStdString();
    // The connection is closed once the client has stopped sending rather than at once, so that
    // a client still sending its body reads the answer instead of a reset.
    ResponseQueue *queue = ResponseQueue::of(m_socket);
    queue->answer(queue->reserve(false),
        httpAnswer(
            status, "application/json", QByteArray::fromStdString(dumpJson(body)), headers, true));
    m_linger.start();
    m_drainWindowStart = m_drained;
    m_rate.start();
}

} // namespace tav::server
