#pragma once

#include <QString>

#include <stdexcept>

namespace tav::sync {

// The failure of a request to the sync server: the text to show, and whether the server refused
// the token (status 401 only).
class SyncError : public std::runtime_error
{
public:
    SyncError(const QString &message, bool unauthorized);

    // The fixed failure of every transport problem (no connection, name lookup, TLS, time-out).
    static SyncError unreachable();

    const QString &message() const { return m_message; }
    bool unauthorized() const { return m_unauthorized; }

private:
    QString m_message;
    bool m_unauthorized;
};

} // namespace tav::sync
