// The window-free rules use Qt's event loop (timers) and its image readers, which need an
// application object; no window is ever made.

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (QCoreApplication::instance())
            return;
        static int argc = 1;
        static char name[] = "tav_settings_logic_test";
        static char *argv[] = {name, nullptr};
        new QGuiApplication(argc, argv); // lives until the process ends
    }
};

const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
