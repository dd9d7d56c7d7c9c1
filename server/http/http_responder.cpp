/*
 * Builds HTTP answers as bytes and lets each request send one. json(), error() and html() all end
 * in bytes(), which, like stream(), passes the head and body to the connection's ResponseQueue
 * under the slot taken in the constructor. The first answer sets m_answered; later ones, and those
 * for a closed connection, are dropped. A responder destroyed while still open answers 500 by
 * itself.
 */
#include "server/http/http_responder.h"

#include "server/http/response_queue.h"

namespace tav::server {

QByteArray httpHead(int status, const QByteArray &mimeType, qint64 length,
    const HttpResponder::Headers &extraHeaders, bool close)
{
    QByteArray out = statusLine(status);
    out += "Content-Type: " + mimeType + "\r\nContent-Length: " + QByteArray::number(length)
        + "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    for (const auto &[name, value] : extraHeaders)
        out += name + ": " + value + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

QByteArray httpAnswer(int status, const QByteArray &mimeType, const QByteArray &body,
    const HttpResponder::Headers &extraHeaders, bool close, bool withBody)
{
    QByteArray out = httpHead(status, mimeType, body.size(), extraHeaders, close);
    if (withBody)
        out += body;
    return out;
}

// m_slot is taken from m_queue, so the queue must stay declared before it. The slot fixes the
// answer's place, so responders have to be created in the order of the requests.
HttpResponder::HttpResponder(QTcpSocket *socket, bool closeAfter, bool headOnly)
    : m_socket(socket)
    , m_queue(ResponseQueue::of(socket))
    , m_slot(m_queue->reserve(closeAfter))
    , m_closeAfter(closeAfter)
    , m_headOnly(headOnly)
{ }

HttpResponder::HttpResponder(HttpResponder &&other) noexcept
    : m_socket(other.m_socket)
    , m_queue(other.m_queue)
    , m_slot(other.m_slot)
    , m_closeAfter(other.m_closeAfter)
    , m_headOnly(other.m_headOnly)
    , m_answered(other.m_answered)
{
    // The source counts as answered from here on; otherwise its destructor would send a 500 into
    // the slot that now belongs to this object.
    other.m_answered = true;
    other.m_socket = nullptr;
    other.m_queue = nullptr;
}

HttpResponder::~HttpResponder()
{
    // An exception leaving a destructor would end the program, so a failure while building the 500
    // is swallowed.
    try {
        if (isOpen())
            error(500, QStringLiteral("Internal server error."));
    } catch (...) { }
}

bool HttpResponder::isOpen() const
{
    return !m_answered && m_queue && m_socket
        && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpResponder::bytes(
    int status, const QByteArray &mimeType, const QByteArray &body, const Headers &extraHeaders)
{
    // Read before m_answered is set, because isOpen() is false from then on.
    const bool open = isOpen();
    m_answered = true;
    if (!open)
        return;
    // A large body is not copied behind its head: the socket takes the block itself, so a reply
    // shared by many requests stays one block in memory.
    constexpr qsizetype kSharedBodyBytes = 256 * 1024;
    if (!m_headOnly && body.size() > kSharedBodyBytes) {
        m_queue->answerShared(
            m_slot, httpHead(status, mimeType, body.size(), extraHeaders, m_closeAfter), body);
        return;
    }
    m_queue->answer(
        m_slot, httpAnswer(status, mimeType, body, extraHeaders, m_closeAfter, !m_headOnly));
}

void HttpResponder::stream(const QByteArray &mimeType, std::shared_ptr<QIODevice> body,
    qint64 length, const Headers &extraHeaders)
{
    const bool open = isOpen();
    m_answered = true;
    if (!open)
        return;
    const QByteArray head = httpHead(200, mimeType, length, extraHeaders, m_closeAfter);
    // For HEAD the head still carries the full length, but the device is not passed on.
    if (m_headOnly)
        m_queue->answer(m_slot, head);
    else
        m_queue->answerStream(m_slot, head, std::move(body), length);
}

void HttpResponder::json(int status, const Json &body, const Headers &extraHeaders)
{
    bytes(status, "application/json", QByteArray::fromStdString(dumpJson(body)), extraHeaders);
}

void HttpResponder::error(int status, const QString &text, const Headers &extraHeaders)
{
    Json body = Json::object();
    body["error"] = text.toStdString();
    json(status, body, extraHeaders);
}

void HttpResponder::html(int status, const QString &page)
{
    bytes(status, "text/html; charset=utf-8", page.toUtf8(),
        {{"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"}});
}

} // namespace tav::server
