/*
 * Maps a stored colour number to the colour it is painted with, and gives a colour another
 * opacity.
 */
#include "brainstorm/canvas_colors.h"

#include <cmath>

namespace tav::brainstorm {

QColor CanvasColors::colorOf(qint64 value)
{
    static constexpr QRgb kPalette[12]
        = {0xFF8B5CF6, 0xFF3B82F6, 0xFF10B981, 0xFFF59E0B, 0xFF06B6D4, 0xFFEF4444, 0xFFEC4899,
            0xFF8B5CF6, 0xFF6366F1, 0xFF14B8A6, 0xFFF97316, 0xFF84CC16};
    if (value < 0)
        return QColor::fromRgba(0xFF6B7280);
    // 14 % 12 = 2 picks the green; from 1000 on, the low 32 bits are the ARGB value.
    if (value < 1000)
        return QColor::fromRgba(kPalette[value % 12]);
    return QColor::fromRgba(QRgb(quint32(value & 0xFFFFFFFF)));
}

QColor CanvasColors::withOpacity(QColor color, double opacity)
{
    color.setAlpha(int(std::lround(255 * opacity)));
    return color;
}

} // namespace tav::brainstorm
