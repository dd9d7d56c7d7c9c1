/*
 * Serves the password change for a signed-in account. handle() claims the path, then
 * changePassword() checks in turn the token, the body, the failure count and the current password
 * before it writes the new hash and deletes the account's other tokens. Refusals leave as
 * RequestError. The failure counts live in memory per user id, so a restart clears them.
 */
#include "server/password_api.h"

#include "base/clock.h"
#include "server/account_store.h"
#include "server/database.h"
#include "server/http_request.h"
#include "server/http_responder.h"
#include "server/json_input.h"
#include "server/server_log.h"

namespace tav::server {

namespace {

// A token holder may guess the current password only as often as a stranger may guess at login.
constexpr int kFailuresAllowed = 10;
// Counted from the first failure; later ones do not extend it.
constexpr qint64 kFailureWindowMs = 15LL * 60 * 1000;
constexpr qint64 kMaxBodyBytes = 64 * 1024;

} // namespace

PasswordApi::PasswordApi(Database &db, AccountStore &accounts, const Clock &clock, HashCost cost)
    : m_db(db)
    , m_accounts(accounts)
    , m_clock(clock)
    , m_cost(cost)
{ }

bool PasswordApi::handle(const HttpRequest &request, HttpResponder &responder)
{
    QStringList path = request.segments;
    // /auth/password and /sync/auth/password are the same route.
    if (!path.isEmpty() && path.first() == QLatin1String("sync"))
        path.removeFirst();
    if (path.size() != 2 || path[0] != QLatin1String("auth")
        || path[1] != QLatin1String("password"))
        return false;
    // Thrown only once the path has matched; for foreign paths handle() returns false instead.
    if (request.method != HttpRequest::Method::Post)
        throw RequestError(405, QStringLiteral("Method not allowed."));
    changePassword(request, responder);
    return true;
}

bool PasswordApi::blocked(const QString &userId)
{
    const auto it = m_failures.constFind(userId);
    if (it == m_failures.constEnd())
        return false;
    // An entry exactly 900000 ms old still counts; one millisecond later it is removed and the
    // user starts afresh.
    if (static_cast<qint64>(m_clock.now().millisecondsSinceEpoch()) - it->since
        > kFailureWindowMs) {
        m_failures.remove(userId);
        return false;
    }
    return it->count >= kFailuresAllowed;
}

void PasswordApi::noteFailure(const QString &userId)
{
    const qint64 now = static_cast<qint64>(m_clock.now().millisecondsSinceEpoch());
    Failures &entry = m_failures[userId];
    // A count of 0 means operator[] has just created the entry. A new or expired entry starts its
    // window now, and the increment below makes this failure its first.
    if (entry.count == 0 || now - entry.since > kFailureWindowMs)
        entry = Failures {0, now};
    ++entry.count;
}

void PasswordApi::changePassword(const HttpRequest &request, HttpResponder &responder)
{
    const QString token = request.bearerToken();
    if (token.isEmpty())
        throw RequestError(401, QStringLiteral("Not signed in."));
    const auto user = m_accounts.userForToken(token);
    if (!user)
        throw RequestError(401, QStringLiteral("Your session has ended. Please sign in again."));
    if (request.body.size() > kMaxBodyBytes)
        throw RequestError(413, QStringLiteral("The request is too large."));
    const Json body = parseJsonObject(request.body);
    const QString current = requireText(body, "current", 1024);
    const QString next = requireText(body, "new", 1024);
    // QString counts UTF-16 units, so a character outside the basic plane counts as two.
    if (next.size() < 8)
        throw RequestError(400, QStringLiteral("Use at least 8 characters for your password."));
    // Asked before the password is checked: after ten failures the eleventh try gets 429 even with
    // the right password, and costs no hash.
    if (blocked(user->id))
        throw RequestError(
            429, QStringLiteral("Too many attempts. Please try again in a few minutes."));
    if (!m_accounts.checkPassword(user->id, current)) {
        noteFailure(user->id);
        // 403, not 401: the session itself is still good.
        throw RequestError(403, QStringLiteral("Your current password is wrong."));
    }
    // A correct password forgets earlier failures, so nine mistakes and a success leave ten new
    // tries.
    m_failures.remove(user->id);

    // Hashed before the transaction opens, so that the slow hash does not keep it open.
    const QString hash = hashPassword(next, m_cost);
    Database::Transaction transaction(m_db);
    m_db.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {hash, user->id});
    // Tokens are stored as hashes, so the caller's own is hashed to spare it. Both statements are
    // committed together: the new password and the end of the other sessions belong to one step.
    m_db.exec(QStringLiteral("DELETE FROM tokens WHERE user_id = ? AND token_hash <> ?"),
        {user->id, sha256Hex(token.toUtf8())});
    transaction.commit();
    serverInfo(QStringLiteral("Passwort geändert: ") + user->id);
    responder.json(200, Json {{"ok", true}});
}

} // namespace tav::server
