/*
 * Turns pointer input into stored pen strokes, and also erases, moves and reshapes them. A stroke
 * collects smoothed canvas points; when the pointer rests, the idle timer starts recognition, a
 * found shape is morphed in and then held for adjusting, and the commit stores either the shape or
 * the freehand line. Moves and reshapes work on a preview, are written once at the release and sit
 * in an undo group that must be closed under the same key. Points come in as screen positions and
 * are converted through the host's viewport, and m_time supplies the clock, timer, animation and
 * posted steps.
 */
#include "brainstorm/pen/pen_layer.h"

#include "brainstorm/logic/editing/undo_history.h"
#include "model/records/enums.h"
#include "model/repositories/stores.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tav::brainstorm {

namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

bool isFinitePoint(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The ease-out of the morph: cubic(0.215, 0.61, 0.355, 1.0).
const QEasingCurve &morphCurve()
{
    // Built on the first use and then shared, as it is read on every morph frame.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment({0.215, 0.61}, {0.355, 1.0}, {1.0, 1.0});
        return c;
    }();
    return curve;
}

// The selected brainstorm when it names one of the current list.
std::optional<QString> selectedBrainstorm(model::Stores &stores)
{
    const auto &id = stores.selectedBrainstormId().value();
    if (!id)
        return std::nullopt;
    for (const auto &b : stores.brainstorms().value())
        if (b.id == *id)
            return id;
    return std::nullopt;
}

} // namespace

PenLayer::PenLayer(PenLayerHost &host, model::Stores &stores, CanvasUndoHistory &undo,
    std::unique_ptr<PenTime> time)
    : m_host(host)
    , m_stores(stores)
    , m_undo(undo)
{
    setTime(std::move(time));
}

// Takes a non-null time, which the rest of the class uses without a test. A stroke under way is
// cancelled first, while the old time is still there to stop its timer and animation; the
// constructor's first call has none to stop.
void PenLayer::setTime(std::unique_ptr<PenTime> time)
{
    if (m_time)
        cancelStroke();
    m_time = std::move(time);
    m_time->bind({[this] { recognizePenStroke(); }, [this](double t) { onMorphTick(t); },
        [this] { onMorphFinished(); }});
}

PenLayer::~PenLayer()
{
    // The time goes first: no timer, frame or posted step reaches a layer that is going.
    m_time.reset();
}

// --- Allow rules -----------------------------------------------------------------------------

bool PenLayer::isPenDrawAllowed(QPointF point, bool shiftHeld) const
{
    return m_stores.canEdit() && isPenActive(shiftHeld) && !m_host.multiEditUnderWay()
        && !isNearSelectionBox(point) && !hitCurveHandle(point);
}

bool PenLayer::isPenActive(bool shiftHeld) const
{
    return m_host.penModeOn() && !shiftHeld;
}

bool PenLayer::isNearSelectionBox(QPointF point) const
{
    const QStringList selected = m_host.penSelectedIds();
    if (selected.isEmpty())
        return false;
    // The box starts inside out, with left at plus and right at minus infinity, so the first node
    // replaces all four sides. If no selected id is among the nodes it would stay that way, hence
    // the flag.
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    bool any = false;
    for (const auto &n : m_host.penCanvasNodes()) {
        if (!selected.contains(n.id))
            continue;
        any = true;
        // Both edges go into the minimum and the maximum, so a node with a negative width or
        // height still counts in full.
        left = std::min({left, n.x, n.x + n.width});
        right = std::max({right, n.x, n.x + n.width});
        top = std::min({top, n.y, n.y + n.height});
        bottom = std::max({bottom, n.y, n.y + n.height});
    }
    if (!any)
        return false;
    const Viewport vp = m_host.penViewport();
    // The margin is added after the conversion to the screen and so is the same number of pixels
    // at every zoom.
    const QRectF box = QRectF(vp.toScreen(QPointF(left, top)), vp.toScreen(QPointF(right, bottom)))
                           .adjusted(-kSelectionBoxMargin, -kSelectionBoxMargin,
                               kSelectionBoxMargin, kSelectionBoxMargin);
    return point.x() >= box.left() && point.x() <= box.right() && point.y() >= box.top()
        && point.y() <= box.bottom();
}

bool PenLayer::hitCurveHandle(QPointF point) const
{
    const auto handles = curveHandlePoints();
    if (!handles)
        return false;
    const Viewport vp = m_host.penViewport();
    // Compared on the screen, so a handle is equally easy to hit at every zoom.
    return std::any_of(handles->points.begin(), handles->points.end(),
        [&](QPointF h) { return distance(vp.toScreen(h), point) <= kHandleReach; });
}

bool PenLayer::eraserOn() const
{
    return m_host.penEraserOn();
}

// --- Drawing ---------------------------------------------------------------------------------

QPointF PenLayer::smoothedCanvasPoint(QPointF point)
{
    // Smoothing works on screen pixels and the time of the event, and the result is converted
    // afterwards. The smoother carries state from point to point, so each pointer position should
    // go through once.
    return m_host.penViewport().toCanvas(m_smoother.smooth(point, m_time->nowMicros()));
}

void PenLayer::startPenStroke(QPointF point)
{
    m_lastPointer = point;
    if (!m_stores.canEdit())
        return;
    // What is left of the last stroke goes first: an old anchor or morph would disturb the new
    // recognition, and the smoother would draw the first point towards the old end.
    resetPenRecognition();
    m_smoother.reset();
    m_stroke = QList<QPointF> {smoothedCanvasPoint(point)};
    m_host.showLiveStroke(m_stroke);
    schedulePenRecognition(point);
}

void PenLayer::appendPenPoint(QPointF point)
{
    m_lastPointer = point;
    // While a shape is held the stroke is frozen, and movement belongs to adjustHeldShape. A
    // stroke move or a curve drag also keeps points out.
    if (m_curveDragging || m_moveId || m_held || !m_stroke)
        return;
    m_stroke->append(smoothedCanvasPoint(point));
    m_host.showLiveStroke(m_stroke);
    schedulePenRecognition(point);
}

void PenLayer::schedulePenRecognition(QPointF point)
{
    const std::optional<QPointF> previous = m_lastMovePoint;
    m_lastMovePoint = point;
    // Two measures of rest are kept. A step longer than kStillStep renews the last movement time,
    // while the anchor below decides whether the timer starts over.
    if (!previous || distance(point, *previous) > kStillStep)
        m_lastMoveTime = m_time->nowMicros();
    // Trembling near the anchor lets the waiting timer run on. Once the timer has fired, even a
    // small movement goes past this test, cancels the morph and starts a new wait.
    if (m_idleAnchor && distance(point, *m_idleAnchor) <= kJitter && m_time->idleTimerPending())
        return;
    cancelShapeMorph();
    m_idleAnchor = point;
    m_time->cancelIdleTimer();
    m_time->startIdleTimer(kIdleMs);
}

void PenLayer::recognizePenStroke()
{
    // With fewer than three points no timer is started here; the next point schedules a new
    // attempt.
    if (!m_stroke || m_stroke->size() < 3)
        return;
    // The pointer may have kept moving within the jitter circle, which does not restart the timer.
    // Then the check is repeated after kRecheckMs; the factor 1000 turns milliseconds into the
    // clock's microseconds.
    if (m_lastMoveTime && m_time->nowMicros() - *m_lastMoveTime < qint64 {kRecheckMs} * 1000) {
        m_time->startIdleTimer(kRecheckMs);
        return;
    }
    const double zoom = m_host.penViewport().zoom;
    // The smallest size is meant in screen pixels: at zoom 2 it is half as many canvas units.
    const RecognizedShape shape = recognizeShape(*m_stroke, kMinShapeSize / zoom);
    // kurve stands for a freehand line, which stays as it was drawn.
    if (shape.kind == StiftForm::kurve || shape.points.size() < 2)
        return;
    startShapeMorph(shape, *m_stroke);
}

// --- Morph and hold --------------------------------------------------------------------------

void PenLayer::startShapeMorph(const RecognizedShape &shape, const QList<QPointF> &stroke)
{
    // Also raises the generation, so that a hold step posted by an earlier morph comes to nothing.
    stopMorph();
    m_morph = ShapeMorph::make(shape, stroke);
    m_morphRunning = true;
    m_host.showShapeMorph(m_morph);
    m_time->startAnimation(kMorphMs);
}

void PenLayer::onMorphTick(double t)
{
    if (!m_morphRunning || !m_morph)
        return;
    m_morph->progress = morphCurve().valueForProgress(std::clamp(t, 0.0, 1.0));
    m_host.showShapeMorph(m_morph);
}

void PenLayer::onMorphFinished()
{
    // A finish reported after stopMorph is ignored.
    if (!m_morphRunning)
        return;
    m_morphRunning = false;
    // The switch to the held shape is a step of its own, after the last frame.
    const quint64 generation = m_morphGeneration;
    m_time->post([this, generation] { holdShape(generation); });
}

void PenLayer::holdShape(quint64 generation)
{
    // A step posted under generation 5 does nothing if a cancel has meanwhile raised the counter
    // to 6. Without this test a shape could be held after the pointer had moved on.
    if (generation != m_morphGeneration || !m_morph || !m_stroke)
        return;
    const RecognizedShape shape = m_morph->shape;
    const QPointF pointer = m_lastPointer.value_or(QPointF());
    // m_held stays the untouched base of later adjustments, while m_drawn is the adjusted result
    // that a commit stores.
    m_held = shape;
    m_drawn = shape;
    m_holdStart = m_lastPointer;
    m_holdAnchor.reset();
    // The pointer's distance from the shape's centre, in canvas units, is the reference
    // adjustHeldShape gets for later pointer places.
    m_holdStartDistance = distance(m_host.penViewport().toCanvas(pointer), shapeCentroid(shape));
}

void PenLayer::stopMorph()
{
    m_time->stopAnimation();
    m_morphRunning = false;
    ++m_morphGeneration;
}

void PenLayer::cancelShapeMorph()
{
    // Unlike resetPenRecognition this keeps the movement times and the anchor, because the stroke
    // goes on and may be recognized again.
    stopMorph();
    if (m_morph || m_held) {
        m_morph.reset();
        m_held.reset();
        m_drawn.reset();
        m_host.showShapeMorph(std::nullopt);
    }
}

void PenLayer::resetPenRecognition()
{
    m_time->cancelIdleTimer();
    m_idleAnchor.reset();
    m_lastMoveTime.reset();
    m_lastMovePoint.reset();
    stopMorph();
    // Read before the reset, so that the host is told to clear a shape only if there was one.
    const bool shown = m_morph.has_value();
    m_morph.reset();
    m_held.reset();
    m_drawn.reset();
    m_holdStart.reset();
    m_holdAnchor.reset();
    m_holdStartDistance = 0.0;
    if (shown)
        m_host.showShapeMorph(std::nullopt);
}

void PenLayer::adjustHeldShape(QPointF point)
{
    m_lastPointer = point;
    if (!m_held)
        return;
    // Small movements around the place where the hold began leave the shape as it is.
    if (m_holdStart && distance(point, *m_holdStart) < kHoldDeadZone)
        return;
    // The anchor is the first point outside the dead zone, so the shape's end starts from its own
    // place and does not jump by the zone's width. From anchor (210, 100) to (230, 100) at zoom 2
    // the end moves 10 canvas units.
    if (!m_holdAnchor)
        m_holdAnchor = point;
    const Viewport vp = m_host.penViewport();
    const QPointF q = vp.toCanvas(point);
    const QPointF end
        = m_held->points.isEmpty() ? q : m_held->points.last() + (point - *m_holdAnchor) / vp.zoom;
    // The namespace is needed: the bare name would find this member function. Each step starts
    // from m_held, so adjustments do not pile up.
    const RecognizedShape shape
        = brainstorm::adjustHeldShape(*m_held, q, end, m_holdStartDistance, m_host.penShiftHeld());
    m_drawn = shape;
    m_morph = ShapeMorph::shown(shape);
    m_host.showShapeMorph(m_morph);
}

// --- Commit ----------------------------------------------------------------------------------

void PenLayer::commitPenStroke()
{
    // The adjusted shape comes first, then the target of a morph still running, then the raw
    // points as a freehand line. Releasing in mid-morph therefore stores the finished shape.
    std::optional<RecognizedShape> shape = m_drawn;
    if (!shape && m_morph)
        shape = m_morph->shape;
    const std::optional<QList<QPointF>> stroke = m_stroke;
    if (!shape && stroke)
        shape = RecognizedShape {StiftForm::kurve, *stroke, false};

    // The live stroke and the timer go now, but a shown shape stays until resetPenRecognition at
    // the end, after the node has been created.
    m_stroke.reset();
    m_host.showLiveStroke(std::nullopt);
    m_time->cancelIdleTimer();
    m_idleAnchor.reset();

    // Without the edit right nothing is stored; the stroke does not stay on the screen either.
    const auto brainstorm = selectedBrainstorm(m_stores);
    if (m_stores.canEdit() && stroke && shape && shape->points.size() >= 2 && brainstorm) {
        QList<QPointF> points;
        for (const QPointF &p : shape->points)
            if (isFinitePoint(p))
                points.append(p);
        const double width = m_host.penStrokeWidth();
        // Counted again, as points that are not finite have been left out. The undo step is pushed
        // after this last check, so a dropped stroke adds none, and before the node is created.
        if (points.size() >= 2) {
            m_undo.pushUndo();
            const EncodedStroke encoded = encodeStrokePoints(points);
            model::NewNode values;
            values.colorIndex = m_host.penColorValue();
            values.label = QString();
            values.mindmapId = *brainstorm;
            // The box and the text come from the same encoding and have to be stored together.
            values.x = encoded.box.minX;
            values.y = encoded.box.minY;
            values.shape = QStringLiteral("pen");
            values.size = model::enumName(shape->kind);
            values.width = encoded.box.width();
            values.height = encoded.box.height();
            values.penPoints = encoded.text;
            // A width that is not finite falls back to 3.
            values.strokeWidth = std::isfinite(width) ? width : 3.0;
            if (m_stores.nodes().createMindMapNode(values))
                m_stores.countUsage(QStringLiteral("action.pen_draw"));
        }
    }
    resetPenRecognition();
}

// Drops the stroke and any shape without storing. It may be called with no stroke under way; the
// host then hears nothing about one.
void PenLayer::cancelStroke()
{
    if (m_stroke) {
        m_stroke.reset();
        m_host.showLiveStroke(std::nullopt);
    }
    resetPenRecognition();
}

void PenLayer::editRightChanged()
{
    if (m_stores.canEdit())
        return;
    // With the right gone, all three kinds of edit end unstored: previews are dropped and open
    // undo groups are closed.
    cancelStroke();
    dropStrokeMove(false);
    dropCurveReshape(false);
}

// --- Eraser and hit tests --------------------------------------------------------------------

void PenLayer::eraseStrokesAt(QPointF point)
{
    m_lastPointer = point;
    if (!m_stores.canEdit())
        return;
    const Viewport vp = m_host.penViewport();
    const QPointF c = vp.toCanvas(point);
    // The reach is twice the pen's width but at least 6 screen pixels. Width 2 at zoom 2 gives
    // max(4, 6) / 2 = 3 canvas units, width 10 gives 20 / 2 = 10.
    const double r = std::max(2 * m_host.penStrokeWidth(), 6.0) / vp.zoom;
    QStringList hits;
    for (const auto &n : m_host.penCanvasNodes())
        if (isPenNode(n) && strokeHitTest(n, c, r))
            hits.append(n.id);
    const auto brainstorm = selectedBrainstorm(m_stores);
    // Leaving before pushUndo keeps an eraser that touches nothing from filling the undo history.
    if (hits.isEmpty() || !brainstorm)
        return;
    m_undo.pushUndo(*brainstorm);
    m_stores.nodes().deleteNodes(*brainstorm, hits);
}

std::optional<QString> PenLayer::hitPenNode(QPointF point) const
{
    const Viewport vp = m_host.penViewport();
    const QPointF c = vp.toCanvas(point);
    const double r = kStrokeReach / vp.zoom;
    const auto &nodes = m_host.penCanvasNodes();
    // Searched from the end of the list, so of overlapping strokes the later one is hit.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (isPenNode(*it) && strokeHitTest(*it, c, r))
            return it->id;
    return std::nullopt;
}

void PenLayer::updatePenCursor(std::optional<QPointF> point)
{
    if (point)
        m_lastPointer = point;
    // Without a point, or outside pen mode, the host is told to show no cursor.
    if (point && m_host.penModeOn())
        m_host.showPenCursor(m_host.penViewport().toCanvas(*point));
    else
        m_host.showPenCursor(std::nullopt);
}

// --- Stroke move -----------------------------------------------------------------------------

std::optional<model::BrainstormNode> PenLayerHost::penCanvasNode(const QString &id) const
{
    for (const auto &n : penCanvasNodes())
        if (n.id == id)
            return n;
    return std::nullopt;
}

std::optional<model::BrainstormNode> PenLayer::shownNode(const QString &id) const
{
    return m_host.penCanvasNode(id);
}

void PenLayer::previewNode(const model::BrainstormNode &node)
{
    // Works on a copy of the list and publishes it whole; an id not in the list publishes nothing.
    QList<model::BrainstormNode> list = m_stores.nodes().value();
    for (auto &n : list) {
        if (n.id == node.id) {
            n = node;
            m_stores.nodes().previewNodes(std::move(list));
            // The list has been moved away, so the loop must not go on.
            return;
        }
    }
}

void PenLayer::startStrokeMove(const QString &id, QPointF point)
{
    m_lastPointer = point;
    // A move still open is stored and its undo group closed before a new one begins. No group is
    // opened here, so a click without movement leaves no undo step.
    dropStrokeMove(true);
    if (!m_stores.canEdit())
        return;
    m_moveId = id;
    m_moveLast = point;
    m_moveOrigin.reset();
    m_moveOffset = QPointF();
}

void PenLayer::moveStroke(QPointF point)
{
    m_lastPointer = point;
    if (!m_moveId || !m_moveLast || !m_stores.canEdit())
        return;
    const auto shown = shownNode(*m_moveId);
    if (!shown)
        return;
    // Each step is divided by the zoom of its moment, so zooming during the move does not falsify
    // the sum. 30 pixels at zoom 1.5 are 20 canvas units.
    const QPointF d = (point - *m_moveLast) / m_host.penViewport().zoom;
    m_moveLast = point;
    if (!isFinitePoint(d))
        return;
    if (!m_moveOrigin) {
        // The first step opens the group, whose snapshot holds the node before the move.
        m_undo.beginUndoGroup(QStringLiteral("strich:") + *m_moveId);
        m_moveOrigin = QPointF(shown->x, shown->y);
    }
    m_moveOffset += d;
    // Start plus total offset, not the shown place plus a step: the result does not depend on
    // whether the preview was replaced meanwhile.
    const QPointF place = *m_moveOrigin + m_moveOffset;
    // Shown at once, stored once at the release.
    std::optional<model::BrainstormNode> current;
    for (const auto &n : m_stores.nodes().value())
        if (n.id == *m_moveId)
            current = n;
    if (current) {
        current->x = place.x();
        current->y = place.y();
        previewNode(*current);
    }
    if (m_draftRelay) {
        // The draft carries the id and the new place; the other fields are left unset here.
        NodeDraft draft;
        draft.itemId = *m_moveId;
        draft.x = place.x();
        draft.y = place.y();
        m_draftRelay(*m_moveId, draft);
    }
}

void PenLayer::endStrokeMove()
{
    dropStrokeMove(true);
}

void PenLayer::dropStrokeMove(bool store)
{
    if (!m_moveId)
        return;
    // Everything needed is copied and the members are cleared before the stores are called, so a
    // call that comes back here finds no move under way.
    const QString id = *m_moveId;
    const std::optional<QPointF> origin = m_moveOrigin;
    const QPointF place = origin.value_or(QPointF()) + m_moveOffset;
    m_moveId.reset();
    m_moveLast.reset();
    m_moveOrigin.reset();
    m_moveOffset = QPointF();
    if (!origin)
        return; // never moved: no group was opened
    // The node may have been deleted during the move; then there is nothing to write.
    const bool stored = m_stores.nodeRepository().find(id).has_value();
    if (store && stored && m_stores.canEdit() && isFinitePoint(place))
        m_stores.nodes().setNodePosition(id, place.x(), place.y());
    else
        m_stores.nodes().reloadNodes(); // drops the preview
    // An empty draft tells the relay that the move is over, whether it was stored or not.
    if (m_draftRelay)
        m_draftRelay(id, std::nullopt);
    // The key must equal the one moveStroke opened the group with, and the group is closed on both
    // paths.
    m_undo.endUndoGroup(QStringLiteral("strich:") + id);
}

// --- Curve handles ---------------------------------------------------------------------------

std::optional<model::BrainstormNode> PenLayer::selectedCurve() const
{
    const QStringList selected = m_host.penSelectedIds();
    // Handles belong to a single selected freehand line; recognized shapes and multiple selections
    // have none.
    if (selected.size() != 1)
        return std::nullopt;
    const auto node = shownNode(selected.first());
    if (!node || !isPenNode(*node) || strokeKind(*node) != StiftForm::kurve)
        return std::nullopt;
    return node;
}

std::optional<CurveHandles> PenLayer::curveHandlePoints() const
{
    const auto curve = selectedCurve();
    if (!curve)
        return std::nullopt;
    const QList<QPointF> points = strokePoints(*curve);
    if (points.size() < 3)
        return std::nullopt;
    CurveHandles out;
    out.strokeId = curve->id;
    // During a drag the indices of the grab are kept, because the bent line would yield other ones
    // and the handle would slip from under the pointer. If the points have changed so that an
    // index no longer fits, they are computed anew.
    const bool kept = m_curveDragging && m_curveHandles && m_curveNodeId == curve->id
        && std::all_of(m_curveHandles->begin(), m_curveHandles->end(),
            [&](int i) { return i >= 0 && i < points.size(); });
    // Dividing by the zoom keeps the spacing even on the screen, so zooming in brings more
    // handles.
    out.indices = kept ? *m_curveHandles
                       : curveHandleIndices(points, kHandleSpacing / m_host.penViewport().zoom);
    for (int i : out.indices)
        out.points.append(points[i]);
    return out;
}

bool PenLayer::grabCurveHandle(QPointF point)
{
    m_lastPointer = point;
    if (!m_stores.canEdit())
        return false;
    const auto handles = curveHandlePoints();
    if (!handles || handles->indices.isEmpty())
        return false;
    const Viewport vp = m_host.penViewport();
    const QPointF c = vp.toCanvas(point);
    const double reach = kHandleReach / vp.zoom;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    // From the end: of equal distances the earlier handle wins.
    for (qsizetype i = handles->points.size() - 1; i >= 0; --i) {
        const double d = distance(handles->points[i], c);
        if (d <= reach && d <= bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    if (best < 0)
        return false;
    const auto curve = shownNode(handles->strokeId);
    // best counts handles, not stroke points; m_curveHandles leads from it to the point.
    m_curveHandleIndex = best;
    m_curveNodeId = handles->strokeId;
    m_curveGrabPoints = strokePoints(*curve);
    m_curveHandles = handles->indices;
    m_curveDragging = true;
    m_curveResult.reset();
    // The group opens at the grab, unlike a stroke move, so even a grab without movement must end
    // in dropCurveReshape.
    m_undo.beginUndoGroup(QStringLiteral("kurve:") + handles->strokeId);
    m_host.penHandlesChanged();
    return true;
}

void PenLayer::reshapeCurve(QPointF point)
{
    m_lastPointer = point;
    if (!m_curveGrabPoints || !m_curveHandles || !m_curveHandleIndex || !m_curveNodeId
        || !m_stores.canEdit())
        return;
    if (!shownNode(*m_curveNodeId))
        return;
    const QPointF target = m_host.penViewport().toCanvas(point);
    if (!isFinitePoint(target))
        return;
    // Every step starts from the points of the grab, so the curve follows without drift.
    const QList<QPointF> points
        = deformPolyline(*m_curveGrabPoints, *m_curveHandles, *m_curveHandleIndex, target);
    const EncodedStroke encoded = encodeStrokePoints(points);
    // Kept for the release, which stores this result without computing it again.
    m_curveResult = encoded;
    for (auto n : m_stores.nodes().value()) {
        if (n.id != *m_curveNodeId)
            continue;
        n.x = encoded.box.minX;
        n.y = encoded.box.minY;
        n.width = encoded.box.width();
        n.height = encoded.box.height();
        n.penPoints = encoded.text;
        previewNode(n);
        // The node is found, and previewNode has published a new list, so the walk ends.
        break;
    }
}

void PenLayer::commitCurveReshape()
{
    dropCurveReshape(true);
}

void PenLayer::dropCurveReshape(bool store)
{
    if (!m_curveDragging && !m_curveNodeId)
        return;
    const std::optional<QString> id = m_curveNodeId;
    const std::optional<EncodedStroke> result = m_curveResult;
    // Cleared before the stores and the host are called: curveHandlePoints then computes fresh
    // handles and no longer keeps those of the drag.
    m_curveDragging = false;
    m_curveHandleIndex.reset();
    m_curveNodeId.reset();
    m_curveGrabPoints.reset();
    m_curveHandles.reset();
    m_curveResult.reset();
    if (!id) {
        m_host.penHandlesChanged();
        return;
    }
    // A grab without a drag has no result; nothing is stored or reloaded, but the undo group is
    // still closed below.
    if (result) {
        // The stored node takes the new points; what a co-worker changed meanwhile stays.
        auto stored = m_stores.nodeRepository().find(*id);
        if (store && stored && m_stores.canEdit()) {
            stored->x = result->box.minX;
            stored->y = result->box.minY;
            stored->width = result->box.width();
            stored->height = result->box.height();
            stored->penPoints = result->text;
            m_stores.nodes().updateMindMapNode(*stored);
        } else {
            // Puts the stored points back in place of the preview.
            m_stores.nodes().reloadNodes();
        }
    }
    m_undo.endUndoGroup(QStringLiteral("kurve:") + *id);
    m_host.penHandlesChanged();
}

} // namespace tav::brainstorm
