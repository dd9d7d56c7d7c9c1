#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tav::sync {
class SyncController;
}

namespace tav::accounts {
class AccountStore;
class AuthController;
} // namespace tav::accounts

namespace tav::accounts::ui {

// The operations of the account dialogs: change the password, delete the account, connect a
// local profile to the sync server. Each completes with none on success or the text to show;
// expected failures are never thrown.
class AccountOperations : public QObject
{
    Q_OBJECT
public:
    using TextDone = std::function<void(std::optional<QString>)>;

    AccountOperations(AuthController &auth, AccountStore &accounts, sync::SyncController &sync,
        QObject *parent = nullptr);

    // An account the server knows changes its password there first (with the stored token), so
    // that the next server sign-in does not bring the old one back; a local-only account changes
    // only here. The session file and the sync credentials stay.
    void changePassword(const QString &current, const QString &next, TextDone done);
    // Checks the password against the local record, deletes the server account (when a token is
    // stored), removes the local record, signs out and sets the profile directory aside.
    void deleteAccount(const QString &password, TextDone done);
    // Signs the profile in at the sync server (registering it there when the login fails).
    void connectProfileToServer(const QString &password, TextDone done);

private:
    void changeLocally(const QString &accountId, const QString &current, const QString &next,
        const TextDone &done);
    void finishDeletion(const QString &accountId, const QString &password, const TextDone &done);

    AuthController &m_auth;
    AccountStore &m_accounts;
    sync::SyncController &m_sync;
};

} // namespace tav::accounts::ui
