/*
 * Finds which anchor, resize handle or rotate handle lies under a point, and paints them. Both
 * sides work out the places from the item's live width and height in its own coordinates, so what
 * is drawn and what can be hit stay together during a resize. Hit tests depend on the current
 * inputs and pointer, whereas painting of anchors and rotate handles follows the item's tweens,
 * read at the animation clock's present time.
 */
#include "brainstorm/scene/node/node_handles.h"

#include "brainstorm/logic/view/viewport.h"
#include "brainstorm/scene/canvas_colors.h"
#include "brainstorm/scene/node/node_item.h"
#include "brainstorm/scene/node/node_item_host.h"
#include "brainstorm/scene/node/node_tweens.h"
#include "ui/theme/typography.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineF>
#include <QPainter>

#include <numbers>

namespace tav::brainstorm {

namespace {

constexpr double kPi = std::numbers::pi;
const QColor kDropGreen(0xFF10B981);

} // namespace

bool NodeHandles::anchorsBuiltNow() const
{
    const NodeViewInputs &in = m_item.m_in;
    return in.canEdit
        && anchorsBuilt(
            in.connectionDragActive, m_item.m_hovered, in.isSelected, in.isSoleSelection);
}

// Gathers what anchorVisible decides on: whether a connection from another node is being dragged,
// whether this anchor is hovered, whether the drag is near the node, and how far the pointer is
// from the anchor.
bool NodeHandles::anchorVisibleNow(int side) const
{
    const NodeViewInputs &in = m_item.m_in;
    const bool hoveredHere = m_item.m_hoveredAnchor == side;
    const bool potentialTarget = in.connectionDragActive && in.connectionDragSourceId != in.node.id;
    bool near = false;
    const QGraphicsScene *scene = m_item.scene();
    // The drag point is compared through the scene's first view, whose shift and horizontal scale
    // serve as pan and zoom. This relies on a view that scales both axes alike and isn't turned.
    if (potentialTarget && in.connectionDragPoint && scene && !scene->views().isEmpty()) {
        const auto *view = scene->views().first();
        const QTransform t = view->viewportTransform();
        const Viewport vp {{t.dx(), t.dy()}, t.m11()};
        // The copy takes the item's live box, as the node in the inputs can lag behind it while a
        // drag or resize runs.
        auto live = in.node;
        live.x = m_item.m_x;
        live.y = m_item.m_y;
        live.width = m_item.m_w;
        live.height = m_item.m_h;
        near = dragPointNearNode(*in.connectionDragPoint, live, vp);
    }
    std::optional<double> distance;
    // Scaled from canvas units to view pixels, so the reach looks the same at any zoom: 20 units
    // at zoom 0.5 count as 10. It stays empty when no pointer is known.
    if (m_item.m_pointer)
        distance = QLineF(*m_item.m_pointer, anchorPoints(m_item.m_w, m_item.m_h)[side]).length()
            * m_item.m_host.canvasZoom();
    return anchorVisible(potentialTarget, hoveredHere, near, distance);
}

// Tests position only; press also asks anchorVisibleNow before it acts. Where hit areas overlap,
// the lowest side number wins.
std::optional<int> NodeHandles::anchorAt(QPointF local) const
{
    if (!anchorsBuiltNow())
        return std::nullopt;
    for (int side = 0; side < 4; ++side)
        if (anchorHit(side, local, m_item.m_w, m_item.m_h))
            return side;
    return std::nullopt;
}

// The first match in the order of kResizeHandles wins where handles overlap on a small node.
std::optional<ResizeHandle> NodeHandles::resizeHandleAt(QPointF local) const
{
    if (!m_item.m_in.isSoleSelection || !m_item.m_in.canEdit)
        return std::nullopt;
    for (ResizeHandle h : kResizeHandles)
        if (resizeHandleRect(h, m_item.m_w, m_item.m_h).contains(local))
            return h;
    return std::nullopt;
}

std::optional<int> NodeHandles::rotateCornerAt(QPointF local) const
{
    if (!m_item.m_in.isSoleSelection || !m_item.m_in.canEdit)
        return std::nullopt;
    const auto centres = rotateHandleCentres(m_item.m_w, m_item.m_h);
    // The square reaches 14 units to each side of the centre, the same area paintHandles draws the
    // icon in; change both together.
    for (int c = 0; c < 4; ++c)
        if (QRectF(centres[c] - QPointF(14, 14), QSizeF(28, 28)).contains(local))
            return c;
    return std::nullopt;
}

Qt::CursorShape NodeHandles::resizeCursor(ResizeHandle handle)
{
    switch (handle) {
    case ResizeHandle::topLeft:
    case ResizeHandle::bottomRight:
        return Qt::SizeFDiagCursor;
    case ResizeHandle::topRight:
    case ResizeHandle::bottomLeft:
        return Qt::SizeBDiagCursor;
    case ResizeHandle::top:
    case ResizeHandle::bottom:
        return Qt::SizeVerCursor;
    default:
        return Qt::SizeHorCursor;
    }
}

void NodeHandles::paintHandles(QPainter *p) const
{
    const CanvasColors &c = m_item.m_host.canvasColors();
    const double w = m_item.m_w, h = m_item.m_h;
    // Rotate handles first: the resize handles lie above them.
    const auto centres = rotateHandleCentres(w, h);
    const qint64 now = animationNowMs();
    for (int corner = 0; corner < 4; ++corner) {
        const double opacity = m_item.m_tweens.rotateOpacity[corner].value(now);
        // A handle that has faded out is skipped, which also saves the icon's text drawing.
        if (opacity <= 0.001)
            continue;
        p->save();
        // Multiplied with the painter's opacity, so a fade set by the caller is kept.
        p->setOpacity(p->opacity() * opacity);
        p->translate(centres[corner]);
        // The turn is in radians and QPainter expects degrees: a quarter turn of pi / 2 becomes
        // 90.
        p->rotate(rotateIconTurn(corner) * 180 / kPi);
        p->setPen(c.accent);
        p->setFont(ui::iconFont(18));
        p->drawText(QRectF(-14, -14, 28, 28), Qt::AlignCenter, ui::iconGlyph(0xF47B));
        p->restore();
    }
    p->setPen(QPen(c.accent, 2));
    p->setBrush(c.raised);
    // These have no tween and appear at the painter's opacity whenever this method runs.
    for (ResizeHandle handle : kResizeHandles)
        p->drawRoundedRect(resizeHandleRect(handle, w, h), 2, 2);
}

void NodeHandles::paintAnchors(QPainter *p) const
{
    const CanvasColors &c = m_item.m_host.canvasColors();
    const NodeViewInputs &in = m_item.m_in;
    const NodeTweens &tweens = m_item.m_tweens;
    const auto pts = anchorPoints(m_item.m_w, m_item.m_h);
    static constexpr char32_t kSideIcons[4] = {0xF15B, 0xF155, 0xF13C, 0xF14F};
    const qint64 now = animationNowMs();
    for (int side = 0; side < 4; ++side) {
        const double opacity = tweens.anchorOpacity[side].value(now);
        if (opacity <= 0.001)
            continue;
        p->save();
        p->setOpacity(p->opacity() * opacity);
        const double scale = tweens.anchorScale[side].value(now);
        // Moving to the anchor, scaling and moving back keeps the anchor's point fixed. With the
        // anchor at (100, 50) and a scale of 2, that point stays put while (110, 50) lands on
        // (120, 50).
        p->translate(pts[side]);
        p->scale(scale, scale);
        p->translate(-pts[side]);
        const bool hoveredHere = m_item.m_hoveredAnchor == side;
        const bool potentialTarget
            = in.connectionDragActive && in.connectionDragSourceId != in.node.id;
        const bool dropTarget = potentialTarget && hoveredHere;
        const bool big = hoveredHere || dropTarget;
        const double d = tweens.anchorDot[side].value(now);
        p->setPen(QPen(dropTarget ? kDropGreen : c.textSecondary, 2));
        p->setBrush(dropTarget ? kDropGreen : (hoveredHere ? c.textSecondary : c.raised));
        // The tween holds a diameter, while drawEllipse takes radii.
        p->drawEllipse(pts[side], d / 2, d / 2);
        // The drop target's icon goes before the one for a possible target; with no connection
        // dragged from another node, each side shows its own.
        const char32_t icon = dropTarget ? 0xF1EE : (potentialTarget ? 0xF45E : kSideIcons[side]);
        p->setPen(big ? c.card : c.textSecondary);
        p->setFont(ui::iconFont(big ? 12 : 9));
        // The box is centred on the anchor and doesn't depend on the dot's size, so the icon stays
        // in the middle while the dot grows.
        p->drawText(QRectF(pts[side] - QPointF(10, 10), QSizeF(20, 20)), Qt::AlignCenter,
            ui::iconGlyph(icon));
        p->restore();
    }
}

} // namespace tav::brainstorm
