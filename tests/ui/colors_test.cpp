/*
 * Fixes the colour arithmetic that the widgets build on: turning a stored number into a colour and
 * back, mixing, replacing alpha, and choosing readable text. The tests are tables of inputs and
 * exact ARGB results, so a change in rounding, clamping or the meaning of a value shows up as a
 * differing number. No theme or widget is needed.
 */
#include "ui/theme/colors.h"
#include "ui/theme/palette_colors.h"

#include <gtest/gtest.h>

namespace tav::ui {
namespace {

TEST(PaletteColorTest, ValuesMapToPaletteGreyOrArgb)
{
    struct Case
    {
        qint64 value;
        quint32 argb;
    };
    // Negative values give the grey, 0 to 999 index the palette modulo its 12 entries, and from
    // 1000 on the number is ARGB. So 999 gives entry 3, as 999 - 83 * 12 = 3, while 1000 is the
    // nearly black, fully transparent 0x000003E8.
    const Case cases[] = {
        {-1, 0xFF6B7280}, {-1000000, 0xFF6B7280}, {0, 0xFF8B5CF6}, {7, 0xFF8B5CF6},
        {12, 0xFF8B5CF6}, {2, 0xFF10B981}, {10, 0xFFF97316}, {11, 0xFF84CC16}, {999, 0xFFF59E0B},
        {1000, 0x000003E8}, {4287323382, 0xFF8B5CF6}, {4282090230, 0xFF3B82F6},
        {(qint64(0x7) << 32) | 0x80112233, 0x80112233}, // bits above 31 are ignored
    };
    for (const Case &c : cases)
        EXPECT_EQ(paletteColor(c.value).rgba(), c.argb) << c.value;
}

TEST(PaletteColorTest, ColorValueOfIsTheUnsignedArgb)
{
    // The result has to be unsigned: read as a signed 32-bit number, 0xFF8B5CF6 would be negative
    // and mean no colour.
    EXPECT_EQ(colorValueOf(argb(0xFF8B5CF6)), 4287323382);
    EXPECT_EQ(colorValueOf(paletteColor(4287323382)), 4287323382);
    EXPECT_EQ(colorValueOf(argb(0xFFFFFFFF)), 4294967295);
    // Transparent black reads back as a palette index.
    EXPECT_EQ(colorValueOf(argb(0x00000000)), 0);
    EXPECT_EQ(paletteColor(colorValueOf(argb(0x00000000))).rgba(), 0xFF8B5CF6u);
    EXPECT_EQ(applicationPalette().size(), 12);
}

TEST(ColorsTest, MixInterpolatesClampsAndExtrapolates)
{
    struct Case
    {
        quint32 a, b;
        double t;
        quint32 expected;
    };
    // Each channel is a + (b - a) * t, rounded and then held to 0..255. For t = 1.95 that is 10 +
    // 21 * 1.95 = 50.95, so 51 or 0x33; for t = 3 it is 32 + 208 * 3 = 656, held at 255.
    const Case cases[] = {
        {0xFF000000, 0xFFFFFFFF, 0.0, 0xFF000000}, {0xFF000000, 0xFFFFFFFF, 1.0, 0xFFFFFFFF},
        {0xFF000000, 0xFFFFFFFF, 0.5, 0xFF808080},
        {0xFF0A0A0A, 0xFF1F1F1F, 1.95, 0xFF333333}, // extrapolates beyond b
        {0xFF0A0A0A, 0xFF1F1F1F, 0.46, 0xFF141414},
        {0xFF202020, 0xFFF0F0F0, 3.0, 0xFFFFFFFF}, // clamped at 1
        {0xFF808080, 0xFF000000, 2.5, 0xFF000000}, // clamped at 0
        {0x00FF0000, 0xFFFF0000, 0.5, 0x80FF0000}, // alpha mixes too
    };
    for (const Case &c : cases)
        EXPECT_EQ(mix(argb(c.a), argb(c.b), c.t).rgba(), c.expected)
            << std::hex << c.a << " " << c.b << " " << c.t;
}

TEST(ColorsTest, OpacityReplacesAlpha)
{
    // The old alpha is replaced, not multiplied, so 0x80 becomes 0xFF at opacity 1. Otherwise the
    // opacity is scaled and rounded: 0.12 * 255 = 30.6 gives 31, or 0x1F.
    EXPECT_EQ(withOpacity(argb(0x80112233), 1.0).rgba(), 0xFF112233u);
    EXPECT_EQ(withOpacity(argb(0xFF8B5CF6), 0.12).rgba(), 0x1F8B5CF6u);
    EXPECT_EQ(withOpacity(argb(0xFFEF4444), 0.1).rgba(), 0x1AEF4444u);
    EXPECT_EQ(withOpacity(argb(0xFF000000), 0.62).rgba(), 0x9E000000u);
}

TEST(ColorsTest, LuminanceAndReadableText)
{
    EXPECT_DOUBLE_EQ(relativeLuminance(argb(0xFF000000)), 0.0);
    EXPECT_NEAR(relativeLuminance(argb(0xFFFFFFFF)), 1.0, 1e-12);
    EXPECT_NEAR(relativeLuminance(argb(0x00FFFFFF)), 1.0, 1e-12); // alpha ignored
    struct Case
    {
        quint32 background, text;
    };
    // The green 10B981 gets white text although 111111 would contrast more with it, so the choice
    // is not simply the higher contrast ratio.
    const Case cases[] = {
        {0xFFD4D4D4, 0xFF111111},
        {0xFF8B5CF6, 0xFFFFFFFF},
        {0xFFFFFFFF, 0xFF111111},
        {0xFF000000, 0xFFFFFFFF},
        {0xFF10B981, 0xFFFFFFFF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readableTextColor(argb(c.background)).rgba(), c.text) << std::hex << c.background;
    // The ratio is (lighter + 0.05) / (darker + 0.05), here 1.05 / 0.05 = 21, whichever colour
    // comes first.
    EXPECT_NEAR(contrastRatio(argb(0xFF000000), argb(0xFFFFFFFF)), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(argb(0xFFFFFFFF), argb(0xFF000000)), 21.0, 1e-9);
    EXPECT_DOUBLE_EQ(contrastRatio(argb(0xFF777777), argb(0xFF777777)), 1.0);
}

} // namespace
} // namespace tav::ui
