/*
 * Starts the test program without a display and supplies the shared themes. Fonts are registered
 * before the first theme, which sets the application font.
 */
#include "app/startup/fonts.h"
#include "test_paths.h"
#include "ui/theme/toolkit_theme.h"
#include "ui_test_support.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tav::ui::test {

AppTheme darkTheme()
{
    return AppTheme {presetPalette(QStringLiteral("dunkel"), true), QColor::fromRgba(0xFF8B5CF6)};
}

AppTheme lightTheme()
{
    return AppTheme {presetPalette(QStringLiteral("hell"), false), QColor::fromRgba(0xFF8B5CF6)};
}

void useTheme(const AppTheme &theme)
{
    installToolkitTheme(*qApp, theme);
}

} // namespace tav::ui::test

int main(int argc, char **argv)
{
    // Must come before QApplication is constructed, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tav::app::registerBundledFonts(tav::testing::buildAssetDir());
    tav::ui::test::useTheme(tav::ui::test::darkTheme());
    // Removes the test framework's own flags from the arguments.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
