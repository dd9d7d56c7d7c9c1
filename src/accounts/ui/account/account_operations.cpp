/*
 * Runs the account operations as chains of a health check, server requests and local writes,
 * reporting none or a text to show through done. The signed-in account is taken from the auth
 * state at the start and carried through the callbacks, so a later change of state does not switch
 * the account halfway. Where the server takes part in a password change or a deletion, it has to
 * agree before the local record is touched. Replies arrive later, so the callbacks test a QPointer
 * before using this; when the object is gone, the chain ends without calling done.
 */
#include "accounts/ui/account/account_operations.h"

#include "accounts/account_store.h"
#include "accounts/auth_controller.h"
#include "accounts/auth_error.h"
#include "accounts/password_record.h"
#include "base/log.h"
#include "services/sync/client/sync_error.h"
#include "services/sync/sync_controller.h"

#include <QPointer>

namespace tav::accounts::ui {

namespace {

const QString kNotSignedIn = QStringLiteral("Not signed in.");
const QString kDeleteOffline
    = QStringLiteral("No connection. Deleting an account needs the internet.");
const QString kChangeOffline
    = QStringLiteral("No connection. Your password is kept on the server, so changing it needs "
                     "the internet.");
const QString kChangeNotConnected
    = QStringLiteral("This profile is not connected to the server. Sign in again from the "
                     "settings, then change your password.");

// Rethrows the stored exception to learn its type: a SyncError brings its own message, and
// whatever else it is goes through failureText. The error must not be null, so callers ask for it
// after a result that was not ok.
QString serverText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const sync::SyncError &e) {
        return e.message();
    } catch (...) {
        return failureText(std::current_exception());
    }
}

// Returns a copy of the first raw record with this id. Entries that are not objects are skipped,
// and a missing id reads as an empty text. The raw record is needed because deleteAccount reads
// its "salt" and "hash" fields.
std::optional<Json> recordOf(const AccountStore &store, const QString &accountId)
{
    for (const Json &record : store.loadAccountRecords()) {
        if (record.is_object() && record.value("id", std::string()) == accountId.toStdString())
            return record;
    }
    return std::nullopt;
}

// A missing field and one of another kind both give an empty text, so the caller needs no separate
// check.
QString textField(const Json &record, const char *key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

} // namespace

AccountOperations::AccountOperations(
    AuthController &auth, AccountStore &accounts, sync::SyncController &sync, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_accounts(accounts)
    , m_sync(sync)
{ }

// Works without the server and calls done before it returns. An AuthError carries a text meant for
// the user; other exceptions are turned into one by failureText.
void AccountOperations::changeLocally(
    const QString &accountId, const QString &current, const QString &next, const TextDone &done)
{
    try {
        m_accounts.updateLocalPassword(current, next, accountId);
        logInfo(QStringLiteral("Passwort geändert"));
        done(std::nullopt);
    } catch (const AuthError &e) {
        done(e.message());
    } catch (...) {
        done(failureText(std::current_exception()));
    }
}

void AccountOperations::changePassword(const QString &current, const QString &next, TextDone done)
{
    const auto account = m_auth.state().value().account;
    if (!account) {
        done(kNotSignedIn);
        return;
    }
    // The stored record wins over the published state: if the state says false but the file says
    // true for this id, the change goes through the server. Without a matching record the state's
    // value stands.
    bool viaServer = account->serverVerified;
    try {
        for (const Account &stored : m_accounts.loadAccounts()) {
            if (stored.id == account->id)
                viaServer = stored.serverVerified;
        }
    } catch (...) {
        // The local step below reports an unreadable file.
    }
    if (!viaServer) {
        changeLocally(account->id, current, next, done);
        return;
    }
    // Applies to the server path alone. The size counts UTF-16 units: 7 plain letters are refused,
    // 8 pass, and a character outside the basic plane counts as two.
    if (next.size() < 8) {
        done(QStringLiteral("Use at least 8 characters for your password."));
        return;
    }
    // The callbacks below hold copies of this client, so it remains usable after this function has
    // returned.
    const sync::SyncHttpClient client = m_sync.createServerClient();
    QPointer<AccountOperations> self(this);
    client.checkServerHealth([=, this](bool healthy) {
        if (!self)
            return;
        if (!healthy) {
            done(kChangeOffline);
            return;
        }
        // The server is reachable, but there is no token to prove who is asking, so the user is
        // sent to sign in again and nothing is changed.
        if (!client.token()) {
            done(kChangeNotConnected);
            return;
        }
        client.postJson(QStringLiteral("/auth/password"),
            Json {{"current", current.toStdString()}, {"new", next.toStdString()}},
            [=, this](sync::JsonResult result) {
                if (!self)
                    return;
                // A refusal ends here with the local record untouched, so the old password still
                // works on both sides.
                if (!result.ok()) {
                    done(serverText(result.error()));
                    return;
                }
                try {
                    m_accounts.updateLocalPassword(current, next, account->id);
                } catch (const AuthError &) {
                    // The server has accepted the current password, so a local record that
                    // disagrees is stale: it takes the new password, the session stays as it is.
                    const bool hadSession = m_accounts.readSessionAccount().has_value();
                    // Read before the upsert, so that writeSession puts back the earlier
                    // verification time whatever the upsert did to the session.
                    const auto verifiedAt = m_accounts.readSessionVerifiedAt();
                    m_accounts.upsertAccountFromServer(
                        account->email, account->name, next, hadSession);
                    // Without a session before, none is written now.
                    if (hadSession)
                        m_accounts.writeSession(account->id, verifiedAt);
                } catch (...) {
                    done(failureText(std::current_exception()));
                    return;
                }
                logInfo(QStringLiteral("Passwort geändert"));
                done(std::nullopt);
            });
    });
}

void AccountOperations::deleteAccount(const QString &password, TextDone done)
{
    const auto account = m_auth.state().value().account;
    if (!account) {
        done(kNotSignedIn);
        return;
    }
    // Copied because the id is still needed in the sign-out callback, when the state no longer
    // holds this account.
    const QString accountId = account->id;
    const sync::SyncHttpClient client = m_sync.createServerClient();
    QPointer<AccountOperations> self(this);
    client.checkServerHealth([=, this](bool healthy) {
        if (!self)
            return;
        // Applies to a profile without a token too, although no deletion request would follow for
        // it.
        if (!healthy) {
            done(kDeleteOffline);
            return;
        }
        // The password is checked here before anything is sent, so a typo never deletes the
        // server account while the local one stays.
        try {
            const auto record = recordOf(m_accounts, accountId);
            if (!record) {
                done(QStringLiteral("Account not found."));
                return;
            }
            // The typed password is hashed with the record's own salt and the hashes are compared,
            // as the record holds no plain password to compare with.
            if (!constantTimeEquals(m_accounts.hashPassword(password, textField(*record, "salt")),
                    textField(*record, "hash"))) {
                done(QStringLiteral("Wrong password."));
                return;
            }
        } catch (const std::exception &e) {
            logError(QStringLiteral("Konto löschen fehlgeschlagen"), e);
            done(QStringLiteral("Could not delete the account."));
            return;
        }
        // Without a token no server deletion can be requested, so the local part follows directly.
        if (!client.token()) {
            finishDeletion(accountId, password, done);
            return;
        }
        client.deleteJson(QStringLiteral("/auth/me"), Json {{"password", password.toStdString()}},
            [=, this](sync::JsonResult result) {
                if (!self)
                    return;
                // When the server refuses, the local record and the session stay and the user can
                // try again.
                if (!result.ok()) {
                    done(serverText(result.error()));
                    return;
                }
                finishDeletion(accountId, password, done);
            });
    });
}

// Last part of a deletion, reached after the password check and, with a token, after the server
// has deleted its account. The record goes first: if its removal fails, the user is still signed
// in and the profile directory is where it was.
void AccountOperations::finishDeletion(
    const QString &accountId, const QString &password, const TextDone &done)
{
    try {
        m_accounts.removeLocalAccount(password, accountId);
    } catch (const AuthError &e) {
        done(e.message());
        return;
    } catch (const std::exception &e) {
        logError(QStringLiteral("Konto löschen fehlgeschlagen"), e);
        done(QStringLiteral("Could not delete the account."));
        return;
    }
    // The whole sign-out: sync off, the state signed out, the storage closed, the local API
    // stopped. The profile directory is set aside once nothing has it open.
    QPointer<AccountOperations> self(this);
    m_auth.signOut([=, this] {
        if (!self)
            return;
        try {
            const QString newPath = m_accounts.setProfileAside(accountId);
            logWarn(QStringLiteral("Konto gelöscht, Daten liegen unter: ") + newPath);
        } catch (const std::exception &e) {
            // The account is gone already; its data simply stays where it was.
            logError(QStringLiteral("Konto löschen fehlgeschlagen"), e);
        }
        // Also reached when setting the directory aside failed: the record is removed and the user
        // signed out by then, so the deletion counts as done.
        done(std::nullopt);
    });
}

void AccountOperations::connectProfileToServer(const QString &password, TextDone done)
{
    const auto account = m_auth.state().value().account;
    if (!account) {
        done(kNotSignedIn);
        return;
    }
    if (account->email.isEmpty()) {
        done(QStringLiteral("This profile has no email address, so it cannot be connected."));
        return;
    }
    // Captured by value in the callbacks despite being a reference here, so they own a copy that
    // outlives this function.
    const Account &who = *account;
    // Login and registration name the account by e-mail and password in the request body, so no
    // stored token is needed.
    const sync::SyncHttpClient client = m_sync.createAnonymousClient();
    QPointer<AccountOperations> self(this);
    // Hands the reply's token to sync and keeps the session verified.
    auto connect = [=, this](const Json &reply) {
        // A reply without "user" gives an empty object, and text() then yields empty strings for
        // e-mail and name.
        const Json user = reply.value("user", Json::object());
        auto text = [&](const char *key) {
            const auto it = user.find(key);
            return it != user.end() && it->is_string()
                ? QString::fromStdString(it->get<std::string>())
                : QString();
        };
        m_sync.signInSync(
            text("email"), text("name"), QString::fromStdString(reply.value("token", "")));
    };
    client.checkServerHealth([=, this](bool healthy) {
        if (!self)
            return;
        if (!healthy) {
            done(QStringLiteral("No server reachable."));
            return;
        }
        client.postJson(QStringLiteral("/auth/login"),
            Json {{"email", who.email.toStdString()}, {"password", password.toStdString()}},
            [=, this](sync::JsonResult login) {
                if (!self)
                    return;
                try {
                    if (login.ok()) {
                        // Comes before the local writes, so an exception here leaves the record
                        // and the session mark as they were.
                        connect(login.get());
                        // The local record takes the password the server accepted.
                        m_accounts.upsertAccountFromServer(who.email, who.name, password, true);
                        m_accounts.markSessionVerified(who.id);
                        done(std::nullopt);
                        return;
                    }
                } catch (...) {
                    done(failureText(std::current_exception()));
                    return;
                }
                // Reached after every failed login, whatever the reason. The text is kept because
                // registration may fail too: with an e-mail already registered under another
                // password, the user should read why the login failed, so the registration's own
                // text goes to the log.
                const QString refused = serverText(login.error());
                logInfo(QStringLiteral("Server-Anmeldung abgelehnt: ") + refused);
                client.postJson(QStringLiteral("/auth/register"),
                    Json {{"email", who.email.toStdString()}, {"name", who.name.toStdString()},
                        {"password", password.toStdString()}, {"termsVersion", ""}},
                    [=, this](sync::JsonResult registered) {
                        if (!self)
                            return;
                        if (!registered.ok()) {
                            logInfo(QStringLiteral("Server-Anmeldung abgelehnt: ")
                                + serverText(registered.error()));
                            done(refused);
                            return;
                        }
                        // Same order as after a login: sync gets the token first, then the marks
                        // are set, and an exception on the way is shown as text.
                        try {
                            connect(registered.get());
                            m_accounts.markServerVerified(who.id);
                            m_accounts.markSessionVerified(who.id);
                        } catch (...) {
                            done(failureText(std::current_exception()));
                            return;
                        }
                        done(std::nullopt);
                    });
            });
    });
}

} // namespace tav::accounts::ui
