#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <memory>

#include <utility>
#include <vector>

namespace tav::server {

class ResponseQueue;

// The answer channel of one request. It may be kept (moved) and used later, as the long poll,
// the password check and the mail delivery do; it writes nothing once the connection is gone,
// and answers leave in the order the connection's requests came. One that is dropped without an
// answer answers 500, so that no request is left hanging.
class HttpResponder
{
public:
    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

    // Takes the next place in the connection's line of answers. headOnly: the request was a
    // HEAD, answered like its GET without the body.
    HttpResponder(QTcpSocket *socket, bool closeAfter, bool headOnly = false);
    HttpResponder(HttpResponder &&other) noexcept;
    HttpResponder &operator=(HttpResponder &&other) = delete;
    HttpResponder(const HttpResponder &) = delete;
    ~HttpResponder();

    // True while the connection is open and nothing has been answered yet.
    bool isOpen() const;
    QTcpSocket *socket() const { return m_socket; }

    void json(int status, const Json &body, const Headers &extraHeaders = {});
    // {"error": text}
    void error(int status, const QString &text, const Headers &extraHeaders = {});
    void bytes(int status, const QByteArray &mimeType, const QByteArray &body,
        const Headers &extraHeaders = {});
    void html(int status, const QString &page);
    // 200 with a body of `length` bytes streamed from the device as the client reads it (for
    // HEAD: the head alone).
    void stream(const QByteArray &mimeType, std::shared_ptr<QIODevice> body, qint64 length,
        const Headers &extraHeaders = {});

private:
    QPointer<QTcpSocket> m_socket;
    QPointer<ResponseQueue> m_queue;
    quint64 m_slot = 0;
    bool m_closeAfter = false;
    bool m_headOnly = false;
    bool m_answered = false;
};

// A complete answer as it goes on the wire; withBody false: the head alone, with the body's
// Content-Length (the answer to HEAD).
QByteArray httpAnswer(int status, const QByteArray &mimeType, const QByteArray &body,
    const HttpResponder::Headers &extraHeaders, bool close, bool withBody = true);
// The status line and headers of an answer whose body has `length` bytes.
QByteArray httpHead(int status, const QByteArray &mimeType, qint64 length,
    const HttpResponder::Headers &extraHeaders, bool close);

} // namespace tav::server
