/*
 * Plays the account operations for the dialog and screen tests. A call becomes one line of text in
 * a list, and a completion, where the call has one, is queued until the test answers it. The state
 * moves only when a test sets it, except that clearing the error really clears it. Call, busy
 * state and answer are thus separate steps whose order the test decides.
 */
#pragma once

#include "accounts/ui/account/auth_actions.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tav::accounts::ui::test {

// Records every call; completions are kept so that a test answers them when it wants to.
class FakeAuthActions : public AuthActions
{
public:
    const Notifier<AuthState> &authState() const override { return state; }

    // Takes no completion: the outcome of a sign-in reaches the screen through the state, which
    // the test sets itself.
    void signIn(const QString &identifier, const QString &password, bool stay) override
    {
        calls
            << QStringLiteral("signIn %1 %2 %3").arg(identifier, password, stay ? "stay" : "once");
    }
    void createAccount(
        const QString &email, const QString &name, const QString &password, bool stay) override
    {
        calls << QStringLiteral("createAccount %1 %2 %3 %4")
                     .arg(email, name, password, stay ? "stay" : "once");
    }
    void clearAuthError() override
    {
        calls << QStringLiteral("clearAuthError");
        // Works on a copy and sets it whole, so that observers are told of the change and the
        // other fields stay as they were.
        AuthState next = state.value();
        next.error.reset();
        state.set(next);
    }
    void confirmEmailCode(const QString &code, TextDone done) override
    {
        calls << QStringLiteral("confirmEmailCode ") + code;
        pending.append(std::move(done));
    }
    void resendEmailCode(TextDone done) override
    {
        calls << QStringLiteral("resendEmailCode");
        pending.append(std::move(done));
    }
    void signOut() override { calls << QStringLiteral("signOut"); }
    void changePassword(const QString &current, const QString &next, TextDone done) override
    {
        calls << QStringLiteral("changePassword %1 %2").arg(current, next);
        pending.append(std::move(done));
    }
    void deleteAccount(const QString &password, TextDone done) override
    {
        calls << QStringLiteral("deleteAccount ") + password;
        pending.append(std::move(done));
    }
    void connectProfileToServer(const QString &password, TextDone done) override
    {
        calls << QStringLiteral("connectProfileToServer ") + password;
        pending.append(std::move(done));
    }

    // Answers the oldest open call.
    void answer(std::optional<QString> failure)
    {
        // Taken off the queue before it runs, so a completion that makes another call finds the
        // queue in order. There must be an open call, since takeFirst() needs a non-empty list.
        auto done = pending.takeFirst();
        done(std::move(failure));
    }

    // Builds a fresh state instead of editing the old one: a busy flag or error that is not passed
    // again is gone.
    void setState(AuthStatus status, int accountCount, bool busy = false,
        std::optional<QString> error = std::nullopt, const QString &email = {})
    {
        AuthState next;
        next.status = status;
        for (int i = 0; i < accountCount; ++i)
            next.accounts.append(Account {QString::number(i), QStringLiteral("Person %1").arg(i),
                QStringLiteral("p%1@example.com").arg(i), DateTime(), true, false});
        // The current account is set apart from the list above and is absent only when signed out.
        if (status != AuthStatus::signedOut)
            next.account = Account {QStringLiteral("1"), QStringLiteral("Ann"), email, DateTime(),
                status == AuthStatus::signedIn, false};
        next.busy = busy;
        next.error = std::move(error);
        state.set(next);
    }

    Notifier<AuthState> state;
    QStringList calls;
    // Oldest first. Calls without a completion, such as signOut(), add nothing here.
    QList<TextDone> pending;
};

} // namespace tav::accounts::ui::test
