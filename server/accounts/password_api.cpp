/*
 * Changes an account's password for a signed-in user who proves the current one. The request
 * passes through three stages: a storage job resolves the token and fetches the stored hash, a
 * password worker checks the old password and hashes the new one, and a second storage job saves
 * the result and ends the other sessions. Between the stages, a failure count per account decides
 * whether guessing may continue. Errors found before the first job are thrown to the caller of
 * handle, later ones are answered through the shared responder.
 */
#include "server/accounts/password_api.h"

#include "base/clock.h"

#include "server/accounts/account_store.h"
#include "server/accounts/password_workers.h"
#include "server/accounts/token_memory.h"
#include "server/http/http_request.h"
#include "server/http/http_responder.h"
#include "server/http/json_input.h"
#include "server/http/request_error.h"
#include "server/server_log.h"
#include "server/storage/database.h"
#include "server/storage/storage_reply.h"
#include "server/storage/storage_workers.h"

#include <memory>

namespace tav::server {

namespace {

// A token holder may guess the current password only as often as a stranger may guess at login.
constexpr int kFailuresAllowed = 10;
// 15 minutes, or 900,000 ms.
constexpr qint64 kFailureWindowMs = 15LL * 60 * 1000;
constexpr qint64 kMaxBodyBytes = qint64 {64} * 1024;
const QString kSessionEnded = QStringLiteral("Your session has ended. Please sign in again.");

} // namespace

PasswordApi::PasswordApi(
    StorageWorkers &storage, PasswordWorkers &workers, TokenMemory &tokens, const Clock &clock)
    : m_storage(storage)
    , m_workers(workers)
    , m_tokens(tokens)
    , m_clock(clock)
{ }

// Returns false for a path that is not its own, so that the caller can try elsewhere. A leading
// "sync" segment is optional: auth/password and sync/auth/password both match. The method is
// checked only after the path, so other paths never get a 405 from here.
bool PasswordApi::handle(const HttpRequest &request, HttpResponder &responder)
{
    QStringList path = request.segments;
    if (!path.isEmpty() && path.first() == QLatin1String("sync"))
        path.removeFirst();
    if (path.size() != 2 || path[0] != QLatin1String("auth")
        || path[1] != QLatin1String("password"))
        return false;
    if (request.method != HttpRequest::Method::Post)
        throw RequestError(405, QStringLiteral("Method not allowed."));
    changePassword(request, responder);
    return true;
}

// An account without a record is not blocked. The window counts from the first failure, and a
// record older than that is dropped here, which lets the user try again.
bool PasswordApi::blocked(const QString &userId)
{
    const auto it = m_failures.constFind(userId);
    if (it == m_failures.constEnd())
        return false;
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
    // A fresh record has count 0 and takes the same path as an expired one: the window restarts
    // now, and the increment below makes the count 1.
    if (entry.count == 0 || now - entry.since > kFailureWindowMs)
        entry = Failures {0, now};
    ++entry.count;
}

void PasswordApi::changePassword(const HttpRequest &request, HttpResponder &responder)
{
    const QString token = request.bearerToken();
    if (token.isEmpty())
        throw RequestError(401, QStringLiteral("Not signed in."));
    if (request.body.size() > kMaxBodyBytes)
        throw RequestError(413, QStringLiteral("The request is too large."));
    const Json body = parseJsonObject(request.body);
    const QString current = requireText(body, "current", 1024);
    const QString next = requireText(body, "new", 1024);
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (next.size() < 8)
        throw RequestError(400, QStringLiteral("Use at least 8 characters for your password."));
    struct Account
    {
        QString userId;
        QString hash;
        HashCost cost = HashCost::Normal;
    };
    // Both the check and the new hash run on the password workers, the queries on the storage
    // workers, never on the event loop.
    struct Outcome
    {
        bool right = false;
        QString hash;
    };
    // Carries the result from the password worker to the later stages. They run one after another,
    // so the fields are written before they are read and need no lock.
    auto outcome = std::make_shared<Outcome>();
    const SharedResponder pending = share(responder);
    // The lane depends on whether the token memory knows the token. That affects only how the job
    // is queued; the job itself still looks the token up in the store.
    const bool started = runStorage<Account>(
        m_storage, QString(),
        [token](Storage &storage) {
            const auto user = storage.accounts.userForToken(token);
            if (!user)
                throw RequestError(401, kSessionEnded);
            return Account {
                user->id, storage.accounts.passwordHash(user->id), storage.accounts.hashCost()};
        },
        [this, pending, outcome, current, next, token](Account &account) {
            // Checked before any hashing, so a blocked account costs no password work. m_failures
            // has no lock and is touched only in these follow-up steps, not in the jobs given to
            // the workers.
            if (blocked(account.userId)) {
                pending->error(
                    429, QStringLiteral("Too many attempts. Please try again in a few minutes."));
                return;
            }
            offloadPasswordWork(
                m_workers, pending,
                [outcome, current, next, stored = account.hash, cost = account.cost] {
                    // An account without a stored hash counts as a wrong password. The new hash is
                    // made only after a match, so a wrong guess costs one hash computation and a
                    // right one two.
                    outcome->right = !stored.isEmpty() && verifyPassword(current, stored);
                    if (outcome->right)
                        outcome->hash = hashPassword(next, cost);
                },
                [this, pending, outcome, token, userId = account.userId](HttpResponder &) {
                    if (!outcome->right) {
                        // The tenth wrong password within the window is still answered with 403
                        // and brings the count to 10; the next request then gets 429.
                        noteFailure(userId);
                        // 403, not 401: the session itself is still good.
                        throw RequestError(403, QStringLiteral("Your current password is wrong."));
                    }
                    m_failures.remove(userId);
                    answerFromStorage(
                        m_storage, pending, QString(), [outcome, token, userId](Storage &storage) {
                            // The session may have ended while the hash ran.
                            const auto stillUser = storage.accounts.userForToken(token);
                            if (!stillUser || stillUser->id != userId)
                                throw RequestError(401, kSessionEnded);
                            // The new hash and the removal of the other tokens belong in one
                            // transaction, so that a changed password does not leave old sessions
                            // signed in.
                            Database::Transaction transaction(storage.db);
                            storage.db.exec(
                                QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"),
                                {outcome->hash, userId});
                            // The token of this request is spared, so the user stays signed in
                            // here while other devices must sign in again. Tokens are stored as
                            // SHA-256, hence the comparison with the digest.
                            storage.db.exec(QStringLiteral("DELETE FROM tokens WHERE user_id = ?"
                                                           " AND token_hash <> ?"),
                                {userId, sha256Hex(token.toUtf8())});
                            transaction.commit();
                            serverInfo(QStringLiteral("Passwort geändert: ") + userId);
                            Answer answer = Answer::json(200, Json {{"ok", true}});
                            answer.userId = userId;
                            return answer;
                        });
                },
                false, account.userId);
        },
        [pending](std::exception_ptr error) {
            // Turns an exception from the storage job, such as the 401 for an unknown token, into
            // the response.
            const Answer answer = answerForError(error);
            pending->bytes(answer.status, answer.mimeType, answer.body, answer.headers);
        },
        m_tokens.knows(token) ? StorageWorkers::Lane::SignedIn : StorageWorkers::Lane::Anonymous);
    // When the job was not accepted, none of the steps above will answer, so the request is
    // answered here.
    if (!started)
        pending->error(503, QStringLiteral("The server is busy. Please try again shortly."),
            {{"Retry-After", "2"}});
}

} // namespace tav::server
