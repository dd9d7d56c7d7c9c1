#pragma once

#include "accounts/account.h"
#include "model/records/enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tav::accounts {

using model::AuthStatus;

// The sign-in state that the root view and the sign-in screens watch.
struct AuthState
{
    AuthStatus status = AuthStatus::checking;
    // The signed-in account, also while its e-mail waits for confirmation.
    std::optional<Account> account;
    // Every local account, sorted by name.
    QList<Account> accounts;
    // An operation runs; the screens disable their buttons.
    bool busy = false;
    // The last failure text to show.
    std::optional<QString> error;
    // Only in the failed state: the profile whose storage was open when the start-up check
    // failed; the failure screen offers to set it aside.
    std::optional<QString> failedProfileId;

    friend bool operator==(const AuthState &, const AuthState &) = default;
};

// The changes of a copy; a field left empty keeps the old value. failedProfileId is always
// carried over.
struct AuthStateChange
{
    std::optional<AuthStatus> status = std::nullopt;
    std::optional<std::optional<Account>> account = std::nullopt;
    std::optional<QList<Account>> accounts = std::nullopt;
    std::optional<bool> busy = std::nullopt;
    std::optional<QString> error = std::nullopt;
    bool clearError = false;
};

AuthState copyAuthState(const AuthState &state, const AuthStateChange &change);

} // namespace tav::accounts
