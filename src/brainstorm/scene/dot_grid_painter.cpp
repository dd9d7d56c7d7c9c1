/*
 * Paints the dot grid by drawing one dot into a small sprite and stamping it on each grid point
 * from the grid's origin to the far edges of the box; when dotGrid gives no grid, nothing is
 * drawn.
 */
#include "brainstorm/scene/dot_grid_painter.h"

#include "brainstorm/logic/geometry/painter_geometry.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace tav::brainstorm {

void DotGridPainter::paint(QPainter &painter, QSizeF box) const
{
    const auto grid = dotGrid(viewport.pan, viewport.zoom);
    if (!grid)
        return;
    // The dots are at most 2.4 px across: one anti-aliased dot is drawn into a small sprite,
    // which is then copied to every grid point (at whole device pixels).
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Two pixels more than the dot leave room for its soft edge: radius 1.2 at ratio 2 gives
    // ceil(4.8) + 2 = 7.
    const int side = int(std::ceil(2 * grid->radius * dpr)) + 2;
    QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    {
        QPainter dot(&sprite);
        dot.setRenderHint(QPainter::Antialiasing);
        dot.setPen(Qt::NoPen);
        dot.setBrush(dotColor);
        dot.drawEllipse(QPointF(side / 2.0, side / 2.0), grid->radius * dpr, grid->radius * dpr);
    }
    sprite.setDevicePixelRatio(dpr);
    const double half = side / 2.0 / dpr;
    // Written as a negation so that a spacing that is not a number ends here too, before the
    // divisions.
    if (!(grid->spacing > 0))
        return;
    // With height 100, origin 5 and spacing 20 this is ceil(4.75) = 5 rows, at 5, 25, 45, 65 and
    // 85.
    const int rows = int(std::ceil((box.height() - grid->origin.y()) / grid->spacing));
    const int columns = int(std::ceil((box.width() - grid->origin.x()) / grid->spacing));
    for (int row = 0; row < rows; ++row) {
        const double y = grid->origin.y() + row * grid->spacing;
        for (int column = 0; column < columns; ++column) {
            const double x = grid->origin.x() + column * grid->spacing;
            painter.drawImage(QPointF(std::round(x - half), std::round(y - half)), sprite);
        }
    }
}

bool DotGridPainter::shouldRepaint(const DotGridPainter &previous) const
{
    return viewport != previous.viewport || dotColor != previous.dotColor;
}

} // namespace tav::brainstorm
