/*
 * Translates between stored integer colour values and colours, with the value's range deciding how
 * it is read.
 */
#include "ui/theme/palette_colors.h"

#include "ui/theme/colors.h"

namespace tav::ui {

const QList<QColor> &applicationPalette()
{
    // Stored values refer to positions, so reordering would recolour existing records. Entries 0
    // and 7 are equal, so a colour does not identify one index.
    static const QList<QColor> palette {
        argb(0xFF8B5CF6),
        argb(0xFF3B82F6),
        argb(0xFF10B981),
        argb(0xFFF59E0B),
        argb(0xFF06B6D4),
        argb(0xFFEF4444),
        argb(0xFFEC4899),
        argb(0xFF8B5CF6),
        argb(0xFF6366F1),
        argb(0xFF14B8A6),
        argb(0xFFF97316),
        argb(0xFF84CC16),
    };
    return palette;
}

QColor noColorGrey()
{
    return argb(0xFF6B7280);
}

QColor paletteColor(qint64 value)
{
    if (value < 0)
        return noColorGrey();
    // For example, 14 selects entry 2.
    if (value < 1000)
        return applicationPalette().at(static_cast<int>(value % 12));
    return argb(static_cast<quint32>(value & 0xFFFFFFFF));
}

qint64 colorValueOf(const QColor &color)
{
    return static_cast<qint64>(argbValue(color));
}

} // namespace tav::ui
