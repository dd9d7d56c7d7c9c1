/*
 * Computes where a node and its handles lie, how it looks, and what a pointer drag makes of its
 * size and rotation. Three coordinate systems meet here: canvas units for the node's box, screen
 * pixels for pointers and the view rectangle, and the node's own unturned view, whose body starts
 * at kNodeMargin. Anchors and handles are given in that last system, so a pointer must be brought
 * into it before it is compared with them. The functions keep no state; a resize or rotation drag
 * passes its current or starting values in with each call.
 */
#include "brainstorm/logic/geometry/node_geometry.h"

#include "brainstorm/logic/view/viewport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tav::brainstorm {

using std::numbers::pi;

// Brings an angle into the range above -π up to and including π, so 3π/2 becomes -π/2. An angle
// that is not finite becomes 0.
double normalizeRotation(double angle)
{
    if (!std::isfinite(angle))
        return 0.0;
    double m = std::fmod(angle, 2 * pi);
    // fmod keeps the sign of its input, so negative remainders are shifted up by one full turn.
    if (m < 0)
        m += 2 * pi;
    // Adding 2π to a tiny negative remainder can round to exactly 2π, which has to count as 0.
    if (m >= 2 * pi)
        m = 0;
    return m > pi ? m - 2 * pi : m;
}

// The extra room per side that the turned box, margin included, needs beyond the unturned one.
// With W = 200 and H = 100 a quarter turn gives 0 across and 50 down; the across value would be
// -50, but the view never shrinks.
RotationMargins rotationMargins(double width, double height, double rotation)
{
    const double W = width + 2 * kNodeMargin, H = height + 2 * kNodeMargin;
    const double c = std::abs(std::cos(rotation)), s = std::abs(std::sin(rotation));
    return {std::max(0.0, (W * c + H * s - W) / 2), std::max(0.0, (W * s + H * c - H) / 2)};
}

QRectF nodeViewScreenRect(
    double x, double y, double width, double height, double rotation, const Viewport &viewport)
{
    const auto [mx, my] = rotationMargins(width, height, rotation);
    const double z = viewport.zoom;
    const double w = (width + 2 * kNodeMargin + 2 * mx) * z;
    const double h = (height + 2 * kNodeMargin + 2 * my) * z;
    // The view is centred on the node's centre, so the growth from margins and rotation spreads
    // evenly and the body stays in place.
    const double left = x * z + viewport.pan.x() + width * z / 2 - w / 2;
    const double top = y * z + viewport.pan.y() + height * z / 2 - h / 2;
    return {left, top, w, h};
}

double nodeCornerRadius(const model::BrainstormNode &node)
{
    if (node.shape == QLatin1String("rectangle"))
        return std::clamp(node.cornerRadius, 0.0, 8.0);
    if (node.shape == QLatin1String("circle") || node.shape == QLatin1String("pill"))
        return node.height / 2;
    return node.cornerRadius;
}

NodeFill nodeFill(const model::BrainstormNode &node, std::optional<qint64> previewFill)
{
    // The image is checked first, so a colour preview has no effect on an image node.
    if (node.imagePath)
        return {NodeFill::Kind::transparent, -1};
    const qint64 index = previewFill.value_or(node.fillColorIndex);
    if (index < 0)
        return {NodeFill::Kind::card, index};
    return {NodeFill::Kind::palette, index};
}

std::optional<qint64> nodeBorderIndex(
    const model::BrainstormNode &node, std::optional<qint64> previewBorder)
{
    const qint64 index = previewBorder.value_or(node.colorIndex);
    // Written as a negated comparison so that a stroke width that is not a number also means no
    // border.
    if (!(node.strokeWidth > 0) || index < 0)
        return std::nullopt;
    return index;
}

double labelLayoutBorder(const model::BrainstormNode &node, std::optional<qint64> previewBorder)
{
    // Only the colour decides here: a negative index takes the border's room away from the label,
    // whatever the stroke width.
    return previewBorder.value_or(node.colorIndex) < 0 ? 0.0 : node.strokeWidth;
}

LabelLook labelLook(double zoom, double devicePixelRatio, double fontSize)
{
    constexpr double kBarPixels = 4.0;
    // At font size 16 and zoom 0.2 the product is 3.2, so something is drawn: bars at a device
    // pixel ratio of 1 (3.2 is below 4), text at a ratio of 2 (6.4).
    if (!(zoom * fontSize > 3))
        return LabelLook::none;
    if (zoom < 0.5 && zoom * devicePixelRatio * fontSize < kBarPixels)
        return LabelLook::bars;
    return LabelLook::text;
}

QRectF labelBar(const QRectF &line, double ascent)
{
    // The bar runs from a third of the ascent down to the baseline: with an ascent of 12 it starts
    // 4 below the line's top and is 8 high.
    const double top = line.top() + ascent / 3;
    return {line.left(), top, line.width(), std::max(0.0, line.top() + ascent - top)};
}

bool nodeCastsShadow(bool darkPalette, bool selected, bool hovered, bool dragging)
{
    return !darkPalette && !selected && !hovered && !dragging;
}

// The order is top, right, bottom, left, and anchorHit picks its point by that position.
std::array<QPointF, 4> anchorPoints(double width, double height)
{
    const double m = kNodeMargin;
    return {QPointF(m + width / 2, m), QPointF(m + width, m + height / 2),
        QPointF(m + width / 2, m + height), QPointF(m, m + height / 2)};
}

bool anchorsBuilt(bool connectionDragActive, bool hovered, bool selected, bool soleSelection)
{
    // Hovering adds nothing to a selected node; outside a connection drag it gets anchors only as
    // the sole selection.
    return connectionDragActive || (hovered && !selected) || soleSelection;
}

bool anchorVisible(bool potentialTarget, bool hoveredHere, bool dragPointNear,
    std::optional<double> pointerDistance)
{
    // For a possible target the drag point alone decides, so the hover and pointer distance below
    // do not matter.
    if (potentialTarget)
        return dragPointNear;
    if (hoveredHere)
        return true;
    return pointerDistance && *pointerDistance <= kAnchorProximity;
}

bool anchorHit(int side, QPointF local, double width, double height)
{
    // The side is used as an array index without a check and must be 0 to 3.
    const QPointF centre = anchorPoints(width, height)[side];
    const QPointF half(kAnchorBox / 2, kAnchorBox / 2);
    if (!QRectF(centre - half, centre + half).contains(local))
        return false;
    const QRectF body(kNodeMargin, kNodeMargin, width, height);
    // Outside the body the whole square reacts; inside it only the round dot does, which leaves
    // the rest of the body to the node itself.
    if (!body.contains(local))
        return true;
    const QPointF d = local - centre;
    const double r = kAnchorDotHovered / 2;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

bool dragPointNearNode(
    QPointF dragPoint, const model::BrainstormNode &node, const Viewport &viewport)
{
    // The allowance is added after the conversion, so it is the same number of screen pixels at
    // any zoom. The box is taken without the node's rotation.
    const QRectF r
        = viewport.toScreen(QRectF(node.x, node.y, node.width, node.height))
              .adjusted(-kDropProximity, -kDropProximity, kDropProximity, kDropProximity);
    return r.contains(dragPoint);
}

// The corner handles are centred 12 units further out than the edge handles: the left one at x =
// 36, the top left one at 24.
QRectF resizeHandleRect(ResizeHandle handle, double width, double height)
{
    QPointF tl;
    switch (handle) {
    case ResizeHandle::topLeft:
        tl = {19, 19};
        break;
    case ResizeHandle::topRight:
        tl = {width + 43, 19};
        break;
    case ResizeHandle::bottomLeft:
        tl = {19, height + 43};
        break;
    case ResizeHandle::bottomRight:
        tl = {width + 43, height + 43};
        break;
    case ResizeHandle::top:
        tl = {width / 2 + 31, 31};
        break;
    case ResizeHandle::bottom:
        tl = {width / 2 + 31, height + 31};
        break;
    case ResizeHandle::left:
        tl = {31, height / 2 + 31};
        break;
    case ResizeHandle::right:
        tl = {width + 31, height / 2 + 31};
        break;
    }
    return {tl, QSizeF(10, 10)};
}

LiveBox resizeStep(
    const LiveBox &box, ResizeHandle handle, QPointF screenDelta, double zoom, double rotation)
{
    // The zoom must not be 0. Dividing by it turns the pointer's screen movement into canvas
    // units.
    const QPointF d = screenDelta / zoom;
    const double c = std::cos(rotation), s = std::sin(rotation);
    // The movement in the node's own (turned) axes.
    const double dx = d.x() * c + d.y() * s;
    // This is the inverse rotation: at a quarter turn a movement of 10 straight down on the screen
    // becomes dx = 10 and dy = 0, so it changes the width.
    const double dy = -d.x() * s + d.y() * c;
    const bool left = handle == ResizeHandle::topLeft || handle == ResizeHandle::bottomLeft
        || handle == ResizeHandle::left;
    const bool right = handle == ResizeHandle::topRight || handle == ResizeHandle::bottomRight
        || handle == ResizeHandle::right;
    const bool top = handle == ResizeHandle::topLeft || handle == ResizeHandle::topRight
        || handle == ResizeHandle::top;
    const bool bottom = handle == ResizeHandle::bottomLeft || handle == ResizeHandle::bottomRight
        || handle == ResizeHandle::bottom;
    LiveBox out = box;
    if (right)
        out.width = std::clamp(box.width + dx, kMinHandleWidth, kMaxHandleWidth);
    if (left) {
        // The size is clamped before x moves, so the position stops together with the size at a
        // limit. Within the limits, x = 100 and width 200 with dx = 30 become 130 and 170, and the
        // right edge of the unturned box stays at 300.
        const double w = std::clamp(box.width - dx, kMinHandleWidth, kMaxHandleWidth);
        if (w != box.width) {
            out.x += box.width - w;
            out.width = w;
        }
    }
    if (bottom)
        out.height = std::clamp(box.height + dy, kMinHandleHeight, kMaxHandleHeight);
    // Not an else of the width cases: a corner handle sets one horizontal and one vertical flag
    // and changes both sizes in one step.
    if (top) {
        const double h = std::clamp(box.height - dy, kMinHandleHeight, kMaxHandleHeight);
        if (h != box.height) {
            out.y += box.height - h;
            out.height = h;
        }
    }
    return out;
}

std::array<QPointF, 4> rotateHandleCentres(double width, double height)
{
    // The order is top left, top right, bottom left, bottom right; rotateIconTurn reads its corner
    // number the same way.
    return {QPointF(15, 15), QPointF(width + 57, 15), QPointF(15, height + 57),
        QPointF(width + 57, height + 57)};
}

double rotateIconTurn(int corner)
{
    const double cx = (corner == 1 || corner == 3) ? 1 : -1;
    const double cy = corner >= 2 ? 1 : -1;
    // The direction from the centre to the corner plus a quarter turn: the top left icon is turned
    // by -π/4, the bottom right one by 3π/4.
    return normalizeRotation(std::atan2(cy, cx) + pi / 2);
}

double pointerAngle(QPointF pointer, QPointF centre)
{
    return std::atan2(pointer.y() - centre.y(), pointer.x() - centre.x());
}

double rotationStep(
    double startRotation, double startAngle, QPointF pointer, QPointF centre, bool shift)
{
    // Adding only the change since startAngle keeps the node from jumping when the handle is
    // grabbed away from its centre. The result is not normalized.
    double r = startRotation + pointerAngle(pointer, centre) - startAngle;
    // Shift snaps the resulting rotation, not the change, to steps of 15°: 0.5 radians is 1.91
    // steps, rounds to 2 and gives 30°.
    if (shift)
        r = std::round(r / (pi / 12)) * (pi / 12);
    return r;
}

} // namespace tav::brainstorm
