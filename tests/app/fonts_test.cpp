/*
 * Loads the fonts from the build's asset folder and checks the family names returned, then tries a
 * missing folder.
 */
#include "app/startup/fonts.h"
#include "test_paths.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace tav::app {
namespace {

TEST(FontsTest, RegistersTheBundledFamilies)
{
    // The application object keeps a reference to argc, so these locals are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "fonts_test";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const QStringList families = registerBundledFonts(tav::testing::buildAssetDir());
    EXPECT_TRUE(families.contains(QStringLiteral("JetBrains Mono")))
        << families.join(", ").toStdString();
    EXPECT_TRUE(families.contains(QStringLiteral("IBM Plex Mono")))
        << families.join(", ").toStdString();
    EXPECT_TRUE(families.contains(QStringLiteral("lucide"))) << families.join(", ").toStdString();
    // A folder that does not exist must yield an empty list.
    EXPECT_TRUE(registerBundledFonts(QStringLiteral("/nonexistent")).isEmpty());
}

} // namespace
} // namespace tav::app
