#pragma once

// The texts of the session notices and the motion of the removal badge, without a window.

#include <QString>

namespace tav::accounts::ui {

// "The owner of "<name>" removed you ..."; the name is taken as it is (shown as plain text).
QString removedFromSpaceText(const QString &spaceName);

// One frame of the removal badge at progress t (0 to 1 over its 1.4 s).
struct BadgeFrame
{
    double ringDiameter = 0; // of the fading red ring
    double ringOpacity = 0;
    double iconOpacity = 0;
    double iconOffset = 0; // to the right of the centre
};

constexpr int kBadgeSize = 96;
constexpr int kBadgeDurationMs = 1400;
BadgeFrame removedBadgeFrame(double t);

} // namespace tav::accounts::ui
