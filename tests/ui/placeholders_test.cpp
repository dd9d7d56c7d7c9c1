/*
 * Checks the pulse of the skeleton blocks, the width animation of the drop bar and the shadow
 * below the skeleton's strip. The bar test sets the animation's time by hand, and the shadow test
 * renders the widget to an image and reads single pixels, so neither has to wait.
 */
#include "ui/placeholders/app_skeleton.h"
#include "ui/placeholders/board_skeleton.h"
#include "ui/placeholders/drop_indicator_bar.h"
#include "ui/placeholders/drop_placeholder.h"
#include "ui/placeholders/skeleton_block.h"
#include "ui/placeholders/skeleton_panel.h"
#include "ui/theme/colors.h"
#include "ui_test_support.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace tav::ui {
namespace {

TEST(PlaceholdersTest, SkeletonPulse)
{
    EXPECT_DOUBLE_EQ(skeletonOpacity(0), 0.45);
    EXPECT_NEAR(skeletonOpacity(1100), 0.9, 1e-9);
    EXPECT_NEAR(skeletonOpacity(2200), 0.45, 1e-9);
    // A quarter of the 2200 ms cycle is half of the rise: 0.45 + 0.45 / 2 = 0.675.
    EXPECT_NEAR(skeletonOpacity(550), 0.675, 1e-3); // ease-in-out is symmetric
    EXPECT_NEAR(skeletonOpacity(3300), 0.9, 1e-9); // repeats
    EXPECT_LT(skeletonOpacity(200), 0.45 + 0.45 * 0.2); // slow start
    SkeletonBlock block(40, 40, 10);
    // The wide tolerance leaves room for time passing between creation and this check.
    EXPECT_NEAR(block.opacity(), 0.45, 0.02);
    EXPECT_EQ(block.size(), QSize(40, 40));
}

TEST(PlaceholdersTest, DropIndicatorGrowsInAndReversesSmoothly)
{
    DropIndicatorBar bar(true);
    auto *animation = bar.findChild<QVariantAnimation *>();
    ASSERT_TRUE(animation);
    // A bar created active grows in from nothing.
    EXPECT_EQ(bar.slotWidth(), 0);
    EXPECT_EQ(bar.sizeHint().width(), 0);
    // Half of the 250 ms run. The bar is a fifth of its slot, and the hint rounds the slot up and
    // adds 8: a slot of 17.5 would give a bar of 3.5 and a hint of 26.
    animation->setCurrentTime(125);
    const double halfway = bar.slotWidth();
    EXPECT_GT(halfway, 10); // ease-out: past the middle at half time
    EXPECT_LT(halfway, 20);
    EXPECT_NEAR(bar.barWidth(), halfway / 5, 1e-9);
    EXPECT_EQ(bar.sizeHint().width(), static_cast<int>(std::ceil(halfway)) + 8);

    // Toggled mid-way it turns back from where it stands.
    bar.setActive(false);
    EXPECT_NEAR(bar.slotWidth(), halfway, 1e-9);
    animation->setCurrentTime(250);
    EXPECT_EQ(bar.slotWidth(), 0);
    EXPECT_EQ(bar.barOpacity(), 0);
    EXPECT_EQ(bar.sizeHint().width(), 0); // no width, no margin

    DropIndicatorBar idle(false);
    EXPECT_EQ(idle.sizeHint().width(), 0);
    EXPECT_EQ(idle.findChild<QVariantAnimation *>()->state(), QAbstractAnimation::Stopped);
}

TEST(PlaceholdersTest, AppSkeletonShadowOnlyOnLightPalettes)
{
    for (const AppTheme &theme : {test::darkTheme(), test::lightTheme()}) {
        // The theme is shared by the whole process, so the last line of this test sets dark again
        // for the tests that follow.
        test::useTheme(theme);
        AppSkeleton skeleton;
        skeleton.resize(800, 500);
        const QImage image = skeleton.grab().toImage();
        // Just below the floating strip: the page colour on dark, darker on light.
        const QRect strip = skeleton.strip()->geometry();
        const int m = SkeletonPanel::kShadowMargin;
        // The strip's geometry includes the shadow margin, so m is taken off to find the visible
        // edge; the pixel lies 8 below that edge and 28 in from the left.
        const QColor below = image.pixelColor(strip.left() + m + 28, strip.bottom() - m + 8);
        const QColor page = theme.palette.page;
        if (theme.palette.isDark)
            EXPECT_EQ(below.rgb(), page.rgb());
        else
            EXPECT_LT(below.lightness(), page.lightness());
    }
    test::useTheme(test::darkTheme());
}

} // namespace
} // namespace tav::ui
