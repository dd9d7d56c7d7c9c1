/*
 * Declares the dark and light test themes and the call that applies one.
 */
#pragma once

#include "ui/theme/app_theme.h"

namespace tav::accounts::ui::test {

tav::ui::AppTheme darkTheme();
tav::ui::AppTheme lightTheme();
void useTheme(const tav::ui::AppTheme &theme);

} // namespace tav::accounts::ui::test
