#pragma once

#include "brainstorm/logic/pen/shape_morph.h"
#include "brainstorm/logic/view/viewport.h"
#include "model/records/brainstorm_node.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSet>

#include <optional>

class QPainter;

namespace tav::brainstorm {

// The ink layer above the node views: every pen stroke in its recognised form, the frames of
// selected strokes, the handles of a selected free curve, the stroke being drawn, the morph from
// the drawn stroke to its shape, and the pen or eraser cursor. Paints in view coordinates.
struct WhiteboardPainter
{
    QList<model::BrainstormNode> strokes;
    Viewport viewport;
    QSet<QString> selectedIds;
    QColor accent;
    QList<QPointF> handles; // canvas units
    std::optional<QString> handleStrokeId;
    QColor handleFill;
    std::optional<QList<QPointF>> liveStroke; // canvas units
    QColor penColor;
    double penWidth = 3;
    std::optional<ShapeMorph> morph;
    std::optional<QPointF> pointer; // canvas units
    QColor cursorColor;
    double cursorRadius = 0;

    void paint(QPainter &painter, const QRectF &exposed) const;
    bool shouldRepaint(const WhiteboardPainter &previous) const;
};

// The figure of a stroke kind through view points, as drawn.
QPainterPath inkShapePath(model::StiftForm kind, const QList<QPointF> &viewPoints);

} // namespace tav::brainstorm
