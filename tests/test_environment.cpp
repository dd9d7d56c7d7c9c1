// Compiled into every test program, so that a program runs the same whether CTest starts it or
// someone runs it directly from the build folder. Values already in the environment win.
//
// This is the one file that knows the build folder's paths; the rest read them from the
// environment (test_paths.h), so that their objects are the same in every checkout.

#include <cstdlib>

namespace {

const bool g_environmentSet = [] {
    // Widgets draw on Qt's offscreen platform: no display is needed, and nothing pops up.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Where the tests find their data files (tests/<library>/data) and the scripts.
    ::setenv("TAV_TEST_SOURCE_DIR", TAV_TEST_SOURCE_DIR, 0);
    // The fonts and icons copied into the build, where gallery pictures go, and the server.
    ::setenv("TAV_BUILD_ASSET_DIR", TAV_BUILD_ASSET_DIR, 0);
    ::setenv("TAV_GALLERY_DIR", TAV_GALLERY_DIR, 0);
    ::setenv("TAV_SERVER_BINARY", TAV_SERVER_BINARY, 0);
    return true;
}();

} // namespace
