/*
 * Works out the frame around a selection and where its nodes go while it is dragged or scaled. No
 * state is kept: movedNodes and scaledNodes compute from the nodes as they stood at the start, so
 * the same start list has to be passed for each pointer position, or the changes add up. For a
 * scale, frameStartDistance supplies the divisor of frameScaleFactor, whose result is a factor for
 * scaledNodes.
 */
#include "brainstorm/logic/pointer/multi_selection_rules.h"

#include "brainstorm/logic/editing/canvas_edit_rules.h"
#include "brainstorm/logic/pen/stroke_geometry.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace tav::brainstorm {

bool showsSelectionFrame(const QList<BrainstormNode> &selectedNodes)
{
    if (selectedNodes.size() > 1)
        return true;
    // The size test comes first, so first() is never reached with an empty list.
    if (selectedNodes.size() != 1 || !isPenNode(selectedNodes.first()))
        return false;
    return strokeKind(selectedNodes.first()) != StiftForm::kurve;
}

std::optional<QRectF> selectionBounds(const QList<BrainstormNode> &nodes)
{
    if (nodes.isEmpty())
        return std::nullopt;
    return groupBounds(nodes);
}

FrameGeometry frameGeometry(const QRectF &bounds, const Viewport &viewport)
{
    FrameGeometry g;
    const QPointF topLeft = viewport.toScreen(bounds.topLeft());
    // The margin is added after the zoom and so keeps its pixel width: a 100 × 50 box at zoom 2
    // gets a 216 × 116 frame.
    g.frame = QRectF(topLeft - QPointF(kFrameMargin, kFrameMargin),
        bounds.size() * viewport.zoom + QSizeF(2 * kFrameMargin, 2 * kFrameMargin));
    g.labelTopLeft = g.frame.topLeft() - QPointF(0, kFrameLabelRise);
    const QSizeF handle(kFrameHandle, kFrameHandle);
    const QPointF half(kFrameHandle / 2, kFrameHandle / 2);
    const std::array<QPointF, 4> corners {
        g.frame.topLeft(), g.frame.topRight(), g.frame.bottomRight(), g.frame.bottomLeft()};
    for (size_t i = 0; i < corners.size(); ++i)
        g.handles[i] = QRectF(corners[i] - half, handle);
    return g;
}

QString frameLabelText(qsizetype count)
{
    return QStringLiteral("%1 selected").arg(count);
}

bool handleIsBackslashDiagonal(FrameCorner corner)
{
    return corner == FrameCorner::topLeft || corner == FrameCorner::bottomRight;
}

QList<BrainstormNode> movedNodes(
    const QList<BrainstormNode> &start, QPointF screenDelta, double zoom)
{
    // At zoom 2, 10 pixels of travel move the nodes 5 units. A zoom of zero, below zero or NaN
    // counts as 1.
    const QPointF d = screenDelta / (zoom > 0 ? zoom : 1.0);
    QList<BrainstormNode> out = start;
    for (BrainstormNode &n : out) {
        n.x += d.x();
        n.y += d.y();
    }
    return out;
}

QList<BrainstormNode> scaledNodes(const QList<BrainstormNode> &start, double factor)
{
    const auto bounds = selectionBounds(start);
    if (!bounds)
        return {};
    const QPointF c = bounds->center();
    // std::clamp would let NaN through, so a factor that is not finite becomes 1 and leaves the
    // positions unchanged.
    const double f
        = std::isfinite(factor) ? std::clamp(factor, kMinScaleFactor, kMaxScaleFactor) : 1.0;
    QList<BrainstormNode> out = start;
    for (BrainstormNode &n : out) {
        const bool pen = isPenNode(n);
        n.x = c.x() + (n.x - c.x()) * f;
        n.y = c.y() + (n.y - c.y()) * f;
        // The limits act on the size alone, after the corner has moved: halving a 40 wide node
        // that is not a pen stroke keeps it 40 wide.
        n.width = std::clamp(n.width * f, pen ? kMinPenSize : kMinNodeWidth, kMaxScaledWidth);
        n.height = std::clamp(n.height * f, pen ? kMinPenSize : kMinNodeHeight, kMaxScaledHeight);
    }
    return out;
}

double frameStartDistance(QPointF pointer, QPointF centre)
{
    return std::max(1.0, QLineF(pointer, centre).length());
}

double frameScaleFactor(QPointF pointer, QPointF centre, double startDistance)
{
    // The range is not limited here; scaledNodes does that. From 100 to 150 pixels gives 1.5.
    return QLineF(pointer, centre).length() / std::max(1.0, startDistance);
}

QString zoomBadgeText(double zoom)
{
    return QStringLiteral("%1%").arg(static_cast<qint64>(std::round(zoom * 100)));
}

} // namespace tav::brainstorm
