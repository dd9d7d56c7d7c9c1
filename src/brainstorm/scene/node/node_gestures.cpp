/*
 * Turns mouse events on a node into one gesture at a time and reports it to the host. A press
 * picks the gesture by what lies under the pointer, moves change the item's live box or rotation
 * and announce it, and the release commits the result. The item's fields hold the live values,
 * while the start values kept here are what drags and turns are measured from. The host hears of
 * the gesture's beginning before any live value and of its end after the commit.
 */
#include "brainstorm/scene/node/node_gestures.h"

#include "brainstorm/logic/editing/label_rules.h"
#include "brainstorm/scene/node/node_item.h"
#include "brainstorm/scene/node/node_item_host.h"
#include "brainstorm/scene/node/node_tweens.h"
#include "ui/text/external_links.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QVariantAnimation>

#include <utility>

namespace tav::brainstorm {

// The time is stored even when the guard holds the link back, so each quick click extends the
// guard: of clicks at 0, 500 and 1000 ms only the first opens the link, since the third is
// measured from the second. doubleClick reads the same time.
void NodeGestures::clickLink(const QString &address)
{
    const qint64 now = animationNowMs();
    const bool guarded = withinLinkClickGuard(m_lastLinkClickMs, now);
    m_lastLinkClickMs = now;
    if (!guarded)
        ui::openLinkLogged(address);
}

// m_open keeps the host's calls paired: however often open and close run, a beginning is sent once
// and an end only after a beginning.
void NodeGestures::open()
{
    if (!m_open) {
        m_open = true;
        m_item.m_host.nodeGestureBegan(m_item.nodeId());
    }
}

void NodeGestures::close()
{
    if (m_open) {
        m_open = false;
        m_item.m_host.nodeGestureEnded(m_item.nodeId());
    }
}

// A drag or resize ends without a commit, and the item keeps the box it has reached. A rotation is
// normalised and committed at the angle reached.
void NodeGestures::cancel()
{
    switch (m_gesture) {
    case Gesture::drag:
        m_item.m_dragging = false;
        m_item.update();
        m_item.m_host.nodeLiveEnded(m_item.nodeId());
        break;
    case Gesture::resize:
        m_item.m_resizing = false;
        m_item.m_host.nodeLiveEnded(m_item.nodeId());
        break;
    case Gesture::rotate:
        m_item.m_rotating = false;
        m_item.m_activeRotateCorner.reset();
        m_item.m_rotation = normalizeRotation(m_item.m_rotation);
        m_item.m_host.nodeLiveRotation(m_item.nodeId(), std::nullopt);
        m_item.m_host.nodeRotateCommitted(m_item.nodeId(), m_item.m_rotation);
        break;
    default:
        break;
    }
    m_gesture = Gesture::none;
    // Does nothing for a press still pending, as open runs only once the drag distance is passed.
    close();
    m_item.update();
}

void NodeGestures::press(QGraphicsSceneMouseEvent *event)
{
    const QPointF local = event->pos();
    if (m_item.m_editing && m_item.m_labelEditing.contains(local)) {
        event->ignore();
        return;
    }
    // Anchors come before the editing check below, so they also react while the label is edited,
    // outside its editor. The left button must be the only one held, and the anchor must be both
    // hit and visible at this moment.
    if (event->buttons() == Qt::LeftButton) {
        if (auto side = m_item.m_handles.anchorAt(local);
            side && m_item.m_handles.anchorVisibleNow(*side)) {
            // With a connection being dragged from another node the press drops it here; with none
            // under way it starts one. If the drag came from this very node, the press is accepted
            // without effect.
            if (m_item.m_in.connectionDragActive
                && m_item.m_in.connectionDragSourceId != m_item.m_in.node.id)
                m_item.m_host.nodeAnchorDropped(m_item.nodeId(), *side);
            else if (!m_item.m_in.connectionDragActive)
                m_item.m_host.nodeAnchorPressed(m_item.nodeId(), *side);
            event->accept();
            return;
        }
    }
    if (event->button() != Qt::LeftButton || m_item.m_editing) {
        if (!m_item.m_editing && m_item.bodyRect().contains(local)
            && event->button() == Qt::LeftButton)
            m_item.m_host.nodeSelected(m_item.nodeId());
        event->ignore();
        return;
    }
    m_lastScene = event->scenePos();
    // Handles are tried before the body, so a press where they overlap it resizes or turns the
    // node instead of moving it.
    if (auto h = m_item.m_handles.resizeHandleAt(local)) {
        m_gesture = Gesture::resize;
        m_resizeHandle = *h;
        open();
        m_item.m_resizing = true;
        event->accept();
        return;
    }
    if (auto c = m_item.m_handles.rotateCornerAt(local)) {
        m_gesture = Gesture::rotate;
        open();
        m_item.m_rotating = true;
        m_item.m_activeRotateCorner = c;
        // The turn is measured from these two start values around the centre in scene coordinates,
        // because the item's own coordinates turn along with it.
        m_startRotation = m_item.m_rotation;
        m_startAngle
            = pointerAngle(event->scenePos(), m_item.mapToScene(m_item.bodyRect().center()));
        event->accept();
        return;
    }
    if (m_item.bodyRect().contains(local)) {
        // Selection and the pressed link are settled before the edit check, so a reader without
        // edit rights can still select nodes and open links; the gesture then stays none, which
        // release accepts for a link.
        m_item.m_host.nodeSelected(m_item.nodeId());
        // A link under the press opens when the button comes up without a drag.
        m_pressedLink = m_item.linkAt(local);
        if (!m_item.m_in.canEdit) {
            event->accept();
            return;
        }
        m_gesture = Gesture::pending;
        m_startScreen = event->screenPos();
        m_startPos = {m_item.m_x, m_item.m_y};
        event->accept();
        return;
    }
    event->ignore();
}

void NodeGestures::move(QGraphicsSceneMouseEvent *event)
{
    switch (m_gesture) {
    case Gesture::pending:
        // The distance is the sum of both axes: with a drag distance of 10, a movement of 6 across
        // and 4 down starts the drag.
        if ((QPointF(event->screenPos()) - m_startScreen).manhattanLength()
            < QApplication::startDragDistance())
            return;
        open();
        m_item.m_dragging = true;
        // Forgotten here so that the release after a drag doesn't open the link the drag began on.
        m_pressedLink.reset();
        if (m_item.m_move)
            m_item.m_move->stop();
        m_gesture = Gesture::drag;
        m_item.update(); // drawn lifted while dragged
        [[fallthrough]];
    case Gesture::drag: {
        // Worked out from the press each time, so no error adds up over many events. Screen pixels
        // become canvas units through the zoom: at zoom 0.5, 30 pixels move the node by 60.
        const QPointF p = m_startPos
            + (QPointF(event->screenPos()) - m_startScreen) / m_item.m_host.canvasZoom();
        m_item.m_x = p.x();
        m_item.m_y = p.y();
        m_item.applyPosition();
        m_item.m_host.nodeLiveBounds(
            m_item.nodeId(), QRectF(m_item.m_x, m_item.m_y, m_item.m_w, m_item.m_h));
        m_item.updateCursor();
        break;
    }
    case Gesture::resize: {
        // Each step goes on from the box the previous one left, so the delta must cover only the
        // movement since the last event, and m_lastScene has to advance every time.
        const QPointF delta = event->scenePos() - m_lastScene;
        m_lastScene = event->scenePos();
        const LiveBox b
            = resizeStep(m_item.liveBox(), m_resizeHandle, delta, 1.0, m_item.m_rotation);
        m_item.m_x = b.x;
        m_item.m_y = b.y;
        m_item.m_w = b.width;
        m_item.m_h = b.height;
        m_item.m_text.invalidate();
        m_item.applyGeometry();
        m_item.m_host.nodeLiveBounds(
            m_item.nodeId(), QRectF(m_item.m_x, m_item.m_y, m_item.m_w, m_item.m_h));
        break;
    }
    case Gesture::rotate: {
        m_item.m_rotation = rotationStep(m_startRotation, m_startAngle, event->scenePos(),
            m_item.mapToScene(m_item.bodyRect().center()), event->modifiers() & Qt::ShiftModifier);
        m_item.applyGeometry();
        m_item.m_host.nodeLiveRotation(m_item.nodeId(), m_item.m_rotation);
        break;
    }
    case Gesture::none:
        break;
    }
}

void NodeGestures::release(QGraphicsSceneMouseEvent *event)
{
    // The gesture is cleared before the host is called: during the commits active() is already
    // false, while isOpen() stays true until close.
    const Gesture g = m_gesture;
    m_gesture = Gesture::none;
    // The exchange forgets the link whatever happens next. It opens only if no drag, resize or
    // turn took place and the pointer is still on the same link.
    if (const auto link = std::exchange(m_pressedLink, std::nullopt); link
        && (g == Gesture::pending || g == Gesture::none) && event->button() == Qt::LeftButton
        && m_item.linkAt(event->pos()) == link)
        clickLink(*link);
    switch (g) {
    case Gesture::drag: {
        // Copied first, because the Shift branch puts the item back to its node's stored position
        // and the copy still needs the place of the drop.
        const double x = m_item.m_x, y = m_item.m_y;
        m_item.m_dragging = false;
        m_item.update();
        if (event->modifiers() & Qt::ShiftModifier) {
            m_item.m_x = m_item.m_in.node.x;
            m_item.m_y = m_item.m_in.node.y;
            m_item.applyGeometry();
            m_item.m_host.nodeDuplicateAt(m_item.nodeId(), x, y);
        } else {
            m_item.m_host.nodeMoveCommitted(m_item.nodeId(), x, y);
        }
        m_item.m_host.nodeLiveEnded(m_item.nodeId());
        close();
        break;
    }
    case Gesture::resize:
        m_item.m_resizing = false;
        // Without an image the label decides the least height. This must precede the commit so
        // that the grown height is what gets stored.
        if (!m_item.m_in.node.imagePath)
            if (auto h = grownHeight(m_item.requiredHeight(m_item.m_in.node.label), m_item.m_h))
                m_item.m_h = *h;
        m_item.applyGeometry();
        m_item.m_host.nodeResizeCommitted(m_item.nodeId(), m_item.m_w, m_item.m_h);
        // The position is committed as well, since pulling a left or top handle moves the box's
        // origin along with its size.
        m_item.m_host.nodeMoveCommitted(m_item.nodeId(), m_item.m_x, m_item.m_y);
        m_item.m_host.nodeLiveEnded(m_item.nodeId());
        close();
        break;
    case Gesture::rotate:
        m_item.m_rotating = false;
        m_item.m_activeRotateCorner.reset();
        m_item.m_rotation = normalizeRotation(m_item.m_rotation);
        m_item.applyGeometry();
        m_item.m_host.nodeLiveRotation(m_item.nodeId(), std::nullopt);
        m_item.m_host.nodeRotateCommitted(m_item.nodeId(), m_item.m_rotation);
        close();
        break;
    default:
        break;
    }
    m_item.updateCursor();
}

void NodeGestures::doubleClick(QGraphicsSceneMouseEvent *event)
{
    if (m_item.m_editing || !m_item.bodyRect().contains(event->pos())) {
        event->ignore();
        return;
    }
    // The second click of a double click on a link arrives here, not in press. The first has just
    // opened the link, so the event is swallowed instead of starting an edit.
    if (withinLinkClickGuard(m_lastLinkClickMs, animationNowMs())) {
        event->accept();
        return;
    }
    event->accept();
    m_item.startLabelEdit();
}

} // namespace tav::brainstorm
