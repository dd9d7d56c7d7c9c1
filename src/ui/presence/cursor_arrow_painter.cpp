/*
 * Builds the arrow's outline by scaling a 13 by 19 design box, then paints it in three layers and
 * leaves the painter's state as it was.
 */
#include "ui/presence/cursor_arrow_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace tav::ui {

QPolygonF cursorArrowPolygon(QSizeF size)
{
    static const QPointF design[]
        = {{0, 0}, {0, 16}, {4.5, 12}, {7.5, 19}, {10, 18}, {7, 11}, {13, 11}};
    QPolygonF polygon;
    for (const QPointF &p : design)
        polygon << QPointF(p.x() * size.width() / 13, p.y() * size.height() / 19);
    return polygon;
}

void paintCursorArrow(QPainter &painter, QSizeF size, const QColor &color)
{
    QPainterPath path;
    path.addPolygon(cursorArrowPolygon(size));
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A centred stroke 3 wide reaches 1.5 outside the outline; the last stroke covers 0.5 of that,
    // so a dark rim of 1 stays visible.
    painter.strokePath(
        path, QPen(QColor(0x0A, 0x0A, 0x0A), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, color);
    painter.strokePath(path, QPen(color, 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.restore();
}

} // namespace tav::ui
