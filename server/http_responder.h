#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <memory>
#include <utility>
#include <vector>

class QHttpServerResponder;

namespace tav::server {

// The answer channel of one request. It may be kept (moved) and used later, as the long poll
// and the mail delivery do; it writes nothing once the connection is gone. One that is dropped
// without an answer answers 500, so that no request is left hanging.
class HttpResponder
{
public:
    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

    HttpResponder(QHttpServerResponder &&responder, QTcpSocket *socket);
    HttpResponder(HttpResponder &&other) noexcept;
    HttpResponder &operator=(HttpResponder &&other) = delete;
    HttpResponder(const HttpResponder &) = delete;
    ~HttpResponder();

    // True while the connection is open and nothing has been answered yet.
    bool isOpen() const;
    QTcpSocket *socket() const { return m_socket; }

    void json(int status, const Json &body);
    // {"error": text}
    void error(int status, const QString &text);
    void bytes(int status, const QByteArray &mimeType, const QByteArray &body,
        const Headers &extraHeaders = {});
    void html(int status, const QString &page);

private:
    std::unique_ptr<QHttpServerResponder> m_responder;
    QPointer<QTcpSocket> m_socket;
    bool m_answered = false;
};

} // namespace tav::server
