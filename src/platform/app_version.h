#pragma once

#include <QString>

namespace tav::platform {

// The running application's version text and build number, as the build set them (the
// project's version and the TAVRINO_BUILD_NUMBER setting, 0 unless given).
struct AppVersion
{
    QString version;
    QString buildNumber;

    friend bool operator==(const AppVersion &, const AppVersion &) = default;
};

AppVersion appVersion();

} // namespace tav::platform
