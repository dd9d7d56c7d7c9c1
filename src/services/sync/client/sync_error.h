#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace tav::sync {

// The failure of a request to the sync server: the text to show, and whether the server refused
// the token (status 401 only).
class SyncError : public std::runtime_error
{
public:
    // status: the HTTP status of the refusal, 0 for a failure without one.
    SyncError(const QString &message, bool unauthorized, int status = 0);

    // The fixed failure of every transport problem (no connection, name lookup, TLS, time-out).
    static SyncError unreachable();

    const QString &message() const { return m_message; }
    bool unauthorized() const { return m_unauthorized; }
    int status() const { return m_status; }

private:
    QString m_message;
    bool m_unauthorized;
    int m_status;
};

// The text to show or log for a failure: a sync error's own message, another exception's what(),
// "unknown failure" for anything else.
QString failureText(const std::exception_ptr &failure);

} // namespace tav::sync
