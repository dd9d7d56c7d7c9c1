/*
 * Looks up stored colours in the palette and sets opacity on a copy.
 */
#include "brainstorm/scene/canvas_colors.h"

#include "ui/theme/palette_colors.h"

#include <cmath>

namespace tav::brainstorm {

QColor CanvasColors::colorOf(qint64 value)
{
    return ui::paletteColor(value);
}

QColor CanvasColors::withOpacity(QColor color, double opacity)
{
    // 0.5 gives 127.5, rounded to 128.
    color.setAlpha(int(std::lround(255 * opacity)));
    return color;
}

} // namespace tav::brainstorm
