#pragma once

#include "brainstorm/logic/view/viewport.h"

#include <QColor>
#include <QSizeF>

class QPainter;

namespace tav::brainstorm {

// The dot grid beneath everything on the canvas: a dot on every canvas point whose coordinates
// are multiples of 20, moving with the pan. Paints in view coordinates.
struct DotGridPainter
{
    Viewport viewport;
    QColor dotColor;

    void paint(QPainter &painter, QSizeF box) const;
    bool shouldRepaint(const DotGridPainter &previous) const;
};

} // namespace tav::brainstorm
