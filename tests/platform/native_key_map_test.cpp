/*
 * Checks that Linux evdev codes and Mac key codes for the same physical key map to the same USB
 * usage. One table drives both lookups, so a row fails if either side disagrees with it. The other
 * tests cover codes without a key, which give 0, and the entry point that picks the mapping for
 * the system the test is built on.
 */
#include "platform/native_key_map.h"

#include <gtest/gtest.h>

namespace tav::platform {
namespace {

struct KeyCase
{
    const char *key;
    uint32_t evdev;
    uint32_t mac;
    // The keyboard page 7 sits above the low 16 bits and the key's number on that page within
    // them: A is 0x70004, page 7 and key 4.
    uint32_t usage;
};

// One row per key: the codes both systems report for the same position.
constexpr KeyCase kKeys[] = {
    {"A", 30, 0x00, 0x70004},
    {"Z", 44, 0x06, 0x7001D},
    {"Q", 16, 0x0C, 0x70014},
    {"W", 17, 0x0D, 0x7001A},
    {"M", 50, 0x2E, 0x70010},
    {"1", 2, 0x12, 0x7001E},
    {"5", 6, 0x17, 0x70022},
    {"6", 7, 0x16, 0x70023},
    {"0", 11, 0x1D, 0x70027},
    {"Return", 28, 0x24, 0x70028},
    {"Esc", 1, 0x35, 0x70029},
    {"Backspace", 14, 0x33, 0x7002A},
    {"Tab", 15, 0x30, 0x7002B},
    {"Space", 57, 0x31, 0x7002C},
    {"Minus", 12, 0x1B, 0x7002D},
    {"Equal", 13, 0x18, 0x7002E},
    {"[", 26, 0x21, 0x7002F},
    {"]", 27, 0x1E, 0x70030},
    {"\\", 43, 0x2A, 0x70031},
    {";", 39, 0x29, 0x70033},
    {"'", 40, 0x27, 0x70034},
    {"`", 41, 0x32, 0x70035},
    {",", 51, 0x2B, 0x70036},
    {".", 52, 0x2F, 0x70037},
    {"/", 53, 0x2C, 0x70038},
    {"F1", 59, 0x7A, 0x7003A},
    {"F5", 63, 0x60, 0x7003E},
    {"F10", 68, 0x6D, 0x70043},
    {"F11", 87, 0x67, 0x70044},
    {"F12", 88, 0x6F, 0x70045},
    {"Delete", 111, 0x75, 0x7004C},
    {"Right", 106, 0x7C, 0x7004F},
    {"Left", 105, 0x7B, 0x70050},
    {"Down", 108, 0x7D, 0x70051},
    {"Up", 103, 0x7E, 0x70052},
    {"Home", 102, 0x73, 0x7004A},
    {"End", 107, 0x77, 0x7004D},
    {"LeftShift", 42, 0x38, 0x700E1},
    {"LeftCtrl", 29, 0x3B, 0x700E0},
    {"LeftAlt", 56, 0x3A, 0x700E2},
    {"LeftCommand", 125, 0x37, 0x700E3},
    {"RightCommand", 126, 0x36, 0x700E7},
    {"ISO extra key", 86, 0x0A, 0x70064},
};

TEST(NativeKeyMapTest, BothSystemsNameTheSamePosition)
{
    for (const KeyCase &c : kKeys) {
        EXPECT_EQ(usbUsageFromEvdevCode(c.evdev), c.usage) << c.key;
        EXPECT_EQ(usbUsageFromMacKeyCode(c.mac), c.usage) << c.key;
    }
}

TEST(NativeKeyMapTest, UnknownCodesHaveNoUsage)
{
    EXPECT_EQ(usbUsageFromEvdevCode(0), 0u);
    // 84 is a gap inside the range, between F10 at 68 and F11 at 87, while 5000 lies far beyond
    // the codes in kKeys.
    EXPECT_EQ(usbUsageFromEvdevCode(84), 0u);
    EXPECT_EQ(usbUsageFromEvdevCode(5000), 0u);
    // Also a gap, between Backspace at 0x33 and Esc at 0x35.
    EXPECT_EQ(usbUsageFromMacKeyCode(0x34), 0u);
    EXPECT_EQ(usbUsageFromMacKeyCode(0xFF), 0u);
}

TEST(NativeKeyMapTest, NativeScanCodeOfThisSystem)
{
#ifdef __APPLE__
    // Two zeros must give A here, because 0x00 is the Mac code of A; in the other branch two zeros
    // mean no usage.
    EXPECT_EQ(usbUsageFromNativeScanCode(0, 0x00), 0x70004u);
#else
    // xcb key codes are evdev codes plus 8; synthesised events carry 0.
    EXPECT_EQ(usbUsageFromNativeScanCode(38, 0), 0x70004u);
    // 25 - 8 = 17, the evdev code of W.
    EXPECT_EQ(usbUsageFromNativeScanCode(25, 0), 0x7001Au);
    EXPECT_EQ(usbUsageFromNativeScanCode(0, 0), 0u);
    // 7 is below the offset of 8, so there is no evdev code to look up.
    EXPECT_EQ(usbUsageFromNativeScanCode(7, 0), 0u);
#endif
}

} // namespace
} // namespace tav::platform
