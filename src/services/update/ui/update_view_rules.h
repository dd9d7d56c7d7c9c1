#pragma once

// The rules of the update screens, without windows: which banner the slot shows, the texts,
// and when the expiry banner is emphasised.

#include "services/update/update_state.h"

#include <QString>

namespace tav::update::ui {

// Lucide glyphs of the update screens.
inline constexpr char32_t kLockIcon = 62088;
inline constexpr char32_t kCopyIcon = 62034;
inline constexpr char32_t kCheckIcon = 61934;
inline constexpr char32_t kClockIcon = 61985;
inline constexpr char32_t kNewVersionIcon = 61760;
inline constexpr char32_t kCloseIcon = 62878;
inline constexpr char32_t kFeedbackIcon = 62414;

enum class BannerKind { none, expiry, update };

// A warning shows the expiry banner; otherwise a manual offer shows the update banner.
BannerKind bannerFor(const VersionLockStatus &lock, const UpdatePhase &phase);

// "This version of Tavrino stops working in 1 day. Update now to keep using it." (n days).
QString expiryText(int daysLeft);
// Under 8 days the banner is tinted with the accent and its text is heavier.
bool expiryEmphasised(int daysLeft);

QString updateBannerText(const QString &version);
// The banner after a downloaded package was refused: it says that nothing was installed.
QString updateRefusedText(const QString &version);
QString updateReadyText(const QString &version);
QString updateRequiredText(const QString &minimum);

enum class CardForm { none, ready, scheduled };
CardForm cardFor(const UpdatePhase &phase);

} // namespace tav::update::ui
