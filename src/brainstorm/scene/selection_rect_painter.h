#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

namespace tav::brainstorm {

// The rubber band of a marquee selection, between its two corners in view coordinates.
struct SelectionRectPainter
{
    QPointF start;
    QPointF end;
    QColor color;

    void paint(QPainter &painter) const;
    bool shouldRepaint(const SelectionRectPainter &previous) const;
};

} // namespace tav::brainstorm
