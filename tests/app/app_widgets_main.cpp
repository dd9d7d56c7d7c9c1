/*
 * Runs the widget tests without a display, with the bundled fonts and the default theme in place
 * before they start.
 */
#include "app/startup/fonts.h"
#include "test_paths.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/toolkit_theme.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // QApplication picks its platform when it is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tav::app::registerBundledFonts(tav::testing::buildAssetDir());
    tav::ui::installToolkitTheme(app, tav::ui::defaultAppTheme());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
