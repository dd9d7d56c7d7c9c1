#pragma once

#include "accounts/account_store.h"
#include "accounts/auth_state.h"
#include "accounts/vendor_api_client.h"
#include "base/notifier.h"
#include "services/sync/client/json_result.h"
#include "services/sync/client/sync_http_client.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tav {
class Clock;
}

namespace tav::model {
class ProfileStorage;
class Stores;
} // namespace tav::model

namespace tav::sync {
class SyncController;
}

namespace tav::accounts {

// Decides who is signed in. It runs the start-up session check, signs in against the sync
// server with a local fallback, creates accounts, requests and checks e-mail codes at the
// vendor's web service, signs out, sets a damaged profile aside and retries the start.
// Whenever an account becomes signed in with a confirmed e-mail it opens that account's
// profile storage, raises the storage revision, applies the local API setting and, after a
// server sign-in, hands the token to the sync controller, in this order.
//
// Every operation runs on the event loop and reports through its optional completion handler;
// every path ends in a published state with busy off (an unexpected failure shows
// "Unerwarteter Fehler: " and its text). A signIn or createAccount asked for while one of them
// runs is ignored (its handler gets false at once).
class AuthController : public QObject
{
    Q_OBJECT
public:
    // What the controller needs of the rest of the application.
    struct Services
    {
        AccountStore &accounts;
        model::ProfileStorage &profiles;
        model::Stores &stores;
        sync::SyncController &sync;
        const Clock &clock;
        // The vendor's web service; by default at vendorApiBaseUrl().
        std::optional<VendorApiClient> vendor = std::nullopt;
        // The local API follows the profile: applied after a profile opened, stopped after
        // sign-out. Either may be empty.
        std::function<void()> applyHttpApiSetting = {};
        std::function<void()> stopApiServer = {};
    };

    // Publishes the initial state (checking) and starts the start-up check unless told not to
    // (tests start it themselves with retryStartup).
    explicit AuthController(Services services, bool checkAtStart = true, QObject *parent = nullptr);
    ~AuthController() override;

    const Notifier<AuthState> &state() const { return m_state; }
    // The account of the state; changes only when that account changes.
    const Notifier<std::optional<Account>> &currentAccount() const { return m_currentAccount; }

    using BoolDone = std::function<void(bool)>;
    using TextDone = std::function<void(std::optional<QString>)>;
    using Done = std::function<void()>;

    // Identifier as typed (an e-mail, or a local account's e-mail), password, keep the session.
    // true: signed in, or waiting for the e-mail code.
    void signIn(const QString &identifier, const QString &password, bool stay, BoolDone done = {});
    // true: the local account was made (the state then waits for the e-mail code).
    void createAccount(const QString &email, const QString &name, const QString &password,
        bool stay, BoolDone done = {});
    // none on success, else the text to show.
    void confirmEmailCode(const QString &code, TextDone done = {});
    void resendEmailCode(TextDone done = {});
    void signOut(Done done = {});
    void resetProfile(const QString &profileId, BoolDone done = {});
    void retryStartup(Done done = {});
    void clearAuthError();

    // The start-up check's offline grace: a session confirmed by the server at most this long
    // ago is opened without the server.
    static constexpr int64_t kOfflineGraceSeconds = int64_t {6} * 24 * 3600;

private:
    void publish(AuthState state);
    void update(const AuthStateChange &change);
    void checkSession(Done done);
    void failStartup(const std::exception_ptr &error, Done done);
    void openAccount(const Account &account);
    void connectIfReachable(std::function<void(std::optional<sync::SyncHttpClient>)> done);
    void serverLogin(const sync::SyncHttpClient &client, const QString &email,
        const QString &password, std::function<void(sync::JsonResult)> done);
    void serverRegister(const sync::SyncHttpClient &client, const QString &email,
        const QString &name, const QString &password, const QString &terms,
        std::function<void(sync::JsonResult)> done);
    void completeServerSignIn(const Json &reply, const QString &password, bool stay, BoolDone done);
    bool runLocalSignIn(const std::function<Account()> &step);
    using ServerAction
        = std::function<void(const sync::SyncHttpClient &, std::function<void(sync::JsonResult)>)>;
    void connectSyncAccount(ServerAction action, bool keepSession, TextDone done);
    void requestCodeForAccount(const Account &account, Done done);
    void localSignIn(const QString &identifier, const QString &password, bool stay, BoolDone done);
    std::optional<Account> localAccountByEmail(const QString &email) const;
    bool mayUseLocalPassword(const QString &email) const;
    void unexpected(const std::exception_ptr &error);
    BoolDone finishing(BoolDone done);
    template <typename F> auto guarded(F f);

    Services m_services;
    VendorApiClient m_vendor;
    Notifier<AuthState> m_state;
    Notifier<std::optional<Account>> m_currentAccount;
    bool m_signInRunning = false;
    // Account id and token of a server sign-in that waits for the e-mail confirmation.
    std::optional<std::pair<QString, QString>> m_pendingServerToken;
};

// The text of a failure for the user and the log.
QString failureText(const std::exception_ptr &error);

} // namespace tav::accounts
