#pragma once

#include "server/crypto.h"
#include "server/route_handler.h"

#include <QHash>
#include <QString>

namespace tav {
class Clock;
}

namespace tav::server {

class AccountStore;
class Database;
class PasswordWorkers;

// POST /auth/password {current, new} with the bearer token: changes the account's password
// after checking the current one, and ends every other session of the account, so that a
// device that still holds an old token has to sign in with the new password.
class PasswordApi : public RouteHandler
{
public:
    PasswordApi(Database &db, AccountStore &accounts, PasswordWorkers &workers, const Clock &clock,
        HashCost cost);

    bool handle(const HttpRequest &request, HttpResponder &responder) override;

private:
    void changePassword(const HttpRequest &request, HttpResponder &responder);
    bool blocked(const QString &userId);
    void noteFailure(const QString &userId);

    Database &m_db;
    AccountStore &m_accounts;
    PasswordWorkers &m_workers;
    const Clock &m_clock;
    HashCost m_cost;

    struct Failures
    {
        int count = 0;
        qint64 since = 0;
    };
    QHash<QString, Failures> m_failures;
};

} // namespace tav::server
