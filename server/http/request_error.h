#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <utility>
#include <vector>

namespace tav::server {

// A request the server refuses, with the status and the text of its {"error": ...} answer.
class RequestError : public std::runtime_error
{
public:
    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

    RequestError(int status, const QString &text, Headers headers = {})
        : std::runtime_error(text.toStdString())
        , m_status(status)
        , m_text(text)
        , m_headers(std::move(headers))
    { }
    int status() const { return m_status; }
    const QString &text() const { return m_text; }
    // Headers of the answer besides the usual ones (Retry-After).
    const Headers &headers() const { return m_headers; }

private:
    int m_status;
    QString m_text;
    Headers m_headers;
};

// The text of a push refused for its size, with what a push may hold.
inline QString pushTooLarge(qint64 maxBytes)
{
    constexpr qint64 kMiB = qint64(1024) * 1024;
    const QString most = maxBytes % kMiB == 0 ? QStringLiteral("%1 MiB").arg(maxBytes / kMiB)
                                              : QStringLiteral("%1 bytes").arg(maxBytes);
    return QStringLiteral("The push is larger than %1. Send the changes in smaller pushes.")
        .arg(most);
}

} // namespace tav::server
