/*
 * Runs the tests in one QApplication on Qt's offscreen platform, starting in the dark theme; the
 * helpers build a dark and a light theme with the same violet colour, and useTheme puts one on the
 * running application.
 */
#include "accounts_ui_test_support.h"

#include "app/startup/fonts.h"
#include "test_paths.h"
#include "ui/theme/theme_palette.h"
#include "ui/theme/toolkit_theme.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tav::accounts::ui::test {

tav::ui::AppTheme darkTheme()
{
    return {tav::ui::presetPalette(QStringLiteral("dunkel"), true), QColor::fromRgba(0xFF8B5CF6)};
}

tav::ui::AppTheme lightTheme()
{
    return {tav::ui::presetPalette(QStringLiteral("hell"), false), QColor::fromRgba(0xFF8B5CF6)};
}

void useTheme(const tav::ui::AppTheme &theme)
{
    tav::ui::installToolkitTheme(*qApp, theme);
}

} // namespace tav::accounts::ui::test

int main(int argc, char **argv)
{
    // Qt picks its platform while the QApplication is built, so this comes first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tav::app::registerBundledFonts(tav::testing::buildAssetDir());
    tav::accounts::ui::test::useTheme(tav::accounts::ui::test::darkTheme());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
