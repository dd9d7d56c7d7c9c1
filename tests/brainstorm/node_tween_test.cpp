/*
 * Checks values that glide to a target over a fixed time, and the mixing of colours. The caller
 * passes the time in milliseconds to each query, so the tests need no clock and can ask for exact
 * moments.
 */
#include "brainstorm/logic/view/node_tween.h"
#include "brainstorm/logic/view/viewport.h"

#include <gtest/gtest.h>

namespace tav::brainstorm {
namespace {

TEST(NodeTweenTest, GlidesFromTheShownValueAlongItsCurve)
{
    NodeTween scale(1.0, kNodeScaleMs, TweenCurve::easeOut);
    EXPECT_FALSE(scale.isRunning(0));
    scale.setTarget(1.04, 1000);
    EXPECT_TRUE(scale.isRunning(1000));
    EXPECT_DOUBLE_EQ(scale.value(1000), 1.0);
    // The glide lasts 140 ms, so 1070 is its half-way point.
    EXPECT_DOUBLE_EQ(scale.value(1070), 1.0 + 0.04 * cubicTiming(0, 0, 0.58, 1, 0.5));
    EXPECT_GT(scale.value(1070), 1.02); // eased out: past the middle at half time
    EXPECT_DOUBLE_EQ(scale.value(1140), 1.04);
    EXPECT_FALSE(scale.isRunning(1140));

    // Turning back half-way starts from where the value is then.
    NodeTween fade(0.0, kAnchorFadeMs, TweenCurve::linear);
    fade.setTarget(1.0, 0);
    EXPECT_DOUBLE_EQ(fade.value(75), 0.5);
    fade.setTarget(0.0, 75);
    EXPECT_DOUBLE_EQ(fade.value(75), 0.5);
    // The way back takes the full 150 ms again, from 0.5: after 75 ms half of it is left.
    EXPECT_DOUBLE_EQ(fade.value(150), 0.25);
    EXPECT_DOUBLE_EQ(fade.value(225), 0.0);
    // The same target again does not restart the glide.
    fade.setTarget(0.0, 200);
    // A restart at 200 would still be above 0 here.
    EXPECT_DOUBLE_EQ(fade.value(225), 0.0);

    NodeTween handle(0.0, kRotateHandleFadeMs, TweenCurve::linear);
    handle.setTarget(1.0, 0);
    EXPECT_DOUBLE_EQ(handle.value(60), 0.5);
    handle.jump(0.3);
    EXPECT_FALSE(handle.isRunning(61));
    EXPECT_DOUBLE_EQ(handle.value(61), 0.3);
}

TEST(NodeTweenTest, ColoursMixChannelByChannel)
{
    EXPECT_EQ(mixColors(QColor(0, 0, 0, 0), QColor(200, 100, 50, 255), 0.0), QColor(0, 0, 0, 0));
    EXPECT_EQ(mixColors(QColor(0, 0, 0), QColor(200, 100, 50), 1.0), QColor(200, 100, 50));
    // Alpha is mixed like the other channels and does not weight them, so red is 100 even from a
    // transparent start.
    const QColor half = mixColors(QColor(0, 0, 0, 0), QColor(200, 100, 50, 255), 0.5);
    EXPECT_NEAR(half.red(), 100, 1);
    EXPECT_NEAR(half.green(), 50, 1);
    EXPECT_NEAR(half.alpha(), 128, 1);
}

} // namespace
} // namespace tav::brainstorm
