#pragma once

// The build folder's paths, as test_environment.cpp put them into the environment.

#include <QString>
#include <QtGlobal>

namespace tav::testing {

// The fonts and icons copied into the build folder.
inline QString buildAssetDir()
{
    return qEnvironmentVariable("TAV_BUILD_ASSET_DIR");
}

// Where gallery pictures are written.
inline QString galleryDir()
{
    return qEnvironmentVariable("TAV_GALLERY_DIR");
}

// The tavrino-server program of this build.
inline QString serverBinary()
{
    return qEnvironmentVariable("TAV_SERVER_BINARY");
}

} // namespace tav::testing
