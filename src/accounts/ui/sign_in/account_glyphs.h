#pragma once

// The icon-font glyphs of the account screens.

#include "ui/theme/icons.h"

namespace tav::accounts::ui {

inline constexpr char32_t kMailGlyph = tav::ui::icons::mail;
inline constexpr char32_t kUserGlyph = tav::ui::icons::user;
inline constexpr char32_t kLockGlyph = tav::ui::icons::lock;
inline constexpr char32_t kEyeGlyph = tav::ui::icons::eye;
inline constexpr char32_t kEyeOffGlyph = tav::ui::icons::eyeOff;
inline constexpr char32_t kAlertGlyph = tav::ui::icons::alert;
inline constexpr char32_t kInfoGlyph = tav::ui::icons::info;
inline constexpr char32_t kTickGlyph = tav::ui::icons::check;
// Leaving: the session-ended notice and the removal badge.
inline constexpr char32_t kLeaveGlyph = tav::ui::icons::logOut;

} // namespace tav::accounts::ui
