// The tests drive Qt's event loop, which needs an application object.

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (QCoreApplication::instance())
            return;
        static int argc = 1;
        static char name[] = "tav_test";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives until the process ends
    }
};

const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
