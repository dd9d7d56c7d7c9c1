/*
 * Turns the bar's inner width into sizes and switches: 968 gives a 368 px switcher, the label and
 * the wordmark.
 */
#include "app/shell/top_bar_layout.h"

#include <algorithm>

namespace tav::app {

TopBarLayout topBarLayout(double innerWidth)
{
    TopBarLayout layout {};
    layout.quickSwitcherWidth = std::clamp(innerWidth - 600.0, 200.0, 620.0);
    layout.showNewLabel = innerWidth >= 700;
    layout.newButtonPadding = layout.showNewLabel ? 14 : 9;
    layout.showWordmark = innerWidth >= 820;
    return layout;
}

} // namespace tav::app
