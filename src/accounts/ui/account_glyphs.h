#pragma once

// The icon-font glyphs of the account screens, by the code points of the bundled Lucide font.

namespace tav::accounts::ui {

inline constexpr char32_t kMailGlyph = 0xE112;
inline constexpr char32_t kUserGlyph = 0xE19E;
inline constexpr char32_t kLockGlyph = 0xE10E;
inline constexpr char32_t kEyeGlyph = 0xE0BE;
inline constexpr char32_t kEyeOffGlyph = 0xE0BF;
inline constexpr char32_t kAlertGlyph = 0xE07B; // circle-alert
inline constexpr char32_t kInfoGlyph = 0xE0FE;
inline constexpr char32_t kTickGlyph = 0xE070; // check
// Leaving: the session-ended notice and the removal badge.
inline constexpr char32_t kLeaveGlyph = 0xE111; // log-out

} // namespace tav::accounts::ui
