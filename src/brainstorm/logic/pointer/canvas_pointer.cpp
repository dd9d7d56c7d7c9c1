/*
 * Turns presses, moves, wheel and touchpad input on the canvas into panning, zooming, selection,
 * connection drags and pen gestures. The free functions are rules that compute from nodes and
 * viewport alone; CanvasPointer holds the running gesture in m_state and acts through its host
 * and, when there is one, the pen. A press picks the gesture, moves feed it, and the release
 * commits it and clears the state, so the order of the checks in these three handlers decides who
 * gets the input. Pointer positions are in screen units and pass through the viewport before they
 * are compared with or stored in nodes.
 */
#include "brainstorm/logic/pointer/canvas_pointer.h"

#include "brainstorm/logic/geometry/connection_geometry.h"
#include "brainstorm/logic/layout/connection_optimizer.h"
#include "brainstorm/logic/pen/pen_pointer.h"
#include "brainstorm/logic/pen/stroke_geometry.h"

#include <QLineF>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tav::brainstorm {

namespace {

QPointF cubicAt(const ConnectionCurve &c, double t)
{
    // The four weights add up to 1 at any t, so the result is a weighted mean of the four points:
    // start at t = 0 and end at t = 1.
    const double u = 1 - t;
    return c.start * (u * u * u) + c.c1 * (3 * u * u * t) + c.c2 * (3 * u * t * t)
        + c.end * (t * t * t);
}

bool curvePassesNear(const ConnectionCurve &c, QPointF point)
{
    // The curve lies inside the hull of its four points: most connections are ruled out by that
    // box alone, so the hit test stays cheap on large brainstorms.
    const double left = std::min({c.start.x(), c.c1.x(), c.c2.x(), c.end.x()});
    const double right = std::max({c.start.x(), c.c1.x(), c.c2.x(), c.end.x()});
    const double top = std::min({c.start.y(), c.c1.y(), c.c2.y(), c.end.y()});
    const double bottom = std::max({c.start.y(), c.c1.y(), c.c2.y(), c.end.y()});
    const double r = kConnectionHitDistance;
    // The box is widened by the hit distance. Without that, a straight horizontal connection would
    // have a box of no height and be missed by a pointer just beside it.
    if (point.x() < left - r || point.x() > right + r || point.y() < top - r
        || point.y() > bottom + r)
        return false;
    for (int i = 0; i < kConnectionHitSamples; ++i) {
        // Dividing by the samples less one puts the first sample on the start and the last on the
        // end of the curve.
        const QPointF s = cubicAt(c, double(i) / (kConnectionHitSamples - 1));
        if (QLineF(s, point).length() < r)
            return true;
    }
    return false;
}

bool exactlyPrimary(Qt::MouseButtons b)
{
    // Equality rather than a test of one bit: the left button held together with another one does
    // not count.
    return b == Qt::MouseButtons(Qt::LeftButton);
}

} // namespace

// --- Rules ---------------------------------------------------------------------------------------

std::optional<AnchorRef> hitNodeAnchor(QPointF point, const QList<model::BrainstormNode> &nodes,
    const Viewport &viewport, const std::optional<QString> &skipId)
{
    // The anchors are computed in screen units, so the radius for hitting them stays the same at
    // any zoom. A node at x 100, 200 wide, at zoom 0.5 and pan 10, starts at 60 and has its right
    // anchor at 160.
    const double z = viewport.zoom;
    for (const auto &n : nodes) {
        if (skipId && n.id == *skipId)
            continue;
        const double left = n.x * z + viewport.pan.x();
        const double top = n.y * z + viewport.pan.y();
        const double w = n.width * z;
        const double h = n.height * z;
        const std::array<std::pair<ConnectionSide, QPointF>, 4> anchors {{
            {ConnectionSide::top, {left + w / 2, top}},
            {ConnectionSide::right, {left + w, top + h / 2}},
            {ConnectionSide::bottom, {left + w / 2, top + h}},
            {ConnectionSide::left, {left, top + h / 2}},
        }};
        // The first anchor within reach wins, not the nearest: nodes in list order, then top,
        // right, bottom, left. This matters on nodes so small that the circles around their
        // anchors overlap.
        for (const auto &[side, at] : anchors)
            if (QLineF(at, point).length() <= kAnchorHitRadius)
                return AnchorRef {n.id, side};
    }
    return std::nullopt;
}

std::optional<ConnectionRef> connectionUnderPointer(QPointF point,
    const QList<model::BrainstormNode> &nodes, const QList<ResolvedConnection> &connections,
    const Viewport &viewport)
{
    for (const auto &rc : connections) {
        // Connections hold indices into the node list. One resolved for a longer list is skipped
        // instead of reading past the end.
        if (rc.source >= nodes.size() || rc.target >= nodes.size())
            continue;
        const ConnectionCurve c
            = connectionCurve(nodes[rc.source], rc.fromSide, nodes[rc.target], rc.toSide, viewport);
        if (curvePassesNear(c, point))
            return rc.ref;
    }
    return std::nullopt;
}

std::optional<ConnectionRef> connectionUnderPointer(
    QPointF point, const QList<model::BrainstormNode> &nodes, const Viewport &viewport)
{
    // Resolves the connections anew on each call. A caller that already holds them, as the pointer
    // handlers do through the host, uses the overload above.
    return connectionUnderPointer(point, nodes, resolveConnections(nodes), viewport);
}

QStringList marqueeHits(
    QPointF start, QPointF end, const QList<model::BrainstormNode> &nodes, const Viewport &viewport)
{
    // The band may be drawn in any direction, so the corners are sorted after the conversion to
    // canvas units.
    const QPointF a = viewport.toCanvas(start);
    const QPointF b = viewport.toCanvas(end);
    const double left = std::min(a.x(), b.x());
    const double right = std::max(a.x(), b.x());
    const double top = std::min(a.y(), b.y());
    const double bottom = std::max(a.y(), b.y());
    QStringList hits;
    // Partial overlap is enough, but touching edges are not: for a node starting at x 100, a band
    // ending at 100 misses it and one ending at 101 can hit.
    for (const auto &n : nodes)
        if (right > n.x && left < n.x + n.width && bottom > n.y && top < n.y + n.height)
            hits.append(n.id);
    return hits;
}

std::optional<QStringList> marqueeSelection(
    const QStringList &selected, const QStringList &hits, bool shiftAtRelease)
{
    // No value means that the selection stays as it is, so a band over empty canvas does not clear
    // it.
    if (hits.isEmpty())
        return std::nullopt;
    // Added to nothing (a Shift band after a cleared selection), the hits are the selection.
    if (!shiftAtRelease || selected.isEmpty())
        return hits;
    // The old selection keeps its order and new hits follow: a, b with the hits b, c becomes a, b,
    // c. Shift adds here and never removes.
    QStringList out = selected;
    out.reserve(selected.size() + hits.size());
    // The set makes each lookup cheap; searching the list for each hit would grow with the product
    // of both sizes.
    QSet<QString> seen;
    seen.reserve(selected.size() + hits.size());
    for (const QString &id : selected)
        seen.insert(id);
    for (const QString &id : hits)
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    return out;
}

Viewport wheelZoom(const Viewport &viewport, QPointF point, double dy)
{
    // The exponential turns equal wheel steps into equal zoom factors, so a step forward and the
    // same step back cancel out unless the clamp cuts one of them.
    const double zoom = clampZoom(viewport.zoom * std::exp(-dy * kWheelZoomRate));
    // At the zoom limit the clamp returns the current value, and the unchanged viewport tells the
    // caller that there is nothing to store.
    if (zoom == viewport.zoom || !std::isfinite(zoom))
        return viewport;
    return zoomedAround(viewport, point, zoom);
}

Viewport pinchZoom(const Viewport &viewport, QPointF focal, double startZoom, double scale)
{
    if (scale == 1.0 || !std::isfinite(scale) || scale <= 0)
        return viewport;
    // scale counts from the start of the gesture, so it multiplies the zoom at that start. From
    // zoom 1, scales of 1.5 and then 2 give 1.5 and 2, where multiplying the current zoom would
    // give 3 (before clamping).
    const double zoom = clampZoom(startZoom * scale);
    if (zoom == viewport.zoom)
        return viewport;
    return zoomedAround(viewport, focal, zoom);
}

WheelAction wheelAction(bool hasScrollPhase, bool hasPixelDelta, bool fromTouchpad)
{
    // One of the three signs is enough to pan; a wheel event with none of them zooms.
    return hasScrollPhase || hasPixelDelta || fromTouchpad ? WheelAction::pan : WheelAction::zoom;
}

bool nodeBoxAtPoint(QPointF point, const model::BrainstormNode &node, const Viewport &viewport)
{
    // A stroke's box is mostly empty canvas, so it does not count as a node here, and a double
    // click inside it can still add one.
    if (isPenNode(node))
        return false;
    const QPointF c = viewport.toCanvas(point);
    // The edges belong to the box, unlike in marqueeHits, where touching is no hit.
    return c.x() >= node.x && c.x() <= node.x + node.width && c.y() >= node.y
        && c.y() <= node.y + node.height;
}

bool anyNodeBoxAtPoint(
    QPointF point, const QList<model::BrainstormNode> &nodes, const Viewport &viewport)
{
    return std::any_of(nodes.begin(), nodes.end(),
        [&](const auto &n) { return nodeBoxAtPoint(point, n, viewport); });
}

CanvasCursor canvasCursor(
    bool penMode, bool pointerPanning, bool connectionDragging, bool connectionHovered)
{
    // The checks run by priority: a running gesture outranks hovering, and pen mode outranks both.
    if (penMode)
        return CanvasCursor::none;
    if (pointerPanning)
        return CanvasCursor::grabbing;
    if (connectionDragging)
        return CanvasCursor::precise;
    if (connectionHovered)
        return CanvasCursor::click;
    return CanvasCursor::basic;
}

LinkedNodePlacement linkedNodePlacement(const model::BrainstormNode &source, QPointF drop)
{
    const QPointF sourceCentre(source.x + source.width / 2, source.y + source.height / 2);
    // Half the sum of both sizes is the distance between the centres at which the two boxes just
    // touch along that axis.
    const QSizeF half(
        (source.width + kLinkedNodeWidth) / 2, (source.height + kLinkedNodeHeight) / 2);
    // The new node is centred on the drop, so its top-left corner lies half its size to the left
    // and above.
    return {{drop.x() - kLinkedNodeWidth / 2, drop.y() - kLinkedNodeHeight / 2},
        pickConnectionSide(drop, half, sourceCentre)};
}

std::optional<LinkPreview> linkPreviewOf(const std::optional<QString> &sourceId,
    const std::optional<ConnectionSide> &sourceSide, const std::optional<QPointF> &dragPoint,
    bool dragStarted, const std::optional<AnchorRef> &anchor, const Viewport &viewport)
{
    // A drag that has not passed the threshold gives no preview, so a mere press on an anchor
    // shows nothing.
    if (!dragStarted || !sourceId || !sourceSide || !dragPoint)
        return std::nullopt;
    const QPointF c = viewport.toCanvas(*dragPoint);
    LinkPreview p;
    p.fromId = *sourceId;
    p.side = sideName(*sourceSide);
    p.x = c.x();
    p.y = c.y();
    if (anchor) {
        p.targetId = anchor->nodeId;
        p.targetSide = sideName(anchor->side);
    }
    return p;
}

QString linkPreviewKey(const std::optional<LinkPreview> &preview)
{
    // The empty key cannot be mistaken for that of a preview, which contains five separators.
    if (!preview)
        return {};
    // Rounding to whole canvas units makes tiny moves share a key: 10.2 and 10.4 both give 10,
    // while 10.5 gives 11. reportLinkPresence then sends nothing for them.
    auto whole = [](double v) {
        // llround takes halves away from zero; far-off values saturate instead of overflowing.
        const double limit = 9e15;
        return QString::number(qlonglong(std::llround(std::clamp(v, -limit, limit))));
    };
    // A missing target still fills its two places, so the key keeps six fields.
    const QString none = QString::fromLatin1(kNoAnchorPlaceholder);
    return QStringList {preview->fromId, preview->side, whole(preview->x), whole(preview->y),
        preview->targetId.value_or(none), preview->targetSide.value_or(none)}
        .join(QLatin1Char('|'));
}

CursorPresence cursorPresence(
    std::optional<QPointF> point, const Viewport &viewport, QSizeF viewportSize)
{
    CursorPresence p;
    // Without a point the pointer stays unset, but the visible area and the zoom are still
    // reported.
    if (point)
        p.pointer = viewport.toCanvas(*point);
    p.visible = viewport.visibleCanvasRect(viewportSize);
    p.zoom = viewport.zoom;
    return p;
}

std::optional<QRectF> marqueePresence(const std::optional<QPointF> &start,
    const std::optional<QPointF> &end, const Viewport &viewport)
{
    if (!start || !end)
        return std::nullopt;
    return QRectF(viewport.toCanvas(*start), viewport.toCanvas(*end)).normalized();
}

double highlightProgress(double from, double target, double elapsedMs)
{
    // Progress moves linearly from where it stands, so a highlight reversed halfway runs back
    // without a jump. After half of kAnchorHighlightMs, 0 moves to 0.5 towards 1; the target is
    // never overshot, and a negative time counts as none.
    const double step = std::max(0.0, elapsedMs) / kAnchorHighlightMs;
    return target >= from ? std::min(target, from + step) : std::max(target, from - step);
}

double highlightEased(double progress)
{
    // Easing applies only to the shown value. The stored progress stays linear, which the step in
    // highlightProgress relies on.
    return easeOut(std::clamp(progress, 0.0, 1.0));
}

// --- The machine ---------------------------------------------------------------------------------

CanvasPointer::CanvasPointer(CanvasPointerHost &host)
    : m_host(host)
{ }

void CanvasPointer::updatePenCursor()
{
    // Reads lastPointer, so callers set that first. The pen gets no position outside pen mode,
    // while the host gets it in either mode.
    m_host.pointerPenCursorMoved(m_state.lastPointer);
    if (m_pen)
        m_pen->updatePenCursor(
            m_host.pointerPenMode() ? std::optional<QPointF>(m_state.lastPointer) : std::nullopt);
}

// The branches run from the most specific claim to the least: pen drawing, a node view's own
// gesture, panning, connections, curve handles, strokes, then empty canvas. A branch that takes
// the press returns, so a later one does not start a second gesture.
void CanvasPointer::onCanvasPointerDown(const PointerInput &in)
{
    // 1. The canvas takes the keyboard unless a text field has it.
    if (!m_host.pointerTextFieldFocused() && !m_host.pointerCanvasFocused())
        m_host.pointerFocusCanvas();
    // 2.
    m_state.lastPointer = in.pos;
    updatePenCursor();
    m_state.pointerDownPoint = in.pos;
    // Cleared on each press; only a plain press on empty canvas, the last branch, sets it again.
    m_state.clickPending = false;
    m_state.pressOnNodeView = in.onNodeView;

    const bool primary = exactlyPrimary(in.buttons);
    // 3, 4. The pen.
    if (m_pen && primary && m_pen->isPenDrawAllowed(in.pos, in.shift)) {
        if (m_pen->eraserOn())
            m_pen->eraseStrokesAt(in.pos);
        else
            m_pen->startPenStroke(in.pos);
        return;
    }
    // What a node view took (its body, handles and anchors) is the view's own gesture.
    if (in.onNodeView)
        return;
    // 5. Panning with the middle button, or the primary one with Control.
    if (in.buttons == Qt::MouseButtons(Qt::MiddleButton) || (primary && in.control)) {
        // This pan and the scale gesture both measure from lastPanPoint and move it on. A drag
        // that reaches both therefore shifts the canvas once, not twice.
        m_state.pointerPanning = true;
        m_state.lastPanPoint = in.windowPos;
        if (primary)
            onScaleStart(in.windowPos, in.shift);
        m_host.pointerRebuild();
        return;
    }
    // 6. The primary button on the canvas; the drag also reaches the scale gesture.
    if (!primary)
        return;
    // Started before it is known what lies under the pointer. scaleIgnored is asked again at each
    // update, so a handle drag, stroke move or marquee begun below still keeps the canvas from
    // panning.
    onScaleStart(in.windowPos, in.shift);
    const auto &nodes = m_host.pointerShownNodes();
    const Viewport vp = m_host.pointerViewport();
    if (const auto ref
        = connectionUnderPointer(in.pos, nodes, m_host.pointerShownConnections(), vp)) {
        // A connection and nodes are not selected together: choosing one side clears the other,
        // here and in the stroke branch below.
        m_host.pointerSetSelectedConnection(ref);
        m_host.pointerSetSelectedIds({});
        m_host.pointerFocusCanvas();
        return;
    }
    const bool canEdit = m_host.pointerCanEdit();
    // Handles lie on the curve itself, so they are tried before the stroke; otherwise a press on
    // one would start moving the whole stroke.
    if (m_pen && canEdit && m_pen->grabCurveHandle(in.pos))
        return;
    if (m_pen) {
        if (const auto id = m_pen->hitPenNode(in.pos)) {
            // With Shift the press toggles the stroke in the selection and starts no move.
            if (in.shift) {
                QStringList ids = m_host.pointerSelectedIds();
                if (ids.contains(*id))
                    ids.removeAll(*id);
                else
                    ids.append(*id);
                m_host.pointerSetSelectedIds(ids);
            } else {
                m_host.pointerSetSelectedIds({*id});
                // Without the edit right a stroke is selected, never moved.
                if (canEdit)
                    m_pen->startStrokeMove(*id, in.pos);
            }
            m_host.pointerSetSelectedConnection(std::nullopt);
            return;
        }
    }
    if (in.shift) {
        // Both corners start at the press, so a release without a move is a valid band of no size.
        m_state.marqueeActive = true;
        m_state.marqueeStart = in.pos;
        m_state.marqueeEnd = in.pos;
        m_host.pointerRepaint();
        return;
    }
    // A drag pans through the scale gesture; a click clears the selection at the release.
    m_state.clickPending = true;
}

void CanvasPointer::onCanvasPointerMove(const PointerInput &in)
{
    // 1.
    m_state.lastPointer = in.pos;
    updatePenCursor();
    reportPointerPresence(in.pos);
    // 2-6. The pen's gestures.
    if (m_pen) {
        // The pen's gestures are asked in turn and each one returns, so a move feeds only one of
        // them and causes no pan, marquee or hover beneath it.
        if (exactlyPrimary(in.buttons) && m_pen->eraserOn()
            && m_pen->isPenDrawAllowed(in.pos, in.shift)) {
            m_pen->eraseStrokesAt(in.pos);
            return;
        }
        if (m_pen->curveHandleDragging()) {
            m_pen->reshapeCurve(in.pos);
            return;
        }
        if (m_pen->strokeMoving()) {
            m_pen->moveStroke(in.pos);
            return;
        }
        if (m_pen->shapeHeld()) {
            m_pen->adjustHeldShape(in.pos);
            return;
        }
        if (m_pen->strokeInProgress()) {
            m_pen->appendPenPoint(in.pos);
            return;
        }
    }
    // 7.
    if (m_state.pointerPanning) {
        const Viewport vp = m_host.pointerViewport();
        // The shift is the way since the last move: from (100, 100) to (108, 95) the pan changes
        // by (8, −5). lastPanPoint must then advance, or the same way would be added again.
        m_host.pointerSetViewport({vp.pan + (in.windowPos - m_state.lastPanPoint), vp.zoom});
        m_state.lastPanPoint = in.windowPos;
    } else if (m_state.marqueeActive) {
        m_state.marqueeEnd = in.pos;
        reportMarqueePresence();
        m_host.pointerRepaint();
    } else if (!m_state.pressOnNodeView) {
        // A node view's own drag is no hover over connections.
        setHoveredConnection(connectionUnderPointer(in.pos, m_host.pointerShownNodes(),
            m_host.pointerShownConnections(), m_host.pointerViewport()));
    }
    // Stands outside the chain above, so a connection drag is followed whichever of those branches
    // ran.
    if (m_state.connectionDragSourceId) {
        updateConnectionDrag(in.pos);
        reportLinkPresence();
    }
    // Once the pointer has gone kClickSlop away the press is no click, even if it returns to its
    // start before the release.
    if (m_state.clickPending && m_state.pointerDownPoint
        && QLineF(*m_state.pointerDownPoint, in.pos).length() >= kClickSlop)
        m_state.clickPending = false;
}

void CanvasPointer::onCanvasPointerUp(const PointerInput &in)
{
    // Worked out before the flag is cleared below. The distance is checked again because a release
    // may come at a new position without a move before it.
    const bool click = m_state.clickPending && m_state.pointerDownPoint
        && QLineF(*m_state.pointerDownPoint, in.pos).length() < kClickSlop;
    m_state.clickPending = false;
    m_state.scaleActive = false;
    // 1, 2. The pen's commits.
    if (m_pen) {
        // A reshaped curve or a plain pen stroke ends the release here, whereas a recognised shape
        // is committed and the steps below still run.
        if (m_pen->curveHandleDragging()) {
            m_pen->commitCurveReshape();
            return;
        }
        if (m_pen->recognisedShapeShown()) {
            m_pen->commitPenStroke();
        } else if (m_pen->strokeInProgress()) {
            m_pen->commitPenStroke();
            return;
        }
    }
    // 3.
    if (m_state.marqueeActive)
        marqueeSelect(in.shift);
    // 4.
    if (m_state.connectionDragSourceId) {
        // The source node is left out, so its own anchors cannot be the target of the drag.
        const auto r = hitNodeAnchor(in.pos, m_host.pointerShownNodes(), m_host.pointerViewport(),
            m_state.connectionDragSourceId);
        // An anchor under the pointer wins; otherwise a drop far enough away makes a new linked
        // node, and a shorter one cancels. Without a known press point the distance is infinite
        // and counts as far.
        const double d = m_state.pointerDownPoint
            ? QLineF(*m_state.pointerDownPoint, in.pos).length()
            : std::numeric_limits<double>::infinity();
        if (r)
            finishConnection(r->nodeId, r->side);
        else if (d >= kNewLinkedNodeDistance)
            finishConnection(std::nullopt, std::nullopt);
        else
            cancelConnectionDrag();
    }
    // 5.
    if (m_pen && m_pen->strokeMoving())
        m_pen->endStrokeMove();
    // 6.
    endPointerGesture();
    // Comes last, after the gesture state is cleared; click still holds the answer taken at the
    // top.
    if (click)
        m_host.pointerClearSelection();
}

void CanvasPointer::endPointerGesture()
{
    // Both answers are needed after the resets, so they are taken first. marqueeSelect must also
    // have run by now, as it reads the corners cleared here.
    const bool wasPanning = m_state.pointerPanning;
    const bool hadMarquee = m_state.marqueeActive || m_state.marqueeStart || m_state.marqueeEnd;
    m_state.pointerPanning = false;
    m_state.marqueeActive = false;
    m_state.marqueeStart.reset();
    m_state.marqueeEnd.reset();
    m_state.pressOnNodeView = false;
    // marqueeActive is already false, so this relays an empty marquee, which withdraws the last
    // one.
    reportMarqueePresence();
    if (wasPanning)
        m_host.pointerRebuild();
    else if (hadMarquee)
        m_host.pointerRepaint();
}

void CanvasPointer::marqueeSelect(bool shift)
{
    if (!m_state.marqueeStart || !m_state.marqueeEnd)
        return;
    const QStringList hits = marqueeHits(*m_state.marqueeStart, *m_state.marqueeEnd,
        m_host.pointerShownNodes(), m_host.pointerViewport());
    // No result means no hits, and the selection is then left alone.
    if (const auto next = marqueeSelection(m_host.pointerSelectedIds(), hits, shift))
        m_host.pointerSetSelectedIds(*next);
}

void CanvasPointer::cancelMarquee()
{
    // Without a marquee nothing is relayed or repainted, so calling this at any time costs little.
    // The selection is not touched.
    if (!m_state.marqueeActive && !m_state.marqueeStart && !m_state.marqueeEnd)
        return;
    m_state.marqueeActive = false;
    m_state.marqueeStart.reset();
    m_state.marqueeEnd.reset();
    reportMarqueePresence();
    m_host.pointerRepaint();
}

void CanvasPointer::setMarquee(std::optional<QPointF> start, std::optional<QPointF> end)
{
    // A band needs both corners; a missing one ends the running marquee.
    if (!start || !end) {
        cancelMarquee();
        return;
    }
    m_state.marqueeActive = true;
    m_state.marqueeStart = start;
    m_state.marqueeEnd = end;
    reportMarqueePresence();
    m_host.pointerRepaint();
}

void CanvasPointer::onCanvasScroll(QPointF point, double dy)
{
    const Viewport vp = m_host.pointerViewport();
    const Viewport next = wheelZoom(vp, point, dy);
    // wheelZoom returns an equal viewport at the zoom limits, and the host is then not called.
    if (!(next == vp))
        m_host.pointerSetViewport(next);
}

void CanvasPointer::onCanvasHover(QPointF point)
{
    // Kept current without a button held, because startConnectionDrag takes its first drag point
    // from it.
    m_state.lastPointer = point;
    updatePenCursor();
    reportPointerPresence(point);
}

void CanvasPointer::onCanvasExit()
{
    // Reports the absence of a pointer; lastPointer keeps its value.
    reportPointerPresence(std::nullopt);
}

void CanvasPointer::onCanvasDoubleTapDown(QPointF point)
{
    // The second click of a double click is not also a click.
    m_state.clickPending = false;
    if (m_host.pointerPenMode())
        return;
    // Strokes do not count as boxes here, so only other nodes block a new one.
    if (anyNodeBoxAtPoint(point, m_host.pointerShownNodes(), m_host.pointerViewport()))
        return;
    m_host.pointerAddNodeAt(point);
}

bool CanvasPointer::scaleIgnored(bool shift) const
{
    // A stroke being moved is a drag of its own: panning under it would move it twice.
    return m_host.pointerPenMode() || m_state.connectionDragSourceId
        || (m_pen && (m_pen->curveHandleDragging() || m_pen->strokeMoving()))
        || m_state.marqueeActive || shift;
}

void CanvasPointer::onScaleStart(QPointF focal, bool shift)
{
    if (scaleIgnored(shift))
        return;
    m_state.scaleActive = true;
    // The base for pinchZoom, whose scale counts from this moment; lastPanPoint is the base for
    // the first shift.
    m_state.scaleStartZoom = m_host.pointerViewport().zoom;
    m_state.lastPanPoint = focal;
}

void CanvasPointer::onScaleUpdate(QPointF focal, QPointF localFocal, double scale, bool shift)
{
    // The conditions are asked again because a gesture that excludes panning may have begun after
    // the start.
    if (!m_state.scaleActive || scaleIgnored(shift))
        return;
    Viewport vp = m_host.pointerViewport();
    // First the canvas follows the moved focal point, then the zoom is applied around localFocal.
    // Both go into one viewport, so the host gets a single change.
    vp.pan += focal - m_state.lastPanPoint;
    m_state.lastPanPoint = focal;
    if (scale != 1.0)
        vp = pinchZoom(vp, localFocal, m_state.scaleStartZoom, scale);
    if (!(vp == m_host.pointerViewport()))
        m_host.pointerSetViewport(vp);
}

void CanvasPointer::onScaleEnd()
{
    m_state.scaleActive = false;
}

void CanvasPointer::onTrackpadPan(QPointF delta, bool shift)
{
    // Touchpad panning brings its own delta and needs no start, so the conditions are checked on
    // each call.
    if (scaleIgnored(shift) || delta.isNull())
        return;
    const Viewport vp = m_host.pointerViewport();
    m_host.pointerSetViewport({vp.pan + delta, vp.zoom});
}

void CanvasPointer::setHoveredConnection(const std::optional<ConnectionRef> &ref)
{
    // Moves arrive far more often than the hovered connection changes; without this check each of
    // them would cause a rebuild.
    if (ref == m_state.hoveredConnection)
        return;
    m_state.hoveredConnection = ref;
    m_host.pointerRebuild();
}

void CanvasPointer::startConnectionDrag(const QString &sourceId, ConnectionSide side)
{
    m_state.connectionDragSourceId = sourceId;
    m_state.connectionDragSourceSide = side;
    // The drag begins at the last known position but does not count as started until it passes the
    // threshold. That is measured from pointerDownPoint, so the press must have reached
    // onCanvasPointerDown.
    m_state.connectionDragPoint = m_state.lastPointer;
    m_state.connectionDragStarted = false;
    m_state.anchorUnderDrag.reset();
    m_host.pointerRebuild();
}

void CanvasPointer::updateConnectionDrag(QPointF point)
{
    m_state.connectionDragPoint = point;
    // Once set, the flag stays for the whole drag, even if the pointer comes back near its start.
    if (!m_state.connectionDragStarted && m_state.pointerDownPoint
        && QLineF(*m_state.pointerDownPoint, point).length() >= kConnectionDragThreshold)
        m_state.connectionDragStarted = true;
    if (!m_state.connectionDragStarted) {
        m_host.pointerRepaint();
        return;
    }
    // Looked up anew on each move, so it empties when the pointer leaves an anchor, while
    // lastAnchorUnderDrag keeps the last one found.
    m_state.anchorUnderDrag = hitNodeAnchor(point, m_host.pointerStoredNodes(),
        m_host.pointerViewport(), m_state.connectionDragSourceId);
    if (m_state.anchorUnderDrag)
        m_state.lastAnchorUnderDrag = m_state.anchorUnderDrag;
    // The node views show their anchors by the drag point.
    m_host.pointerRebuild();
}

void CanvasPointer::finishConnection(
    const std::optional<QString> &targetId, const std::optional<ConnectionSide> &targetSide)
{
    // Copied out of the state. A target with a side links to that node; no target at all makes a
    // new node at the drag point. Every way out ends in cancelConnectionDrag.
    const auto sourceId = m_state.connectionDragSourceId;
    const auto sourceSide = m_state.connectionDragSourceSide;
    const auto source = sourceId ? m_host.pointerStoredNode(*sourceId) : std::nullopt;
    if (!sourceId || !sourceSide || !source || !m_host.pointerCanEdit()) {
        cancelConnectionDrag();
        return;
    }
    // Pushed before the first store below, and once for the node and its link together.
    m_host.pointerPushUndo();
    if (targetId && targetSide) {
        // A node is not linked to itself; the drag then just ends.
        if (*targetId != *sourceId) {
            const QString text = connectionText(*targetId, *sourceSide, *targetSide);
            // A duplicate stores nothing; the undo step above stays (and changes nothing).
            if (!hasConnectionKey(source->connections, connectionKey(text))) {
                model::NodeChanges c;
                // The stored list is copied and extended, so the source keeps its earlier
                // connections.
                c.connections = source->connections;
                c.connections->append(text);
                m_host.pointerStoreNode(source->copyNode(c));
            }
        }
    } else if (!targetId) {
        const auto brainstorm = m_host.pointerBrainstormId();
        // Without a brainstorm or a drag point there is nowhere to put a node, so none is made.
        if (brainstorm && m_state.connectionDragPoint) {
            const QPointF p = m_host.pointerViewport().toCanvas(*m_state.connectionDragPoint);
            const LinkedNodePlacement place = linkedNodePlacement(*source, p);
            model::NewNode v;
            v.mindmapId = *brainstorm;
            v.colorIndex = source->colorIndex;
            v.shape = source->shape;
            v.label = QString();
            v.x = place.topLeft.x();
            v.y = place.topLeft.y();
            v.width = kLinkedNodeWidth;
            v.height = kLinkedNodeHeight;
            // If no node comes back, no link is written either, so the source cannot point to a
            // missing target.
            if (const auto made = m_host.pointerCreateNode(v)) {
                // Colour and shape went in with the creation; the rest of the source's look is
                // copied by a second store.
                model::NodeChanges look;
                look.cornerRadius = source->cornerRadius;
                look.strokeColorIndex = source->strokeColorIndex;
                look.fillColorIndex = source->fillColorIndex;
                look.strokeWidth = source->strokeWidth;
                look.fontSize = source->fontSize;
                look.opacity = source->opacity;
                m_host.pointerStoreNode(made->copyNode(look));
                // The source as stored now (the new node's write may have reloaded it).
                const auto fresh = m_host.pointerStoredNode(*sourceId).value_or(*source);
                model::NodeChanges link;
                link.connections = fresh.connections;
                // The link needs the new node's id, so it can be written only after the creation.
                // place.side is the side of the new node that the link meets.
                link.connections->append(connectionText(made->id, *sourceSide, place.side));
                m_host.pointerStoreNode(fresh.copyNode(link));
                m_host.pointerEditNewNode(made->id);
            }
        }
    }
    cancelConnectionDrag();
}

void CanvasPointer::cancelConnectionDrag()
{
    // Taken before the resets, so a call without a drag causes no rebuild.
    const bool had = m_state.connectionDragSourceId || m_state.connectionDragSourceSide
        || m_state.connectionDragPoint || m_state.anchorUnderDrag || m_state.connectionDragStarted;
    m_state.connectionDragSourceId.reset();
    m_state.connectionDragSourceSide.reset();
    m_state.connectionDragPoint.reset();
    m_state.anchorUnderDrag.reset();
    m_state.connectionDragStarted = false;
    if (had)
        m_host.pointerRebuild();
}

void CanvasPointer::reportPointerPresence(std::optional<QPointF> point)
{
    m_host.pointerReportCursor(
        cursorPresence(point, m_host.pointerViewport(), m_host.pointerViewportSize()));
}

void CanvasPointer::reportMarqueePresence()
{
    // While no marquee is active an empty value is relayed, whatever the corners hold.
    m_host.pointerRelayMarquee(m_state.marqueeActive
            ? marqueePresence(m_state.marqueeStart, m_state.marqueeEnd, m_host.pointerViewport())
            : std::nullopt);
}

void CanvasPointer::reportLinkPresence()
{
    const auto preview = linkPreviewOf(m_state.connectionDragSourceId,
        m_state.connectionDragSourceSide, m_state.connectionDragPoint,
        m_state.connectionDragStarted, m_state.anchorUnderDrag, m_host.pointerViewport());
    const QString key = linkPreviewKey(preview);
    // Compared with the last key sent, so a drag within the same whole canvas unit and over the
    // same anchor relays nothing new.
    if (m_state.lastLinkPreviewKey == key)
        return;
    m_state.lastLinkPreviewKey = key;
    m_host.pointerRelayLinkPreview(preview);
}

CanvasCursor CanvasPointer::cursor() const
{
    // The source is set at the start of a connection drag, so that cursor shows before the
    // threshold is passed.
    return canvasCursor(m_host.pointerPenMode(), m_state.pointerPanning,
        m_state.connectionDragSourceId.has_value(), m_state.hoveredConnection.has_value());
}

} // namespace tav::brainstorm
