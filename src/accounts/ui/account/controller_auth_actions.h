/*
 * Puts two application objects behind the single AuthActions interface, so a screen can work with
 * that interface and know neither of them. Both are only forward-declared, which keeps their
 * headers out of this one.
 */
#pragma once

#include "accounts/ui/account/auth_actions.h"

namespace tav::accounts {
class AuthController;
}

namespace tav::accounts::ui {

class AccountOperations;

// The account screens' view of the application's sign-in controller and account operations.
class ControllerAuthActions : public AuthActions
{
public:
    ControllerAuthActions(AuthController &auth, AccountOperations &operations);

    const Notifier<AuthState> &authState() const override;
    void signIn(const QString &identifier, const QString &password, bool stay) override;
    void createAccount(
        const QString &email, const QString &name, const QString &password, bool stay) override;
    void clearAuthError() override;
    void confirmEmailCode(const QString &code, TextDone done) override;
    void resendEmailCode(TextDone done) override;
    void signOut() override;
    void changePassword(const QString &current, const QString &next, TextDone done) override;
    void deleteAccount(const QString &password, TextDone done) override;
    void connectProfileToServer(const QString &password, TextDone done) override;

private:
    // Neither object is owned: both must outlive this adapter, and the references cannot be
    // pointed elsewhere after construction.
    AuthController &m_auth;
    AccountOperations &m_operations;
};

} // namespace tav::accounts::ui
