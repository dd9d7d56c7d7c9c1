/*
 * Picks a label's colour: its own free colour first, otherwise one of six from a palette built
 * anew for the given theme.
 */
#include "boards/cards/label_colors.h"

#include "ui/theme/colors.h"
#include "ui/theme/palette_colors.h"

namespace tav::boards {

QList<QColor> labelPalette(const ui::AppTheme &theme)
{
    return {ui::effectiveAccentColor(theme), ui::argb(0xFF3B82F6), ui::argb(0xFF10B981),
        ui::argb(0xFFF59E0B), ui::argb(0xFF06B6D4), ui::argb(0xFFEF4444)};
}

QColor labelColor(const ui::AppTheme &theme, const model::Tag &label)
{
    if (label.colorValue >= 0)
        return ui::paletteColor(label.colorValue);
    // For -7 the first remainder is -1, and adding 6 gives 5.
    const qint64 index = ((label.colorIndex % 6) + 6) % 6;
    return labelPalette(theme).at(index);
}

} // namespace tav::boards
