#pragma once

// Glyphs of the bundled Lucide icon font that the week planner draws (see ui/icons.h for the
// shared ones).

namespace tav::week::icons {

inline constexpr char32_t pin = 0xF450;
inline constexpr char32_t pinOff = 0xF451;
inline constexpr char32_t clock = 0xF221;
inline constexpr char32_t calendar = 0xF1D2;
inline constexpr char32_t clipboardPaste = 0xF21D;
inline constexpr char32_t pencil = 0xF43D;
inline constexpr char32_t copy = 0xF252;
inline constexpr char32_t trash = 0xF546;
inline constexpr char32_t deadline = 0xF2E5; // flag
inline constexpr char32_t previous = 0xF1F9;
inline constexpr char32_t next = 0xF1FB;
inline constexpr char32_t plus = 0xF45E;
inline constexpr char32_t x = 0xF59E;

} // namespace tav::week::icons
