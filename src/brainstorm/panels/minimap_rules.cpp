/*
 * Turns a pan, a zoom and the node boxes into the canvas rectangle the minimap shows, fits that
 * rectangle into the fixed box, and turns a point of the box back into a pan. The bounds feed the
 * mapping and the mapping feeds the pan, so drawing and pressing can rest on the same rectangle.
 * The colour choice stands apart from this geometry.
 */
#include "brainstorm/panels/minimap_rules.h"

#include "brainstorm/logic/view/viewport.h"
#include "ui/theme/palette_colors.h"

#include <algorithm>
#include <cmath>

namespace tav::brainstorm {

QRectF minimapVisibleArea(const Viewport &viewport, QSizeF viewportSize)
{
    // A canvas point c appears at c × zoom + pan, so the left edge of the view is where that gives
    // 0. A pan of −200 at zoom 2 in a view 800 wide gives left 100 and width 400. The zoom must
    // not be 0.
    return {-viewport.pan.x() / viewport.zoom, -viewport.pan.y() / viewport.zoom,
        viewportSize.width() / viewport.zoom, viewportSize.height() / viewport.zoom};
}

QRectF minimapBounds(
    const QList<model::BrainstormNode> &nodes, const Viewport &viewport, QSizeF viewportSize)
{
    if (nodes.isEmpty())
        return {QPointF(0, 0), viewportSize};
    const QRectF visible = minimapVisibleArea(viewport, viewportSize);
    double left = visible.left();
    double top = visible.top();
    double right = visible.right();
    double bottom = visible.bottom();
    for (const auto &n : nodes) {
        // A node of negative size still counts by both of its corners.
        left = std::min({left, n.x, n.x + n.width});
        top = std::min({top, n.y, n.y + n.height});
        right = std::max({right, n.x, n.x + n.width});
        bottom = std::max({bottom, n.y, n.y + n.height});
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom))
        .adjusted(-kMinimapMargin, -kMinimapMargin, kMinimapMargin, kMinimapMargin);
}

MinimapMapping minimapMapping(const QRectF &bounds)
{
    MinimapMapping m;
    m.bounds = bounds;
    const double bw = bounds.width();
    const double bh = bounds.height();
    // The smaller ratio makes both sides fit. Bounds of 1000 × 400 give min(0.18, 0.3) = 0.18, so
    // the drawing is 180 × 72 with ox 0 and oy 24.
    m.scale = std::min(kMinimapBox.width() / bw, kMinimapBox.height() / bh);
    if (!std::isfinite(m.scale) || m.scale <= 0)
        m.scale = 1; // a degenerate rectangle (a zero-sized viewport) draws at scale 1
    m.ox = (kMinimapBox.width() - bw * m.scale) / 2;
    m.oy = (kMinimapBox.height() - bh * m.scale) / 2;
    return m;
}

QPointF minimapPointToPan(
    const MinimapMapping &mapping, QPointF boxPoint, double zoom, QSizeF viewportSize)
{
    const QPointF c = mapping.toCanvas(boxPoint);
    return {viewportSize.width() / 2 - c.x() * zoom, viewportSize.height() / 2 - c.y() * zoom};
}

qint64 minimapColorValue(const model::BrainstormNode &node)
{
    const bool filled
        = node.fillColorIndex >= 0 && !node.imagePath && node.shape != QLatin1String("pen");
    return filled ? node.fillColorIndex : node.colorIndex;
}

QColor minimapNodeColor(qint64 colorValue)
{
    QColor c = ui::paletteColor(colorValue);
    c.setAlpha(179);
    return c;
}

} // namespace tav::brainstorm
