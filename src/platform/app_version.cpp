/*
 * Returns the version and build number from two build macros, which must expand to string
 * literals.
 */
#include "platform/app_version.h"

namespace tav::platform {

AppVersion appVersion()
{
    return AppVersion {QStringLiteral(TAV_APP_VERSION), QStringLiteral(TAV_APP_BUILD_NUMBER)};
}

} // namespace tav::platform
