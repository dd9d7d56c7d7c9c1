#pragma once

#include <cstdint>

namespace tav::platform {

// Physical keys are named by their USB HID usage on the keyboard page: 0x70000 plus the usage id
// (A is 0x70004). These functions translate the key codes the systems report; 0 means the key
// has no usage in the table.

// Of a Linux evdev key code (the X11/xcb native scan code minus 8).
uint32_t usbUsageFromEvdevCode(uint32_t code);

// Of a macOS virtual key code.
uint32_t usbUsageFromMacKeyCode(uint32_t code);

// Of the native scan code the toolkit reports for a key event on the running system (the macOS
// virtual key code there, the xcb scan code elsewhere); 0 when the event carries none.
uint32_t usbUsageFromNativeScanCode(uint32_t nativeScanCode, uint32_t nativeVirtualKey);

} // namespace tav::platform
