#pragma once

#include "ui/theme/app_theme.h"

#include <QColor>

namespace tav::ui::test {

// The Dark and Light presets with the default violet accent.
AppTheme darkTheme();
AppTheme lightTheme();

// Installs the theme as the application's, as the application does.
void useTheme(const AppTheme &theme);

} // namespace tav::ui::test
