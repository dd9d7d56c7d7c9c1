/*
 * Maps two lock results and the sign-in state to one view, keeping no state of its own.
 */
#include "app/startup/root_view_choice.h"

namespace tav::app {

RootView chooseRootView(
    VersionLockStatus atStartup, VersionLockStatus reported, model::AuthStatus auth)
{
    if (atStartup.isLocked() || reported.isLocked())
        return RootView::updateRequired;
    switch (auth) {
    case model::AuthStatus::signedIn:
        return RootView::application;
    case model::AuthStatus::checking:
        return RootView::skeleton;
    case model::AuthStatus::failed:
        return RootView::startupFailure;
    case model::AuthStatus::needsEmailConfirmation:
        return RootView::emailCode;
    // Leaves the switch for the final return; without a default, compilers can warn about an
    // unhandled status.
    case model::AuthStatus::signedOut:
        break;
    }
    return RootView::signIn;
}

} // namespace tav::app
