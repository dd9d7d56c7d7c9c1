/*
 * Writes the one answer a request gets: json(), error() and html() build a body and hand it to
 * bytes(), which sends the status line, headers and body. They share the m_answered flag, so the
 * first answer wins and later ones are dropped.
 */
#include "server/http_responder.h"

#include <QHttpServerResponder>
#include <QTcpSocket>

namespace tav::server {

HttpResponder::HttpResponder(QHttpServerResponder &&responder, QTcpSocket *socket)
    : m_responder(std::make_unique<QHttpServerResponder>(std::move(responder)))
    , m_socket(socket)
{ }

HttpResponder::HttpResponder(HttpResponder &&other) noexcept
    : m_responder(std::move(other.m_responder))
    , m_socket(other.m_socket)
    , m_answered(other.m_answered)
{
    // The moved-from object counts as answered, so its destructor does not send a 500 beside the
    // new owner's answer.
    other.m_answered = true;
    other.m_socket = nullptr;
}

HttpResponder::~HttpResponder()
{
    // Building or sending the 500 may throw, and an exception that left a destructor would end the
    // program.
    try {
        if (isOpen())
            error(500, QStringLiteral("Internal server error."));
    } catch (...) { }
}

bool HttpResponder::isOpen() const
{
    return !m_answered && m_responder && m_socket
        && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpResponder::bytes(
    int status, const QByteArray &mimeType, const QByteArray &body, const Headers &extraHeaders)
{
    if (!isOpen()) {
        // An answer tried on a closed connection is used up too, so the destructor does not try
        // again.
        m_answered = true;
        return;
    }
    m_answered = true;
    m_responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    m_responder->writeHeader("Content-Type", mimeType);
    m_responder->writeHeader("Content-Length", QByteArray::number(body.size()));
    m_responder->writeHeader("Cache-Control", "no-store");
    m_responder->writeHeader("X-Content-Type-Options", "nosniff");
    for (const auto &[name, value] : extraHeaders)
        m_responder->writeHeader(name, value);
    m_responder->writeBody(body);
}

void HttpResponder::json(int status, const Json &body)
{
    bytes(status, "application/json", QByteArray::fromStdString(dumpJson(body)));
}

void HttpResponder::error(int status, const QString &text)
{
    Json body = Json::object();
    body["error"] = text.toStdString();
    json(status, body);
}

void HttpResponder::html(int status, const QString &page)
{
    bytes(status, "text/html; charset=utf-8", page.toUtf8(),
        {{"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"}});
}

} // namespace tav::server
