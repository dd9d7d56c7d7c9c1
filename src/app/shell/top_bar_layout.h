#pragma once

namespace tav::app {

// The sizes of the top bar that follow from the width inside its padding.
struct TopBarLayout
{
    double quickSwitcherWidth; // clamp(w - 600, 200, 620)
    bool showNewLabel; // "New" is spelled out from 700 px on
    double newButtonPadding; // 14 px with the label, 9 px without
    bool showWordmark; // the wordmark follows the logo from 820 px on
};

inline constexpr double kTopBarHeight = 52;
inline constexpr double kTopBarSidePadding = 16;

TopBarLayout topBarLayout(double innerWidth);

} // namespace tav::app
