#pragma once

#include "server/http/route_handler.h"

#include <QHash>
#include <QString>

namespace tav {
class Clock;
}

namespace tav::server {

class PasswordWorkers;
class StorageWorkers;
class TokenMemory;

// POST /auth/password {current, new} with the bearer token: changes the account's password
// after checking the current one, and ends every other session of the account, so that a
// device that still holds an old token has to sign in with the new password.
class PasswordApi : public RouteHandler
{
public:
    PasswordApi(
        StorageWorkers &storage, PasswordWorkers &workers, TokenMemory &tokens, const Clock &clock);

    bool handle(const HttpRequest &request, HttpResponder &responder) override;

private:
    void changePassword(const HttpRequest &request, HttpResponder &responder);
    bool blocked(const QString &userId);
    void noteFailure(const QString &userId);

    StorageWorkers &m_storage;
    PasswordWorkers &m_workers;
    TokenMemory &m_tokens;
    const Clock &m_clock;

    struct Failures
    {
        int count = 0;
        qint64 since = 0;
    };
    QHash<QString, Failures> m_failures;
};

} // namespace tav::server
