#pragma once

#include "model/enums.h"

namespace tav::app {

// The result of the version check; until the updater exists every start is unlocked.
enum class VersionLockStatus { ok, warning, locked };

// The world the window shows.
enum class RootView {
    updateRequired, // the application is too old to run
    application, // the routed application with its shell
    skeleton, // the whole-window loading placeholder while the sign-in state is checked
    startupFailure, // the profile's data could not be opened
    emailCode, // the e-mail code screen
    signIn, // sign-in and registration
};

// A lock found at start wins over whatever the updater reports later; a lock reported later
// replaces everything at once. Without a lock the sign-in state decides.
RootView chooseRootView(
    VersionLockStatus atStartup, VersionLockStatus reported, model::AuthStatus auth);

} // namespace tav::app
