/*
 * Drives start-up, sign-in, sign-up, e-mail confirmation, sign-out and profile reset, and
 * publishes the outcome as one AuthState. Server steps are asynchronous: a health check comes
 * first, then a request, and the reply continues in a guarded callback that ends by calling done.
 * An account becomes signedIn after openAccount has opened its profile, and a sync token is handed
 * over after that, because opening reloads the sync settings. Sign-in and sign-up share one
 * running flag that the wrapped done clears. A token won before the e-mail is confirmed waits in
 * m_pendingServerToken.
 */
#include "accounts/auth_controller.h"

#include "accounts/auth_error.h"
#include "base/clock.h"
#include "base/log.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "services/sync/client/service_endpoints.h"
#include "services/sync/client/sync_error.h"
#include "services/sync/sync_controller.h"

#include <QPointer>
#include <QTimer>

namespace tav::accounts {

namespace {

const QString kNoConnectionSignIn = QStringLiteral("No connection. Signing in needs the internet.");
const QString kUnexpected = QStringLiteral("Unerwarteter Fehler: ");
const QString kNoServerEmail = QStringLiteral(
    "The server did not name the account's email address. Please try again later.");
const QString kNoServerToken
    = QStringLiteral("The server did not open a session. Please try again later.");

// Server replies can have any shape, so a value that is no object gives empty text here, just like
// a missing field.
QString textOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// The parts of a sign-in or registration reply: token and user {name, email}.
struct ServerAccount
{
    QString token;
    QString name;
    QString email;
};

// Does not fail on an incomplete reply: what is missing stays empty, and the callers must check
// e-mail and token before using them.
ServerAccount readServerAccount(const Json &reply)
{
    ServerAccount account;
    account.token = textOf(reply, "token");
    // For a reply that is no object, end() stands in for the search result, so the test below
    // skips the user part.
    const auto user = reply.is_object() ? reply.find("user") : reply.end();
    if (user != reply.end()) {
        account.name = textOf(*user, "name");
        account.email = textOf(*user, "email");
    }
    return account;
}

} // namespace

// Rethrows the stored exception to learn its type. An AuthError already carries text for the user;
// other types go to the sync module's wording. The pointer must hold an exception, since
// rethrowing a null one is undefined.
QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthError &e) {
        return e.message();
    } catch (...) {
        return sync::failureText(std::current_exception());
    }
}

// Wraps a callback for asynchronous use: QPointer turns null when the controller is destroyed. A
// dropped callback does not call the done inside it either, so nobody may count on done after the
// controller is gone.
template <typename F> auto AuthController::guarded(F f)
{
    // A reply that arrives after the controller is gone is dropped.
    return [self = QPointer<AuthController>(this), f = std::move(f)](auto &&...args) {
        if (self)
            f(std::forward<decltype(args)>(args)...);
    };
}

AuthController::AuthController(Services services, bool checkAtStart, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_vendor(m_services.vendor ? *m_services.vendor : VendorApiClient(sync::vendorApiBaseUrl()))
{
    // Runs from the event loop, after the constructor has returned, so the creator can attach to
    // the state before the check changes it. Passing this as context cancels the call if the
    // controller is destroyed first.
    if (checkAtStart)
        QTimer::singleShot(0, this, [this] { checkSession([] {}); });
}

AuthController::~AuthController() = default;

// Replaces the complete state. The account is compared before the new state is set, and
// m_currentAccount follows afterwards, so its observers already find the matching state. Since
// accounts compare by all fields, a changed emailConfirmed or serverVerified counts as a change
// too.
void AuthController::publish(AuthState state)
{
    const bool accountChanged = state.account != m_currentAccount.value();
    m_state.set(state);
    if (accountChanged)
        m_currentAccount.set(state.account);
}

// Applies a partial change on top of the current state; use publish to replace the state as a
// whole.
void AuthController::update(const AuthStateChange &change)
{
    publish(copyAuthState(m_state.value(), change));
}

// Also clears busy, because the step that set it has been broken off and will not do so itself.
void AuthController::unexpected(const std::exception_ptr &error)
{
    update({.busy = false, .error = kUnexpected + failureText(error)});
}

// Wraps the caller's done so that it releases the running flag. The flag is cleared first, so done
// may start another sign-in at once. A path that ended without calling the wrapped function would
// leave later sign-ins refused.
AuthController::BoolDone AuthController::finishing(BoolDone done)
{
    return [this, done = std::move(done)](bool ok) {
        m_signInRunning = false;
        if (done)
            done(ok);
    };
}

// --- Start-up -------------------------------------------------------------------------------

void AuthController::retryStartup(Done done)
{
    // Drops the failed state, with its error and account, before the check starts over.
    publish(AuthState {});
    checkSession(std::move(done));
}

// Restores the stored session. Without one the state becomes signedOut. With one, a reachable
// server renews the session, and an unreachable one lets it continue for a limited time after the
// last confirmation.
void AuthController::checkSession(Done done)
{
    if (!done)
        done = [] {};
    QList<Account> accounts;
    std::optional<Account> account;
    try {
        accounts = m_services.accounts.loadAccounts();
        // Problems with the session file come back as no account, so what normally reaches the
        // catch below is a failure to read the account list.
        account = m_services.accounts.readSessionAccount();
    } catch (...) {
        failStartup(std::current_exception(), done);
        return;
    }
    if (!account) {
        publish(AuthState {
            AuthStatus::signedOut, std::nullopt, accounts, false, std::nullopt, std::nullopt});
        done();
        return;
    }
    // The list and the account are copied into the callback, because this function has returned by
    // the time the health check answers.
    connectIfReachable(guarded([this, accounts, account = *account, done](
                                   std::optional<sync::SyncHttpClient> client) {
        try {
            AccountStore &store = m_services.accounts;
            if (!client) {
                const std::optional<DateTime> verifiedAt = store.readSessionVerifiedAt();
                const DateTime now = m_services.clock.now();
                // A time in the future is no confirmation: the clock may have been set back.
                const bool never = !verifiedAt || verifiedAt->isAfter(now);
                // Testing never first keeps verifiedAt from being read when it is empty. The grace
                // period is converted to microseconds and its last moment still counts: a grace of
                // 3 seconds would accept an age of 3,000,000 and refuse 3,000,001.
                const bool tooOld = !never
                    && now.microsecondsSinceEpoch() - verifiedAt->microsecondsSinceEpoch()
                        > kOfflineGraceSeconds * 1'000'000;
                if (never || tooOld) {
                    // The expired session is deleted, so the next start goes straight to signedOut
                    // without repeating the message.
                    store.deleteSession();
                    publish(AuthState {AuthStatus::signedOut, std::nullopt, accounts, false,
                        never ? QStringLiteral("Please sign in once while online — accounts live "
                                               "on the server now.")
                              : QStringLiteral(
                                  "You have been offline for a while. Please sign in again."),
                        std::nullopt});
                    done();
                    return;
                }
            } else {
                // Restarts the offline period from now for this account.
                store.markSessionVerified(account.id);
            }
            if (account.emailConfirmed) {
                // The profile is opened before signedIn is published, so that screens reacting to
                // the state find its data. If opening throws, the state becomes failed and
                // signedIn is not shown.
                openAccount(account);
                publish(AuthState {
                    AuthStatus::signedIn, account, accounts, false, std::nullopt, std::nullopt});
            } else {
                // The profile stays closed until the code is confirmed; confirmEmailCode opens it
                // then.
                publish(AuthState {AuthStatus::needsEmailConfirmation, account, accounts, false,
                    std::nullopt, std::nullopt});
            }
            done();
        } catch (...) {
            failStartup(std::current_exception(), done);
        }
    }));
}

// Ends a start-up that threw. Besides the text, the state receives the id of the profile open at
// that moment. done is still called, since the start has finished even though it failed.
void AuthController::failStartup(const std::exception_ptr &error, Done done)
{
    const QString text = failureText(error);
    logError(QStringLiteral("Start fehlgeschlagen"), text);
    publish(AuthState {
        AuthStatus::failed, std::nullopt, {}, false, text, m_services.profiles.openProfileId()});
    done();
}

// Order matters: the profile is opened first, and the stores and sync settings are then brought up
// to date with it. Loading the sync settings replaces what sync held before, so a token must be
// handed to signInSync after this call, not before.
void AuthController::openAccount(const Account &account)
{
    m_services.profiles.open(account.id);
    // An account without an e-mail is passed on as having none, not as having an empty address.
    m_services.stores.setCurrentAccountEmail(
        account.email.isEmpty() ? std::nullopt : std::optional<QString>(account.email));
    m_services.stores.raiseStorageRevision();
    m_services.sync.loadSyncSettings();
    // Comes last, once the profile and its settings are in place. The callback is optional.
    if (m_services.applyHttpApiSetting)
        m_services.applyHttpApiSetting();
}

// --- Server requests ------------------------------------------------------------------------

void AuthController::connectIfReachable(
    std::function<void(std::optional<sync::SyncHttpClient>)> done)
{
    const sync::SyncHttpClient client = m_services.sync.createAnonymousClient();
    // Callers receive a client when the health check succeeds and nothing when it fails, so one
    // test of the optional decides between online and offline. The lambda keeps its own copy of
    // the client, as the local one is gone by then.
    client.checkServerHealth(guarded([client, done = std::move(done)](bool healthy) {
        done(healthy ? std::optional<sync::SyncHttpClient>(client) : std::nullopt);
    }));
}

// Sends the credentials and passes the result on unjudged; the caller sorts out errors and checks
// the reply.
void AuthController::serverLogin(const sync::SyncHttpClient &client, const QString &email,
    const QString &password, std::function<void(sync::JsonResult)> done)
{
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    client.postJson(QStringLiteral("/auth/login"), body, std::move(done));
}

// The terms version is the caller's choice: sign-up sends "1.1", while registering an existing
// local account later sends an empty text.
void AuthController::serverRegister(const sync::SyncHttpClient &client, const QString &email,
    const QString &name, const QString &password, const QString &terms,
    std::function<void(sync::JsonResult)> done)
{
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["termsVersion"] = terms.toStdString();
    client.postJson(QStringLiteral("/auth/register"), body, std::move(done));
}

// --- Sign-in --------------------------------------------------------------------------------

void AuthController::signIn(
    const QString &identifier, const QString &password, bool stay, BoolDone done)
{
    // A second attempt during a running one is answered with false and leaves the state alone, so
    // it cannot disturb the first.
    if (m_signInRunning) {
        if (done)
            done(false);
        return;
    }
    m_signInRunning = true;
    // From here on each way out has to go through this wrapped done, or the running flag stays
    // set.
    done = finishing(std::move(done));
    connectIfReachable(guarded(
        [this, identifier, password, stay, done](std::optional<sync::SyncHttpClient> client) {
            // Without a server even a purely local account is refused here; the stored session is
            // what allows work offline.
            if (!client) {
                update({.busy = false, .error = kNoConnectionSignIn});
                done(false);
                return;
            }
            const QString trimmed = identifier.trimmed();
            // Text without an "@" skips the server and goes to the local check alone.
            if (!trimmed.contains(u'@')) {
                localSignIn(identifier, password, stay, done);
                return;
            }
            update({.busy = true, .clearError = true});
            serverLogin(*client, trimmed, password,
                guarded([this, trimmed, identifier, password, stay, done](sync::JsonResult result) {
                    if (result.ok()) {
                        completeServerSignIn(result.get(), password, stay, done);
                        return;
                    }
                    try {
                        // Rethrown to sort failures by type: a SyncError has a message meant for
                        // the user, other exceptions are reported as unexpected.
                        std::rethrow_exception(result.error());
                    } catch (const sync::SyncError &e) {
                        // The local password is tried after a refusal containing "wrong" in any
                        // case, and only for an account that mayUseLocalPassword accepts. "Wrong
                        // password" can lead there, while "Too many attempts" is simply shown.
                        bool fallback = false;
                        // The check reads accounts.json and can throw. It needs its own try,
                        // because an exception thrown inside a handler does not reach the catch
                        // (...) beside it.
                        try {
                            fallback = e.message().toLower().contains(QLatin1String("wrong"))
                                && mayUseLocalPassword(trimmed);
                        } catch (...) {
                            unexpected(std::current_exception());
                            done(false);
                            return;
                        }
                        if (fallback) {
                            // Ends the server step; localSignIn then sets busy again for its own.
                            update({.busy = false});
                            localSignIn(identifier, password, stay, done);
                            return;
                        }
                        update({.busy = false, .error = e.message()});
                        done(false);
                    } catch (...) {
                        unexpected(std::current_exception());
                        done(false);
                    }
                }));
        }));
}

// Reads the account file afresh, so it sees a change just made by another step. The stored address
// is lower-cased as well, so mixed case in the file still matches.
std::optional<Account> AuthController::localAccountByEmail(const QString &email) const
{
    const QString wanted = email.trimmed().toLower();
    for (const Account &account : m_services.accounts.loadAccounts()) {
        if (account.email.toLower() == wanted)
            return account;
    }
    return std::nullopt;
}

bool AuthController::mayUseLocalPassword(const QString &email) const
{
    // Only an account the server has never vouched for: once it has, a stale local password
    // (changed elsewhere since) must not open it.
    const std::optional<Account> account = localAccountByEmail(email);
    // An unknown e-mail gives false too, so the server's own message is shown instead of a local
    // one.
    return account && !account->serverVerified;
}

// Signs in with the local password and afterwards tries to connect the account to the server. Once
// the local part has succeeded, done reports true whatever the server says.
void AuthController::localSignIn(
    const QString &identifier, const QString &password, bool stay, BoolDone done)
{
    // The step runs before runLocalSignIn returns, so capturing the arguments by reference is fine
    // here, unlike in the asynchronous callbacks below.
    const bool ok = runLocalSignIn([&] {
        // Checked before the password, whose check would already keep the session.
        const std::optional<Account> known = localAccountByEmail(identifier);
        // The same text as for a wrong password, so the user is not told that the account exists.
        if (known && known->serverVerified)
            throw AuthError(QStringLiteral("Wrong email or password."));
        return m_services.accounts.verifyLocalPassword(identifier, password, stay);
    });
    if (!ok) {
        done(false);
        return;
    }
    const AuthState &state = m_state.value();
    // The code is requested first and connecting is left out. done reports true even if the
    // request fails, and the failure then shows as the state's error.
    if (state.status == AuthStatus::needsEmailConfirmation && state.account) {
        requestCodeForAccount(*state.account, [done] { done(true); });
        return;
    }
    // The server knows accounts by e-mail, so without one there is nothing to connect.
    if (!state.account || state.account->email.isEmpty()) {
        done(true);
        return;
    }
    // Copied because m_state changes during the requests that follow, while they need the account
    // as it was at sign-in.
    const Account account = *state.account;
    connectIfReachable(guarded([this, account, password, stay, done](
                                   std::optional<sync::SyncHttpClient> client) {
        // Nothing to do when the server is unreachable, or when opening the profile has already
        // brought a token.
        if (!client || m_services.sync.state().value().token) {
            done(true);
            return;
        }
        // Registers first, as the server may not know this local account yet. If it refuses, a
        // login with the same password follows, which covers an account that already exists there.
        connectSyncAccount(
            [this, account, password](const sync::SyncHttpClient &c, auto reply) {
                serverRegister(
                    c, account.email, account.name, password, QString(), std::move(reply));
            },
            stay, guarded([this, account, password, stay, done](std::optional<QString> failure) {
                // No failure means connected or unreachable; a login would be pointless in both
                // cases.
                if (!failure) {
                    done(true);
                    return;
                }
                connectSyncAccount(
                    [this, account, password](const sync::SyncHttpClient &c, auto reply) {
                        serverLogin(c, account.email, password, std::move(reply));
                    },
                    stay, [done](std::optional<QString>) { done(true); });
            }));
    }));
}

// Turns a successful server login into a local account. The record and session are written first,
// then the profile is opened, and the state is published last, so a failure on the way leaves busy
// cleared and an error shown.
void AuthController::completeServerSignIn(
    const Json &reply, const QString &password, bool stay, BoolDone done)
{
    try {
        const ServerAccount server = readServerAccount(reply);
        // Without an e-mail the reply could match or overwrite a record that has none.
        if (server.email.trimmed().isEmpty() || server.token.isEmpty()) {
            update({.busy = false,
                .error = server.email.trimmed().isEmpty() ? kNoServerEmail : kNoServerToken});
            done(false);
            return;
        }
        AccountStore &store = m_services.accounts;
        const Account account
            = store.upsertAccountFromServer(server.email, server.name, password, stay);
        // Storing the account has already written a session, but without verifiedAt. This writes
        // it again with the time, or the next offline start would ask for a new sign-in.
        if (stay)
            store.markSessionVerified(account.id);
        if (account.emailConfirmed) {
            openAccount(account);
            // Has to follow openAccount, which loads the profile's sync settings and would replace
            // a token set earlier.
            m_services.sync.signInSync(account.email, account.name, server.token);
            update({.status = AuthStatus::signedIn,
                .account = account,
                .accounts = store.loadAccounts(),
                .busy = false,
                .clearError = true});
            done(true);
            return;
        }
        // Sync gets the token only once the e-mail is confirmed.
        m_pendingServerToken = {account.id, server.token};
        update({.status = AuthStatus::needsEmailConfirmation,
            .account = account,
            .accounts = store.loadAccounts(),
            .busy = false,
            .clearError = true});
        // Comes after the update, whose clearError would otherwise wipe the message of a failed
        // code request.
        requestCodeForAccount(account, [done] { done(true); });
    } catch (const AuthError &e) {
        update({.busy = false, .error = e.message()});
        done(false);
    } catch (...) {
        unexpected(std::current_exception());
        done(false);
    }
}

// Shared frame for the local steps that yield an account, password check and sign-up. It runs the
// step at once, opens the profile if the e-mail is confirmed, and publishes the matching status.
// On false the error is already in the state, so callers just pass the result on.
bool AuthController::runLocalSignIn(const std::function<Account()> &step)
{
    update({.busy = true, .clearError = true});
    try {
        const Account account = step();
        if (account.emailConfirmed) {
            openAccount(account);
            update({.status = AuthStatus::signedIn,
                .account = account,
                .accounts = m_services.accounts.loadAccounts(),
                .busy = false});
        } else {
            update({.status = AuthStatus::needsEmailConfirmation,
                .account = account,
                .accounts = m_services.accounts.loadAccounts(),
                .busy = false});
        }
        return true;
    } catch (const AuthError &e) {
        // Expected failures show their text as it is; anything else gets the prefix for unexpected
        // errors below.
        update({.busy = false, .error = e.message()});
    } catch (...) {
        unexpected(std::current_exception());
    }
    return false;
}

// Runs a login or registration and hands the token to sync. done receives a text when the server
// refused or its reply was incomplete. It receives nothing on success, and also when the server is
// unreachable or an unexpected error occurred, so callers try their second action only after a
// real refusal.
void AuthController::connectSyncAccount(ServerAction action, bool keepSession, TextDone done)
{
    const sync::SyncHttpClient client = m_services.sync.createAnonymousClient();
    client.checkServerHealth(guarded([this, client, action = std::move(action), keepSession,
                                         done = std::move(done)](bool healthy) {
        if (!healthy) {
            done(std::nullopt);
            return;
        }
        action(client, guarded([this, keepSession, done](sync::JsonResult result) {
            try {
                const ServerAccount server = readServerAccount(result.get());
                // An incomplete reply counts as a refusal: sync cannot start without a token, and
                // the e-mail is needed below to decide whose account was accepted.
                if (server.email.trimmed().isEmpty() || server.token.isEmpty()) {
                    const QString text
                        = server.email.trimmed().isEmpty() ? kNoServerEmail : kNoServerToken;
                    logInfo(QStringLiteral("Server-Anmeldung abgelehnt: ") + text);
                    done(text);
                    return;
                }
                m_services.sync.signInSync(server.email, server.name, server.token);
                // Taken from the state now, not from the time of the request, since the account
                // may have changed while the reply was under way.
                const std::optional<Account> account = m_state.value().account;
                if (account && keepSession)
                    m_services.accounts.markSessionVerified(account->id);
                if (account && account->email.toLower() == server.email.trimmed().toLower()) {
                    m_services.accounts.markServerVerified(account->id);
                    // The state is brought in line with the file by changing a copy, because the
                    // published value is replaced through update.
                    Account vouched = *account;
                    vouched.serverVerified = true;
                    update({.account = vouched});
                }
                done(std::nullopt);
            } catch (const sync::SyncError &e) {
                logInfo(QStringLiteral("Server-Anmeldung abgelehnt: ") + e.message());
                done(e.message());
            } catch (...) {
                unexpected(std::current_exception());
                // The error is already in the state. Reporting no refusal keeps the caller from
                // sending a second request after it.
                done(std::nullopt);
            }
        }));
    }));
}

// Creates the account locally first, so sign-up also works without a server. Registration and the
// e-mail code follow, and their failure does not undo the local account.
void AuthController::createAccount(
    const QString &email, const QString &name, const QString &password, bool stay, BoolDone done)
{
    // Uses the same flag as signIn, so a sign-up and a sign-in cannot run side by side.
    if (m_signInRunning) {
        if (done)
            done(false);
        return;
    }
    m_signInRunning = true;
    done = finishing(std::move(done));
    const bool ok = runLocalSignIn(
        [&] { return m_services.accounts.createLocalAccount(email, name, password, stay); });
    if (!ok) {
        done(false);
        return;
    }
    // The common end of the paths below. It takes the account from the state because connecting
    // may have replaced it, and skips the code when there is nothing left to confirm.
    auto requestCode = guarded([this, done] {
        const std::optional<Account> account = m_state.value().account;
        if (account && !account->emailConfirmed) {
            requestCodeForAccount(*account, [done] { done(true); });
            return;
        }
        done(true);
    });
    // Registers, and after a refusal tries a login with the same password. A user who already has
    // this account on the server is thus connected instead of being turned away.
    connectSyncAccount(
        [this, email, name, password](const sync::SyncHttpClient &c, auto reply) {
            serverRegister(c, email, name, password, QStringLiteral("1.1"), std::move(reply));
        },
        stay, guarded([this, email, password, stay, requestCode](std::optional<QString> failure) {
            if (!failure) {
                requestCode();
                return;
            }
            connectSyncAccount(
                [this, email, password](const sync::SyncHttpClient &c, auto reply) {
                    serverLogin(c, email, password, std::move(reply));
                },
                stay, guarded([this, requestCode](std::optional<QString> failure) {
                    // Both attempts were refused, so the address is taken on the server with
                    // another password or for another reason it gives. The message is shown, yet
                    // the code is still requested because the local account exists.
                    if (failure)
                        update({.error
                            = QStringLiteral("This email already belongs to another account on the "
                                             "server. Use a different one or sign in instead.")});
                    requestCode();
                }));
        }));
}

// --- E-mail codes ---------------------------------------------------------------------------

void AuthController::requestCodeForAccount(const Account &account, Done done)
{
    // A failed request is shown as an error but does not stop the flow: done is called either way,
    // and the user can ask again through resendEmailCode.
    m_vendor.requestEmailCode(
        account.email, account.name, true, guarded([this, done](std::optional<QString> failure) {
            if (failure)
                update({.error = *failure});
            done();
        }));
}

// Confirms the account in the state, not one passed in. On success it follows the order file,
// profile, sync token, state, so that signedIn is published when the rest is in place.
void AuthController::confirmEmailCode(const QString &code, TextDone done)
{
    if (!done)
        done = [](std::optional<QString>) {};
    // A copy that the reply handler keeps, so the confirmation applies to the account for which
    // the code was sent, even if the state has changed since.
    const std::optional<Account> account = m_state.value().account;
    if (!account) {
        done(QStringLiteral("Not signed in."));
        return;
    }
    update({.busy = true, .clearError = true});
    m_vendor.verifyEmailCode(
        code, account->email, guarded([this, account, done](std::optional<QString> failure) {
            if (failure) {
                update({.busy = false, .error = *failure});
                done(failure);
                return;
            }
            try {
                // Stored before the profile opens. If this throws, the status does not become
                // signedIn.
                m_services.accounts.markAccountConfirmed(account->id);
                Account confirmed = *account;
                confirmed.emailConfirmed = true;
                // A server session won before the confirmation (at sign-up, or by a server sign-in
                // of the unconfirmed account) is kept: opening the profile reads the profile's
                // sync settings afresh, so it is handed over again instead of being dropped.
                const sync::SyncState before = m_services.sync.state().value();
                std::optional<QString> token;
                // The id must match, so a token won by a different account's sign-in is not used
                // for this one.
                if (m_pendingServerToken && m_pendingServerToken->first == confirmed.id)
                    token = m_pendingServerToken->second;
                // Checked second, so a token sync already holds for the same e-mail wins. With a
                // waiting token A and a current token B for that address, B is used.
                if (before.token
                    && before.accountEmail.value_or(QString()).trimmed().toLower()
                        == confirmed.email.toLower())
                    token = before.token;
                // Cleared before the steps that may throw, so the waiting token is used at most
                // once.
                m_pendingServerToken.reset();
                openAccount(confirmed);
                // A token loaded from the profile's own settings takes precedence; the remembered
                // one fills the gap when there is none.
                if (token && !m_services.sync.state().value().token)
                    m_services.sync.signInSync(confirmed.email, confirmed.name, *token);
                update({.status = AuthStatus::signedIn,
                    .account = confirmed,
                    .busy = false,
                    .clearError = true});
                done(std::nullopt);
            } catch (...) {
                unexpected(std::current_exception());
                // unexpected() has just put the text into the state, so the caller receives the
                // same words the user sees.
                done(m_state.value().error);
            }
        }));
}

// Unlike the first request, a failure goes to done and not into the state's error, and busy is not
// set.
void AuthController::resendEmailCode(TextDone done)
{
    if (!done)
        done = [](std::optional<QString>) {};
    const std::optional<Account> account = m_state.value().account;
    if (!account) {
        done(QStringLiteral("Not signed in."));
        return;
    }
    m_vendor.requestEmailCode(account->email, account->name, false, std::move(done));
}

// --- Sign-out and reset ---------------------------------------------------------------------

void AuthController::signOut(Done done)
{
    // The local API goes first: no request is served from a profile that is closing.
    if (m_services.stopApiServer)
        m_services.stopApiServer();
    // Failures are collected instead of ending the sign-out: the signed-out state is published
    // regardless, carrying the first error, which a later one does not overwrite.
    std::optional<QString> error;
    QList<Account> accounts;
    try {
        m_services.sync.signOutSync();
        m_services.accounts.deleteSession();
    } catch (...) {
        error = kUnexpected + failureText(std::current_exception());
    }
    try {
        accounts = m_services.accounts.loadAccounts();
    } catch (...) {
        if (!error)
            error = kUnexpected + failureText(std::current_exception());
    }
    // A token still waiting for confirmation belongs to the account that is leaving and must not
    // outlive it.
    m_pendingServerToken.reset();
    publish(AuthState {AuthStatus::signedOut, std::nullopt, accounts, false, error, std::nullopt});
    // The screens see the signed-out state before any box closes.
    QTimer::singleShot(0, this, [this, done = std::move(done)] {
        m_services.profiles.close();
        m_services.stores.setCurrentAccountEmail(std::nullopt);
        if (done)
            done();
    });
}

// Moves a profile out of the way instead of deleting it, then returns to signedOut. The account's
// record stays, so the user can sign in to it again.
void AuthController::resetProfile(const QString &profileId, BoolDone done)
{
    if (!done)
        done = [](bool) {};
    try {
        // Closed before the rename, because open files would follow the directory to its new name
        // and go on being written there.
        m_services.profiles.close();
        const QString aside = m_services.accounts.setProfileAside(profileId);
        logWarn(QStringLiteral("Profil beiseitegelegt nach: ") + aside);
        // Without a session the next start does not reopen the account by itself.
        m_services.accounts.deleteSession();
        publish(AuthState {AuthStatus::signedOut, std::nullopt, m_services.accounts.loadAccounts(),
            false, std::nullopt, std::nullopt});
        done(true);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        logError(QStringLiteral("Profil ließ sich nicht beiseitelegen"), text);
        // Changes the error alone; status and accounts stay as they were before the attempt.
        update({.error = QStringLiteral("Could not reset: ") + text});
        done(false);
    }
}

void AuthController::clearAuthError()
{
    // Publishes only if there is an error to clear, which spares observers a change without
    // content.
    if (m_state.value().error)
        update({.clearError = true});
}

} // namespace tav::accounts
