#pragma once

#include "model/records/enums.h"
#include "services/update/version_lock.h"

namespace tav::app {

// The running version's standing against the vendor's minimum: ok, a warning with the days
// left, or locked with the minimum to install.
using update::VersionLockStatus;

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
