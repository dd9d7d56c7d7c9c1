/*
 * Passes the account screens' requests on to one of two objects and adds no checks, state or
 * messages of its own. Signing in and out, account creation, the e-mail code and the published
 * state belong to AuthController, while password change, deletion and connecting to the server go
 * to AccountOperations. Methods with a done callback hand it over; signIn and createAccount have
 * none, so a caller follows them through authState().
 */
#include "accounts/ui/account/controller_auth_actions.h"

#include "accounts/auth_controller.h"
#include "accounts/ui/account/account_operations.h"

namespace tav::accounts::ui {

ControllerAuthActions::ControllerAuthActions(AuthController &auth, AccountOperations &operations)
    : m_auth(auth)
    , m_operations(operations)
{ }

const Notifier<AuthState> &ControllerAuthActions::authState() const
{
    return m_auth.state();
}

void ControllerAuthActions::signIn(const QString &identifier, const QString &password, bool stay)
{
    m_auth.signIn(identifier, password, stay);
}

void ControllerAuthActions::createAccount(
    const QString &email, const QString &name, const QString &password, bool stay)
{
    m_auth.createAccount(email, name, password, stay);
}

void ControllerAuthActions::clearAuthError()
{
    m_auth.clearAuthError();
}

void ControllerAuthActions::confirmEmailCode(const QString &code, TextDone done)
{
    // The callback arrived by value, so it is moved on and not used here again.
    m_auth.confirmEmailCode(code, std::move(done));
}

void ControllerAuthActions::resendEmailCode(TextDone done)
{
    m_auth.resendEmailCode(std::move(done));
}

void ControllerAuthActions::signOut()
{
    m_auth.signOut();
}

void ControllerAuthActions::changePassword(
    const QString &current, const QString &next, TextDone done)
{
    m_operations.changePassword(current, next, std::move(done));
}

void ControllerAuthActions::deleteAccount(const QString &password, TextDone done)
{
    m_operations.deleteAccount(password, std::move(done));
}

void ControllerAuthActions::connectProfileToServer(const QString &password, TextDone done)
{
    m_operations.connectProfileToServer(password, std::move(done));
}

} // namespace tav::accounts::ui
