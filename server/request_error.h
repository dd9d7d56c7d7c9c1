#pragma once

#include <QString>

#include <stdexcept>

namespace tav::server {

// A request the server refuses, with the status and the text of its {"error": ...} answer.
class RequestError : public std::runtime_error
{
public:
    RequestError(int status, const QString &text)
        : std::runtime_error(text.toStdString())
        , m_status(status)
        , m_text(text)
    { }
    int status() const { return m_status; }
    const QString &text() const { return m_text; }

private:
    int m_status;
    QString m_text;
};

} // namespace tav::server
