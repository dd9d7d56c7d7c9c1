#pragma once

#include <QColor>
#include <QPolygonF>
#include <QSizeF>

class QPainter;

namespace tav::ui {

// The outline of a pointer arrow in its 13 by 19 design box, scaled to the given size.
QPolygonF cursorArrowPolygon(QSizeF size);

// A co-worker's pointer arrow at (0, 0): a dark rim 3 wide, the colour's fill and a 1-wide line
// in the colour on top.
void paintCursorArrow(QPainter &painter, QSizeF size, const QColor &color);

} // namespace tav::ui
