/*
 * Fills the box with evenly spaced dots laid out by dotGrid, and paints nothing when that gives no
 * grid.
 */
#include "brainstorm/dot_grid_painter.h"

#include "brainstorm/painter_geometry.h"

#include <QPainter>

namespace tav::brainstorm {

void DotGridPainter::paint(QPainter &painter, QSizeF box) const
{
    const auto grid = dotGrid(viewport.pan, viewport.zoom);
    if (!grid)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor);
    const double r = grid->radius;
    // With origin 4, spacing 20 and width 50, the columns stand at 4, 24 and 44; the loops end
    // only if the spacing is above 0.
    for (double x = grid->origin.x(); x < box.width(); x += grid->spacing)
        for (double y = grid->origin.y(); y < box.height(); y += grid->spacing)
            painter.drawEllipse(QPointF(x, y), r, r);
    painter.restore();
}

bool DotGridPainter::shouldRepaint(const DotGridPainter &previous) const
{
    return viewport != previous.viewport || dotColor != previous.dotColor;
}

} // namespace tav::brainstorm
