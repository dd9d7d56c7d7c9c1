#pragma once

// The colours of board labels, shared by the cards and the task dialog.

#include "model/records/tag.h"
#include "ui/theme/app_theme.h"

#include <QColor>
#include <QList>

namespace tav::boards {

// Six colours: the theme's effective accent, then blue, green, amber, cyan and red.
QList<QColor> labelPalette(const ui::AppTheme &theme);
// A label's free colour when it has one (colorValue 0 or more, read as a palette value), else
// the label palette at colorIndex modulo 6 (negative indexes wrap: -1 is the last).
QColor labelColor(const ui::AppTheme &theme, const model::Tag &label);

} // namespace tav::boards
