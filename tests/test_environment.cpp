// Compiled into every test program, so that a program runs the same whether CTest starts it or
// someone runs it directly from the build folder. Values already in the environment win.

#include <cstdlib>

namespace {

const bool g_environmentSet = [] {
    // Widgets draw on Qt's offscreen platform: no display is needed, and nothing pops up.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Where the tests find their data files (tests/<library>/data) and the scripts.
    ::setenv("TAV_TEST_SOURCE_DIR", TAV_TEST_SOURCE_DIR, 0);
    return true;
}();

} // namespace
