#pragma once

#include "accounts/auth_state.h"
#include "base/notifier.h"

#include <QString>

#include <functional>
#include <optional>

namespace tav::accounts::ui {

// What the account screens and dialogs ask of the sign-in side: the published AuthState and
// the operations they call. The application passes ControllerAuthActions; tests pass a fake
// that records the calls.
class AuthActions
{
public:
    using TextDone = std::function<void(std::optional<QString>)>;

    virtual ~AuthActions() = default;

    virtual const Notifier<AuthState> &authState() const = 0;

    // Not awaited by the screens: they follow the state.
    virtual void signIn(const QString &identifier, const QString &password, bool stay) = 0;
    virtual void createAccount(
        const QString &email, const QString &name, const QString &password, bool stay)
        = 0;
    virtual void clearAuthError() = 0;

    // Each completes with none on success or the text to show.
    virtual void confirmEmailCode(const QString &code, TextDone done) = 0;
    virtual void resendEmailCode(TextDone done) = 0;
    virtual void signOut() = 0;
    virtual void changePassword(const QString &current, const QString &next, TextDone done) = 0;
    virtual void deleteAccount(const QString &password, TextDone done) = 0;
    virtual void connectProfileToServer(const QString &password, TextDone done) = 0;
};

} // namespace tav::accounts::ui
