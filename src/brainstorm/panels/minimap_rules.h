#pragma once

// The geometry of the minimap: the canvas rectangle it shows, how that maps into its 180 × 120
// box, the pan that brings a pressed point to the middle of the canvas area, and the colour of a
// node. Plain functions, no window.

#include "model/records/brainstorm_node.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace tav::brainstorm {

struct Viewport;

inline constexpr QSizeF kMinimapBox {180.0, 120.0};
// The room around the nodes and the visible area (canvas units).
inline constexpr double kMinimapMargin = 100.0;

// The visible canvas area: (−pan / zoom) with the viewport size / zoom.
QRectF minimapVisibleArea(const Viewport &viewport, QSizeF viewportSize);

// The smallest rectangle holding every node box and the visible area, grown by 100 units on every
// side; (0, 0, viewport size) with no nodes.
QRectF minimapBounds(
    const QList<model::BrainstormNode> &nodes, const Viewport &viewport, QSizeF viewportSize);

// Bounds B drawn centred in the box at scale s = min(180 / bw, 120 / bh).
struct MinimapMapping
{
    QRectF bounds;
    double scale = 1;
    double ox = 0;
    double oy = 0;

    QPointF toBox(QPointF canvas) const
    {
        return {
            (canvas.x() - bounds.left()) * scale + ox, (canvas.y() - bounds.top()) * scale + oy};
    }
    // The rectangle in the box of a canvas rectangle, with its corners in order.
    QRectF toBox(const QRectF &canvas) const
    {
        return QRectF(toBox(canvas.topLeft()), toBox(canvas.bottomRight())).normalized();
    }
    QPointF toCanvas(QPointF box) const
    {
        return {bounds.left() + (box.x() - ox) / scale, bounds.top() + (box.y() - oy) / scale};
    }
};
MinimapMapping minimapMapping(const QRectF &bounds);

// The canvas pan that brings the canvas point under a box point p to the middle of the canvas
// area, at the unchanged zoom.
QPointF minimapPointToPan(
    const MinimapMapping &mapping, QPointF boxPoint, double zoom, QSizeF viewportSize);

// The colour value a node is drawn in: its fill where it has one of its own (a text node with a
// fill colour), else its outline colour (the ink of a pen stroke; the grey of none).
qint64 minimapColorValue(const model::BrainstormNode &node);
// A colour value's colour with the alpha set to 179.
QColor minimapNodeColor(qint64 colorValue);

} // namespace tav::brainstorm
