// The canvas screen's pointer input: the view's events go to the pointer machine
// (canvas_pointer.h), which reads and changes the canvas through the host functions here.

#include "base/log.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/logic/multi_selection_rules.h"
#include "brainstorm/logic/pen_pointer.h"
#include "brainstorm/logic/stroke_geometry.h"
#include "brainstorm/logic/undo_history.h"
#include "brainstorm/panels/node_style_toolbar.h"
#include "brainstorm/scene/canvas_view.h"
#include "brainstorm/scene/node_item.h"
#include "model/stores.h"

#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>

namespace tav::brainstorm {

// Wires the view's signals to the pointer machine. The handlers that call active() look up the
// current brainstorm when the event arrives, not when it is connected, so these connections are
// made once and follow the user from one brainstorm to the next; without a current one their
// events are dropped.
void BrainstormCanvas::connectPointerInput()
{
    auto active = [this] { return currentBrainstormId().has_value(); };
    connect(m_view, &CanvasView::pointerPressed, this, [this, active](const PointerInput &in) {
        if (active())
            m_pointer->onCanvasPointerDown(in);
    });
    connect(m_view, &CanvasView::pointerMoved, this, [this, active](const PointerInput &in) {
        if (!active())
            return;
        // A move with no button held is only a hover. Returning here keeps it away from the drag
        // handler and from the scale gesture below.
        if (in.buttons == Qt::NoButton) {
            m_pointer->onCanvasHover(in.pos);
            return;
        }
        // The move goes first because the scale check after it reads the pointer state as this
        // call leaves it.
        m_pointer->onCanvasPointerMove(in);
        // A primary drag that reached the canvas is also the scale gesture (a pan at scale 1).
        if (pointerState().scaleActive && (in.buttons & Qt::LeftButton))
            m_pointer->onScaleUpdate(in.windowPos, in.pos, 1.0, in.shift);
    });
    connect(m_view, &CanvasView::pointerReleased, this, [this, active](const PointerInput &in) {
        if (active())
            m_pointer->onCanvasPointerUp(in);
    });
    connect(m_view, &CanvasView::pointerLeft, this, [this, active] {
        if (active())
            m_pointer->onCanvasExit();
    });
    connect(m_view, &CanvasView::emptyDoubleClicked, this, [this, active](QPointF pos) {
        if (active())
            m_pointer->onCanvasDoubleTapDown(pos);
    });
    connect(m_view, &CanvasView::wheelTurned, this,
        [this, active](QPointF pos, double dy, Qt::KeyboardModifiers) {
            if (active())
                m_pointer->onCanvasScroll(pos, dy);
        });
    connect(m_view, &CanvasView::trackpadScrolled, this,
        [this, active](QPointF delta, Qt::KeyboardModifiers mods) {
            if (active())
                m_pointer->onTrackpadPan(delta, mods & Qt::ShiftModifier);
        });
    connect(m_view, &CanvasView::pinchStarted, this,
        [this, active](QPointF focal, Qt::KeyboardModifiers mods) {
            if (active())
                m_pointer->onScaleStart(focal, mods & Qt::ShiftModifier);
        });
    connect(m_view, &CanvasView::pinchUpdated, this,
        [this, active](QPointF focal, QPointF local, double scale, Qt::KeyboardModifiers mods) {
            if (active())
                m_pointer->onScaleUpdate(focal, local, scale, mods & Qt::ShiftModifier);
        });
    // The end of a pinch is passed on even without a current brainstorm, so a gesture begun while
    // one was open still gets its end when the brainstorm goes away in between.
    connect(m_view, &CanvasView::pinchEnded, this, [this] { m_pointer->onScaleEnd(); });

    // The snap highlight at the anchor under a connection drag fades linearly in progress; the
    // painter draws it on the curve cubic(0, 0, 0.58, 1).
    m_highlightAnimation = new QVariantAnimation(this);
    connect(
        m_highlightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            // The stored value is the linear progress. The easing is applied only on reading, in
            // anchorHighlight(), so a fade that turns round midway can go on from this number.
            m_highlight = v.toDouble();
            m_view->viewport()->update();
        });
}

void BrainstormCanvas::setPenPointer(PenPointer *pen)
{
    m_penPointer = pen;
    m_pointer->setPen(pen);
}

double BrainstormCanvas::anchorHighlight() const
{
    return highlightEased(m_highlight);
}

// Starts, reverses or leaves alone the highlight fade, by whether an anchor lies under the
// connection drag now. The time shrinks with the distance left: with the progress at 0.25 and a
// new target of 1, the fade takes 0.75 of kAnchorHighlightMs, so the speed is the same from any
// starting point.
void BrainstormCanvas::updateAnchorHighlight()
{
    const double target = pointerState().anchorUnderDrag ? 1.0 : 0.0;
    // Compares with the last target rather than the current progress, so repeated calls during a
    // fade let it run on instead of restarting it.
    if (target == m_highlightTarget)
        return;
    m_highlightTarget = target;
    m_highlightAnimation->stop();
    const int ms = int(std::lround(kAnchorHighlightMs * std::abs(target - m_highlight)));
    // With no distance left, or one that rounds to 0 ms, the value is set at once and no animation
    // runs. Nothing is repainted here; pointerRebuild() does that after this call.
    if (ms <= 0) {
        m_highlight = target;
        return;
    }
    m_highlightAnimation->setStartValue(m_highlight);
    m_highlightAnimation->setEndValue(target);
    m_highlightAnimation->setDuration(ms);
    m_highlightAnimation->start();
}

Qt::CursorShape BrainstormCanvas::canvasCursorShape() const
{
    switch (m_pointer->cursor()) {
    case CanvasCursor::none:
        return Qt::BlankCursor;
    case CanvasCursor::grabbing:
        return Qt::ClosedHandCursor;
    case CanvasCursor::precise:
        return Qt::CrossCursor;
    case CanvasCursor::click:
        return Qt::PointingHandCursor;
    case CanvasCursor::basic:
        // The basic cursor leaves the switch and shares the final return, so a value matched by no
        // case also ends as the arrow.
        break;
    }
    return Qt::ArrowCursor;
}

void BrainstormCanvas::applyCanvasCursor()
{
    const Qt::CursorShape shape = canvasCursorShape();
    // The cursor is set only when its shape differs, as this runs on every pointerRebuild().
    if (m_view->cursor().shape() != shape)
        m_view->setCursor(shape);
}

// Returns the cached bounds and recomputes them only when the bar's nodes or the selection
// changed. The test compares the lists' shared buffers, not their elements, so it costs the same
// for any number of nodes; an equal list in another buffer only causes a needless recomputation.
// The reference shows new bounds after a later call that recomputes.
const std::optional<QRectF> &BrainstormCanvas::styleBarBounds() const
{
    const QList<model::BrainstormNode> &barNodes = m_styleToolbar->nodes();
    if (!m_barBoundsMade || !barNodes.isSharedWith(m_barBoundsNodes)
        || !m_selection.ids().isSharedWith(m_barBoundsSelected)) {
        // The bar's nodes are all selected while the selection they were taken from holds.
        m_barBounds = m_selection.ids().isSharedWith(m_barNodesSelection)
            ? selectionBounds(barNodes)
            : selectionBounds(selectedAmong(barNodes, m_selection.set()));
        // Keeping copies of both lists holds their buffers alive. A later change to either
        // original must then detach into a new buffer, which is what the isSharedWith checks above
        // notice.
        m_barBoundsNodes = barNodes;
        m_barBoundsSelected = m_selection.ids();
        // Marks that the bounds were computed at least once. Without it, empty lists could look
        // shared with the unset keys before the first computation.
        m_barBoundsMade = true;
    }
    return m_barBounds;
}

NodeViewInputs BrainstormCanvas::nodeViewInputs(
    const model::BrainstormNode &node, const QSet<QString> &selected, bool sole) const
{
    // Collects what one node's view depends on. Pen mode, the connection drag and the edit right
    // are the same for every node, while selection, swatch preview, edit request and remote draft
    // differ by node. A new field that can change without a new generation needs a matching check
    // in syncSelectionOnly(), or views there keep the old value.
    NodeViewInputs in;
    in.node = node;
    in.isSelected = selected.contains(node.id);
    // The caller passes sole for the selection as a whole, so it counts only for the node that is
    // selected.
    in.isSoleSelection = sole && in.isSelected;
    in.followsRemoteDraft = m_shown.followsDraft(node.id);
    // A hovered swatch previews its colour on selected nodes only; the others keep the preview
    // fields unset.
    if (in.isSelected) {
        const NodePreview preview = nodePreviewOf(m_hoveredSwatch);
        in.previewFillColorIndex = preview.fill;
        in.previewBorderColorIndex = preview.border;
    }
    in.penMode = m_pen->mode();
    in.connectionDragActive = pointerState().connectionDragSourceId.has_value();
    in.connectionDragSourceId = pointerState().connectionDragSourceId;
    in.connectionDragPoint = pointerState().connectionDragPoint;
    in.editRequested = m_selection.editRequestId() == node.id;
    in.canEdit = canEdit();
    return in;
}

// The short way to update views when little more than the selection or the edit request changed.
// It returns false before touching any view if the last full sync was not current or if the
// generation, pen mode or connection drag differs from the remembered one; the caller then has to
// update the views in full. True means the affected views are up to date and the new selection is
// remembered.
bool BrainstormCanvas::syncSelectionOnly(bool current, const QSet<QString> &selected, bool sole)
{
    const PointerState &ps = pointerState();
    if (!m_synced || !current || m_shown.generation() != m_syncedGeneration
        || m_pen->mode() != m_syncedPen || ps.connectionDragSourceId != m_syncedDragSource
        || ps.connectionDragPoint != m_syncedDragPoint)
        return false;
    const auto &index = m_shown.index();
    // Views of the same node records (the generation is the synced one) that join or leave a
    // selection of several, with no preview or edit request either way, take the selection
    // alone; the others get their inputs made and compared.
    const NodePreview preview = nodePreviewOf(m_hoveredSwatch);
    const bool previewNone = !preview.fill && !preview.border;
    const bool editable = canEdit();
    const auto sync = [&](const QString &id, bool isSelected) {
        NodeItem *item = nodeItem(id);
        // An id can be selected without having a view, and is then passed over.
        if (!item)
            return;
        const NodeViewInputs &had = item->inputs();
        // takeSelectionAmongSeveral() stands last in the chain, so it is tried only once the other
        // conditions hold. When it returns false, the full inputs are made and compared below.
        if (!sole && !had.isSoleSelection && !had.editRequested && m_selection.editRequestId() != id
            && !had.previewFillColorIndex && !had.previewBorderColorIndex
            && (!isSelected || previewNone) && had.canEdit == editable
            && item->takeSelectionAmongSeveral(isSelected))
            return;
        const auto at = index.constFind(id);
        if (at == index.constEnd())
            return;
        const NodeViewInputs in = nodeViewInputs(m_shown.nodes().at(*at), selected, sole);
        // Equal inputs are not set again, which spares the view an update that would change
        // nothing.
        if (!(item->inputs() == in))
            item->setInputs(in);
    };
    // The views whose inputs can differ, each once: those selected before or now, and those
    // asked to edit (walked in place: a band over 10,000 nodes makes no joint set of them).
    for (const QString &id : std::as_const(m_syncedSelected))
        sync(id, selected.contains(id));
    // Ids in both sets were handled by the loop above. With {A, B} before and {B, C} now, that
    // loop visits A and B, and this one only C.
    for (const QString &id : selected)
        if (!m_syncedSelected.contains(id))
            sync(id, true);
    // True for an id that neither loop visited. Such a node is not selected now, which is why the
    // calls below pass false.
    const auto elsewhere = [&](const QString &id) {
        return !m_syncedSelected.contains(id) && !selected.contains(id);
    };
    if (m_syncedEdit && elsewhere(*m_syncedEdit))
        sync(*m_syncedEdit, false);
    // The comparison with m_syncedEdit keeps a node that was asked to edit both before and now
    // from being visited twice.
    if (m_selection.editRequestId() && m_selection.editRequestId() != m_syncedEdit
        && elsewhere(*m_selection.editRequestId()))
        sync(*m_selection.editRequestId(), false);
    // Only these two values are renewed; the other remembered ones were found equal at the top.
    m_syncedSelected = selected;
    m_syncedEdit = m_selection.editRequestId();
    return true;
}

// Records the inputs that the views were last given, for syncSelectionOnly() to compare with.
// Passing current as false makes its next call return false, which forces a full update.
void BrainstormCanvas::rememberSyncedInputs(bool current, const QSet<QString> &selected)
{
    m_synced = current;
    m_syncedGeneration = m_shown.generation();
    m_syncedSelected = selected;
    m_syncedEdit = m_selection.editRequestId();
    m_syncedPen = m_pen->mode();
    m_syncedDragSource = pointerState().connectionDragSourceId;
    m_syncedDragPoint = pointerState().connectionDragPoint;
}

// --- Host of the pointer machine ----------------------------------------------------------------

QList<model::BrainstormNode> BrainstormCanvas::pointerStoredNodes() const
{
    QList<model::BrainstormNode> out;
    const auto id = m_stores.selectedBrainstormId().value();
    // Without a selected brainstorm the pointer machine gets an empty list.
    if (!id)
        return out;
    for (const auto &n : m_stores.nodes().value())
        if (n.mindmapId == *id)
            out.append(n);
    return out;
}

bool BrainstormCanvas::pointerCanEdit() const
{
    return m_stores.canEdit();
}

bool BrainstormCanvas::pointerCanvasFocused() const
{
    return m_view->hasFocus();
}

void BrainstormCanvas::pointerFocusCanvas()
{
    m_view->setFocus(Qt::MouseFocusReason);
}

void BrainstormCanvas::pointerSetSelectedIds(const QStringList &ids)
{
    m_selection.setIds(ids);
}

void BrainstormCanvas::pointerSetSelectedConnection(const std::optional<ConnectionRef> &ref)
{
    m_selection.setConnection(ref);
}

void BrainstormCanvas::pointerPenCursorMoved(QPointF point)
{
    // The pen cursor is kept in canvas coordinates, so the screen point is converted with the
    // viewport of this moment. Outside pen mode the value is empty, which removes a cursor left
    // from before.
    const auto next = m_pen->mode()
        ? std::optional<QPointF>(m_viewportControl->viewport().toCanvas(point))
        : std::nullopt;
    if (next != m_pen->cursor())
        m_pen->setCursor(next);
}

void BrainstormCanvas::pointerPushUndo()
{
    m_undo->pushUndo();
}

void BrainstormCanvas::pointerStoreNode(const model::BrainstormNode &node)
{
    // The list shows the change at once; when the write fails the page goes back to what is
    // stored.
    try {
        m_stores.nodes().updateMindMapNode(node);
    } catch (const std::exception &e) {
        logError(QStringLiteral("Storing a canvas node failed"), e);
        // The reload can throw as well. It has its own try, so that a second std::exception is
        // logged instead of escaping into the pointer machine.
        try {
            m_stores.nodes().reloadNodes();
        } catch (const std::exception &again) {
            logError(QStringLiteral("Reloading the canvas nodes failed"), again);
        }
    }
}

std::optional<model::BrainstormNode> BrainstormCanvas::pointerCreateNode(
    const model::NewNode &values)
{
    try {
        return m_stores.nodes().createMindMapNode(values);
    } catch (const std::exception &e) {
        logError(QStringLiteral("Creating a canvas node failed"), e);
        try {
            m_stores.nodes().reloadNodes();
        } catch (const std::exception &again) {
            logError(QStringLiteral("Reloading the canvas nodes failed"), again);
        }
    }
    // Reached only after a failed creation. The caller must treat the empty result as no node made
    // and not go on with an id.
    return std::nullopt;
}

void BrainstormCanvas::pointerReportCursor(const CursorPresence &presence)
{
    emit cursorPresenceReported(presence);
}

void BrainstormCanvas::pointerRelayMarquee(const std::optional<QRectF> &rect)
{
    // An empty optional is passed on like a rectangle, so receivers also learn that there is no
    // marquee.
    emit marqueePresenceReported(rect);
}

void BrainstormCanvas::pointerRelayLinkPreview(const std::optional<LinkPreview> &preview)
{
    emit linkPreviewReported(preview);
}

void BrainstormCanvas::pointerRebuild()
{
    // The highlight is brought up to date before the repaint is requested, because
    // updateAnchorHighlight() can set its value at once without repainting.
    applyCanvasCursor();
    updateAnchorHighlight();
    m_view->viewport()->update();
    scheduleRebuild();
}

void BrainstormCanvas::pointerRepaint()
{
    // For changes that only the painter shows: the cursor, the highlight target and the node views
    // stay as they are.
    m_view->viewport()->update();
}

} // namespace tav::brainstorm
