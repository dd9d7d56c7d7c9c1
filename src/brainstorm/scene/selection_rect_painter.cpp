/*
 * Draws a marquee in three passes, a faint fill, a half-transparent outline and opaque dashes on
 * top, and tells whether a new state needs a repaint.
 */
#include "brainstorm/scene/selection_rect_painter.h"

#include "brainstorm/logic/geometry/painter_geometry.h"

#include <QPainter>

namespace tav::brainstorm {

namespace {
QColor atOpacity(QColor c, double opacity)
{
    c.setAlpha(qRound(255 * opacity));
    return c;
}
} // namespace

void SelectionRectPainter::paint(QPainter &painter) const
{
    const QRectF r = marqueeRect(start, end);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(r, atOpacity(color, 0.1));
    painter.setPen(QPen(atOpacity(color, 0.5), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    QPen dash(color, 2);
    // Flat caps end each dash at its endpoints; square ones would add 1 unit at both ends and
    // narrow the gaps.
    dash.setCapStyle(Qt::FlatCap);
    painter.setPen(dash);
    const auto dashes = marqueeDashes(r);
    painter.drawLines(dashes.constData(), int(dashes.size()));
    painter.restore();
}

bool SelectionRectPainter::shouldRepaint(const SelectionRectPainter &previous) const
{
    return start != previous.start || end != previous.end || color != previous.color;
}

} // namespace tav::brainstorm
