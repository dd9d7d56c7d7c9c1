/*
 * Applies a change to a copy of the state, leaving the caller's state untouched for comparison.
 */
#include "services/sync/sync_state.h"

namespace tav::sync {

SyncState copySyncState(const SyncState &state, const SyncStateChange &change)
{
    SyncState next = state;
    if (change.phase)
        next.phase = *change.phase;
    if (change.serverUrl)
        next.serverUrl = *change.serverUrl;
    // Clearing comes before the replacements: clearCredentials together with a new token drops the
    // old name and e-mail and keeps the new token.
    if (change.clearCredentials) {
        next.accountName.reset();
        next.accountEmail.reset();
        next.token.reset();
    }
    if (change.accountName)
        next.accountName = change.accountName;
    if (change.accountEmail)
        next.accountEmail = change.accountEmail;
    if (change.token)
        next.token = change.token;
    if (change.clearError)
        next.error.reset();
    if (change.error)
        next.error = change.error;
    if (change.lastSync)
        next.lastSync = change.lastSync;
    return next;
}

} // namespace tav::sync
