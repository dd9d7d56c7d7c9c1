/*
 * Paints the ink layer from the painter's own fields, which it reads and does not change: stored
 * strokes first, then handles, the cursor, and last the stroke in progress or its morph. Canvas
 * points pass through the viewport before a path is built, so pen widths are multiplied by the
 * zoom while frames and handles keep their size. shouldRepaint compares two such painters to tell
 * whether the layer must be drawn again.
 */
#include "brainstorm/scene/whiteboard_painter.h"

#include "brainstorm/logic/pen/stroke_geometry.h"
#include "brainstorm/scene/canvas_colors.h"
#include "ui/theme/palette_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace tav::brainstorm {

namespace {

QPen inkPen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QList<QPointF> toView(const QList<QPointF> &points, const Viewport &vp)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF &p : points)
        out.append(vp.toScreen(p));
    return out;
}

} // namespace

// Takes points already in view coordinates. Stored strokes, the live stroke and a finished morph
// share this path, so ink keeps its form when it passes from one to the next.
QPainterPath inkShapePath(model::StiftForm kind, const QList<QPointF> &viewPoints)
{
    return strokeShapePath(kind, viewPoints);
}

void WhiteboardPainter::paint(QPainter &p, const QRectF &exposed) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const double zoom = viewport.zoom;
    for (const auto &node : strokes) {
        const QRectF box = viewport.toScreen(QRectF(node.x, node.y, node.width, node.height));
        const double w = node.strokeWidth > 0 ? node.strokeWidth : 2.0;
        // The margin leaves room for ink and frame outside the node's rectangle: width 2 at zoom 3
        // gives 2 * 3 + 8 = 14 on each side.
        if (!box.adjusted(-w * zoom - 8, -w * zoom - 8, w * zoom + 8, w * zoom + 8)
                 .intersects(exposed))
            continue;
        const QList<QPointF> points = strokePoints(node);
        if (points.size() < 2)
            continue;
        const QList<QPointF> view = toView(points, viewport);
        QColor color = ui::paletteColor(node.colorIndex);
        color.setAlpha(255);
        p.setPen(inkPen(color, w * zoom));
        p.drawPath(inkShapePath(strokeKind(node), view));
        // The stroke that shows handles gets no frame; with no handleStrokeId set, each selected
        // stroke does.
        if (selectedIds.contains(node.id) && handleStrokeId != node.id) {
            p.setPen(QPen(CanvasColors::withOpacity(accent, 0.7), 1));
            p.drawRoundedRect(QPolygonF(view).boundingRect().adjusted(-6, -6, 6, 6), 4, 4);
        }
    }
    for (const QPointF &h : handles) {
        const QRectF r(viewport.toScreen(h) - QPointF(6, 6), QSizeF(12, 12));
        p.setPen(QPen(accent, 2));
        p.setBrush(handleFill);
        p.drawRoundedRect(r, 2, 2);
    }
    // The handles left their fill in the painter; without this reset the cursor and the ink paths
    // below would be filled.
    p.setBrush(Qt::NoBrush);
    if (pointer && cursorRadius > 0) {
        const double r = std::max(cursorRadius, 3.0);
        p.setPen(QPen(CanvasColors::withOpacity(cursorColor, 0.75), 1));
        p.drawEllipse(viewport.toScreen(*pointer), r, r);
    }
    // A morph takes precedence over the live stroke. From 0.999 on it is drawn by its recognised
    // kind, before that as a smooth curve through the blended points.
    if (!morph) {
        if (liveStroke && liveStroke->size() >= 2) {
            p.setPen(inkPen(penColor, penWidth * zoom));
            p.drawPath(inkShapePath(model::StiftForm::kurve, toView(*liveStroke, viewport)));
        }
    } else if (morph->progress >= 0.999) {
        p.setPen(inkPen(penColor, penWidth * zoom));
        p.drawPath(inkShapePath(morph->shape.kind, toView(morph->shape.points, viewport)));
    } else {
        const QList<QPointF> blend = morph->blend();
        if (blend.size() >= 2) {
            p.setPen(inkPen(penColor, penWidth * zoom));
            p.drawPath(smoothCurvePath(toView(blend, viewport), morph->shape.closed));
        }
    }
    p.restore();
}

bool WhiteboardPainter::shouldRepaint(const WhiteboardPainter &o) const
{
    // The has_value test comes first, so o.morph is read only when both hold one. Lists are
    // compared by shared data, which costs the same at any length; equal points in separate
    // buffers count as changed.
    const bool morphResultChanged = morph.has_value() != o.morph.has_value()
        || (morph && !morph->shape.points.isSharedWith(o.morph->shape.points));
    const bool liveChanged = liveStroke.has_value() != o.liveStroke.has_value()
        || (liveStroke && !liveStroke->isSharedWith(*o.liveStroke));
    return !strokes.isSharedWith(o.strokes) || liveChanged || selectedIds != o.selectedIds
        || morphResultChanged || viewport != o.viewport || cursorRadius != o.cursorRadius
        || (morph && o.morph && morph->progress != o.morph->progress)
        || handleStrokeId != o.handleStrokeId || cursorColor != o.cursorColor
        || handleFill != o.handleFill || handles != o.handles;
}

} // namespace tav::brainstorm
