/*
 * Derives the next sign-in state from a full copy plus the set changes.
 */
#include "accounts/auth_state.h"

namespace tav::accounts {

AuthState copyAuthState(const AuthState &state, const AuthStateChange &change)
{
    AuthState next = state;
    if (change.status)
        next.status = *change.status;
    // An outer value holding nullopt clears the account; an empty outer one keeps it.
    if (change.account)
        next.account = *change.account;
    if (change.accounts)
        next.accounts = *change.accounts;
    if (change.busy)
        next.busy = *change.busy;
    if (change.clearError)
        next.error.reset();
    else if (change.error)
        next.error = change.error;
    return next;
}

} // namespace tav::accounts
