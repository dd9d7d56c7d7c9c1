#pragma once

// The geometry and look rules of one node's view: where it sits on screen with its rotation,
// its corner radius, fill and border, its anchors and handles, and the maths of resizing and
// rotating it by hand. Plain functions, no window.

#include "model/records/brainstorm_node.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace tav::brainstorm {

struct Viewport;

// The view box of a node is its rectangle with this margin (canvas units) on every side; the
// outline, handles and anchors live in the margin.
inline constexpr double kNodeMargin = 36.0;
inline constexpr double kMinHandleWidth = 40.0;
inline constexpr double kMaxHandleWidth = 500.0;
inline constexpr double kMinHandleHeight = 40.0;
inline constexpr double kMaxHandleHeight = 400.0;
// The anchors show when the pointer comes this close (screen pixels) …
inline constexpr double kAnchorProximity = 36.0;
// … or, for a drop target, when the drag point is within this distance of the node (pixels).
inline constexpr double kDropProximity = 60.0;

// An angle in radians taken into (−π, π]; π stays π.
double normalizeRotation(double angle);

// What a view box of W × H needs beyond itself on each side when turned by r (never negative).
struct RotationMargins
{
    double mx = 0;
    double my = 0;
};
RotationMargins rotationMargins(double width, double height, double rotation);

// The screen rectangle a node's view takes: the turned view box, centred on the node's centre.
QRectF nodeViewScreenRect(
    double x, double y, double width, double height, double rotation, const Viewport &viewport);

// Corner radius by shape: "rectangle" clamps to 0 … 8, "circle" and "pill" are half the height,
// every other shape takes the stored radius.
double nodeCornerRadius(const model::BrainstormNode &node);

// How the body is filled: an image node not at all, a negative index with the card colour, any
// other index with its palette colour.
struct NodeFill
{
    enum class Kind { transparent, card, palette };
    Kind kind = Kind::card;
    qint64 index = -1;
    friend bool operator==(const NodeFill &, const NodeFill &) = default;
};
NodeFill nodeFill(const model::BrainstormNode &node, std::optional<qint64> previewFill = {});
// The colour index of the border, none when no border is drawn (no width or a negative index).
std::optional<qint64> nodeBorderIndex(
    const model::BrainstormNode &node, std::optional<qint64> previewBorder = {});
// The border width the label is laid out with: 0 without an outline colour.
double labelLayoutBorder(
    const model::BrainstormNode &node, std::optional<qint64> previewBorder = {});
// The two soft shadows are cast only on light palettes by a node at rest.
bool nodeCastsShadow(bool darkPalette, bool selected, bool hovered, bool dragging);

// How a node's label and description are drawn at a zoom: not at all where the label's font is
// 3 pixels or less, as one bar per line where the views are drawn afresh in every frame (below
// zoom 0.5) and the font is under 4 device pixels (its glyphs no longer read as letters, and
// laying them out in every frame is most of a node's cost), else as text.
enum class LabelLook { none, bars, text };
LabelLook labelLook(double zoom, double devicePixelRatio, double fontSize);
// The bar that stands for a line of text (the line's rectangle and ascent, in the node's own
// coordinates): from a third of the ascent down to the baseline, where most of the ink lies.
QRectF labelBar(const QRectF &line, double ascent);

// Anchor points of the sides, in view box coordinates, in the order top, right, bottom, left.
std::array<QPointF, 4> anchorPoints(double width, double height);
// Whether the anchors are there at all.
bool anchorsBuilt(bool connectionDragActive, bool hovered, bool selected, bool soleSelection);
// Whether one anchor shows. dragPointNear: the connection drag point lies within the node's
// unrotated screen rectangle grown by 60 px; pointerDistance: screen pixels from the pointer to
// the anchor (none without a pointer).
bool anchorVisible(bool potentialTarget, bool hoveredHere, bool dragPointNear,
    std::optional<double> pointerDistance);
bool dragPointNearNode(
    QPointF dragPoint, const model::BrainstormNode &node, const Viewport &viewport);
// Where an anchor takes the pointer (view box coordinates): its 40 × 40 box in the margin
// around the node, but over the node's body only its dot as drawn under the pointer (20 units
// across), so that the rest of the body near a side's middle still selects and drags the node.
inline constexpr double kAnchorBox = 40.0;
inline constexpr double kAnchorDotHovered = 20.0;
bool anchorHit(int side, QPointF local, double width, double height);

// The eight resize handles.
enum class ResizeHandle { topLeft, topRight, bottomLeft, bottomRight, top, bottom, left, right };
inline constexpr std::array<ResizeHandle, 8> kResizeHandles {ResizeHandle::topLeft,
    ResizeHandle::topRight, ResizeHandle::bottomLeft, ResizeHandle::bottomRight, ResizeHandle::top,
    ResizeHandle::bottom, ResizeHandle::left, ResizeHandle::right};
// Its 10 × 10 square in view box coordinates.
QRectF resizeHandleRect(ResizeHandle handle, double width, double height);

// The live box of a node during a resize.
struct LiveBox
{
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const LiveBox &, const LiveBox &) = default;
};
// One step of a resize: the pointer moved by screenDelta pixels; the move is taken along the
// node's own axes, each edge clamps on its own (40 … 500 wide, 40 … 400 high) and the left and
// top edges shift x and y along the canvas axes by what the size really changed.
LiveBox resizeStep(
    const LiveBox &box, ResizeHandle handle, QPointF screenDelta, double zoom, double rotation);

// The four rotate handles: centres in view box coordinates, in the order top-left, top-right,
// bottom-left, bottom-right, and the turn of the icon at each.
std::array<QPointF, 4> rotateHandleCentres(double width, double height);
double rotateIconTurn(int corner);
// The rotation while a rotate handle is dragged: the start rotation plus the angle the pointer
// swept about the centre; with Shift, rounded to whole multiples of 15 degrees. Not normalised.
double rotationStep(
    double startRotation, double startAngle, QPointF pointer, QPointF centre, bool shift);
double pointerAngle(QPointF pointer, QPointF centre);

} // namespace tav::brainstorm
