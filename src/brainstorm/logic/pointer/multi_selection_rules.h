#pragma once

// The rules of the multi-selection frame and of the zoom badge: when the frame shows, where it
// and its parts stand on the screen, and what a move or a scale of the frame does to the
// selected nodes. Plain values, no window.

#include "brainstorm/logic/view/viewport.h"
#include "model/records/brainstorm_node.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace tav::brainstorm {

using model::BrainstormNode;

// Screen pixels.
inline constexpr double kFrameMargin = 8;
inline constexpr double kFrameHandle = 12;
inline constexpr double kFrameLabelRise = 24;
// The factor of a scale and the size limits of the scaled nodes (canvas units).
inline constexpr double kMinScaleFactor = 0.2;
inline constexpr double kMaxScaleFactor = 5.0;
inline constexpr double kMaxScaledWidth = 800;
inline constexpr double kMaxScaledHeight = 600;
inline constexpr double kMinNodeWidth = 40;
inline constexpr double kMinNodeHeight = 30;
inline constexpr double kMinPenSize = 1;

// Whether the frame shows for the selected nodes: more than one, or only pen strokes that are
// not a single free curve (a lone curve shows its handles instead).
bool showsSelectionFrame(const QList<BrainstormNode> &selectedNodes);

// The joint box of the nodes' boxes in canvas units (rotation ignored); none for no nodes.
std::optional<QRectF> selectionBounds(const QList<BrainstormNode> &nodes);

// The corners of the frame, in the order of FrameGeometry::handles.
enum class FrameCorner { topLeft, topRight, bottomRight, bottomLeft };

// Where the frame's parts stand, in screen pixels of the canvas box.
struct FrameGeometry
{
    QRectF frame; // 8 px around the nodes' joint box
    QPointF labelTopLeft; // 24 px above the frame's top-left corner
    std::array<QRectF, 4> handles; // 12 × 12, centred on the corners
};
FrameGeometry frameGeometry(const QRectF &bounds, const Viewport &viewport);

// The label of the frame: "<count> selected".
QString frameLabelText(qsizetype count);
// The resize cursor over a handle: top-left and bottom-right resize from upper left to lower
// right, the others from upper right to lower left.
bool handleIsBackslashDiagonal(FrameCorner corner);

// The nodes moved by a screen delta (the pointer's total travel since the drag began) at the
// zoom: every node shown at its start position plus delta / zoom.
QList<BrainstormNode> movedNodes(
    const QList<BrainstormNode> &start, QPointF screenDelta, double zoom);
// The nodes scaled by the factor (clamped to 0.2 … 5) about the centre of their joint box: each
// top-left corner scaled about that centre, each size scaled and clamped (pen strokes 1 … 800 ×
// 1 … 600, other nodes 40 … 800 × 30 … 600).
QList<BrainstormNode> scaledNodes(const QList<BrainstormNode> &start, double factor);
// The scale factor of a handle drag: the pointer's distance from the frame's centre over the
// distance at the start (itself at least 1).
double frameScaleFactor(QPointF pointer, QPointF centre, double startDistance);
// The distance a scale starts with: at least 1.
double frameStartDistance(QPointF pointer, QPointF centre);

// The zoom badge's text: zoom × 100 rounded half away from zero, then "%".
QString zoomBadgeText(double zoom);

} // namespace tav::brainstorm
