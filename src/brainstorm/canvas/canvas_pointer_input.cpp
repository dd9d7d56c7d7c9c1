/*
 * Turns the view's pointer signals into calls on the pointer machine and carries out what the
 * machine asks for in return. An event enters through connectView, the machine updates its state,
 * and its host calls then reach the viewport, selection, pen, undo history and stores or leave as
 * presence signals. When the machine asks for a rebuild, the cursor shape and the anchor highlight
 * are derived afresh from its state before the canvas is rebuilt.
 */
#include "brainstorm/canvas/canvas_pointer_input.h"

#include "base/log.h"
#include "brainstorm/canvas/canvas_pen.h"
#include "brainstorm/canvas/canvas_viewport_control.h"
#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/logic/pen/pen_pointer.h"
#include "brainstorm/logic/pointer/canvas_selection.h"
#include "brainstorm/logic/view/shown_nodes.h"
#include "brainstorm/scene/canvas_view.h"
#include "model/repositories/stores.h"

#include <QVariantAnimation>

#include <cmath>
#include <exception>

namespace tav::brainstorm {

// The machine keeps no canvas of its own and gets this object as host. m_canvas is declared before
// it and so is ready by then, while m_pen and the highlight fields are initialised later.
CanvasPointerInput::CanvasPointerInput(Canvas canvas, QObject *parent)
    : QObject(parent)
    , m_canvas(std::move(canvas))
    , m_machine(static_cast<CanvasPointerHost &>(*this))
{
    connectView();
}

void CanvasPointerInput::connectView()
{
    CanvasView *view = &m_canvas.view;
    // Asked again at each event, not once at connection, because the shown brainstorm can come and
    // go while the view lives on.
    auto active = [this] { return shownBrainstormId(m_canvas.stores).has_value(); };
    connect(view, &CanvasView::pointerPressed, this, [this, active](const PointerInput &in) {
        if (active())
            m_machine.onCanvasPointerDown(in);
    });
    connect(view, &CanvasView::pointerMoved, this, [this, active](const PointerInput &in) {
        if (!active())
            return;
        // A move without a button is a hover and must not reach the drag handling below.
        if (in.buttons == Qt::NoButton) {
            m_machine.onCanvasHover(in.pos);
            return;
        }
        // The move goes first and state() is read afterwards, so the scale step follows the state
        // this very move left behind.
        m_machine.onCanvasPointerMove(in);
        // A primary drag that reached the canvas is also the scale gesture (a pan at scale 1).
        if (state().scaleActive && (in.buttons & Qt::LeftButton))
            m_machine.onScaleUpdate(in.windowPos, in.pos, 1.0, in.shift);
    });
    connect(view, &CanvasView::pointerReleased, this, [this, active](const PointerInput &in) {
        if (active())
            m_machine.onCanvasPointerUp(in);
    });
    connect(view, &CanvasView::pointerLeft, this, [this, active] {
        if (active())
            m_machine.onCanvasExit();
    });
    connect(view, &CanvasView::emptyDoubleClicked, this, [this, active](QPointF pos) {
        if (active())
            m_machine.onCanvasDoubleTapDown(pos);
    });
    connect(view, &CanvasView::wheelTurned, this,
        [this, active](QPointF pos, double dy, Qt::KeyboardModifiers) {
            if (active())
                m_machine.onCanvasScroll(pos, dy);
        });
    connect(view, &CanvasView::trackpadScrolled, this,
        [this, active](QPointF delta, Qt::KeyboardModifiers mods) {
            if (active())
                m_machine.onTrackpadPan(delta, mods & Qt::ShiftModifier);
        });
    connect(view, &CanvasView::pinchStarted, this,
        [this, active](QPointF focal, Qt::KeyboardModifiers mods) {
            if (active())
                m_machine.onScaleStart(focal, mods & Qt::ShiftModifier);
        });
    connect(view, &CanvasView::pinchUpdated, this,
        [this, active](QPointF focal, QPointF local, double scale, Qt::KeyboardModifiers mods) {
            if (active())
                m_machine.onScaleUpdate(focal, local, scale, mods & Qt::ShiftModifier);
        });
    // The one connection without the active() check: a pinch that began while a brainstorm was
    // shown still gets its end after the brainstorm has gone.
    connect(view, &CanvasView::pinchEnded, this, [this] { m_machine.onScaleEnd(); });

    // The snap highlight at the anchor under a connection drag fades linearly in progress; the
    // painter draws it on the curve cubic(0, 0, 0.58, 1).
    m_highlightAnimation = new QVariantAnimation(this);
    connect(
        m_highlightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_highlight = v.toDouble();
            m_canvas.view.viewport()->update();
        });
}

void CanvasPointerInput::setPen(PenPointer *pen)
{
    m_pen = pen;
    m_machine.setPen(pen);
}

double CanvasPointerInput::anchorHighlight() const
{
    return highlightEased(m_highlight);
}

void CanvasPointerInput::updateAnchorHighlight()
{
    // The fade's length follows the distance left, so a fade that turns back keeps its speed. With
    // 150 ms for a full fade, an anchor lost at progress 0.4 gives 150 * 0.4 = 60 ms back to 0.
    const double target = state().anchorUnderDrag ? 1.0 : 0.0;
    // This runs on every pointerRebuild. Comparing targets, not progress, lets a fade under way
    // continue instead of being restarted by each rebuild.
    if (target == m_highlightTarget)
        return;
    m_highlightTarget = target;
    // start() does nothing on a running animation, so a fade in the other direction has to be
    // stopped before the new one can begin.
    m_highlightAnimation->stop();
    const int ms = int(std::lround(kAnchorHighlightMs * std::abs(target - m_highlight)));
    // Nothing is left to fade, as when the anchor goes before the first step: progress 0, target
    // 0, 0 ms. The value is set without a repaint here; pointerRebuild asks for one right after.
    if (ms <= 0) {
        m_highlight = target;
        return;
    }
    m_highlightAnimation->setStartValue(m_highlight);
    m_highlightAnimation->setEndValue(target);
    m_highlightAnimation->setDuration(ms);
    m_highlightAnimation->start();
}

Qt::CursorShape CanvasPointerInput::cursorShape() const
{
    // There is no default label, so a compiler can warn when CanvasCursor gains a value this
    // switch does not handle.
    switch (m_machine.cursor()) {
    case CanvasCursor::none:
        return Qt::BlankCursor;
    case CanvasCursor::grabbing:
        return Qt::ClosedHandCursor;
    case CanvasCursor::precise:
        return Qt::CrossCursor;
    case CanvasCursor::click:
        return Qt::PointingHandCursor;
    case CanvasCursor::basic:
        break;
    }
    return Qt::ArrowCursor;
}

void CanvasPointerInput::applyCursor()
{
    const Qt::CursorShape shape = cursorShape();
    // Hovering can ask for the same shape many times over; the view is touched only when it
    // differs.
    if (m_canvas.view.cursor().shape() != shape)
        m_canvas.view.setCursor(shape);
}

// --- Host of the pointer machine ----------------------------------------------------------------

const QList<model::BrainstormNode> &CanvasPointerInput::pointerShownNodes() const
{
    return m_canvas.shown.nodes();
}

const QList<ResolvedConnection> &CanvasPointerInput::pointerShownConnections() const
{
    return m_canvas.shown.connections().connections;
}

// Copies of the stored nodes of the selected brainstorm, where pointerShownNodes gives the nodes
// as the canvas shows them. With no brainstorm selected the list is empty.
QList<model::BrainstormNode> CanvasPointerInput::pointerStoredNodes() const
{
    QList<model::BrainstormNode> out;
    const auto id = m_canvas.stores.selectedBrainstormId().value();
    if (!id)
        return out;
    for (const auto &n : m_canvas.stores.nodes().value())
        if (n.mindmapId == *id)
            out.append(n);
    return out;
}

std::optional<QString> CanvasPointerInput::pointerBrainstormId() const
{
    return shownBrainstormId(m_canvas.stores);
}

Viewport CanvasPointerInput::pointerViewport() const
{
    return m_canvas.viewport.viewport();
}

void CanvasPointerInput::pointerSetViewport(const Viewport &viewport)
{
    // Goes through setViewport, which stops a running pan animation, so a gesture is not
    // overwritten by the animation's next step.
    m_canvas.viewport.setViewport(viewport);
}

QSizeF CanvasPointerInput::pointerViewportSize() const
{
    return m_canvas.viewport.viewportSize();
}

bool CanvasPointerInput::pointerCanEdit() const
{
    return m_canvas.stores.canEdit();
}

bool CanvasPointerInput::pointerPenMode() const
{
    return m_canvas.pen.mode();
}

bool CanvasPointerInput::pointerCanvasFocused() const
{
    return m_canvas.view.hasFocus();
}

void CanvasPointerInput::pointerFocusCanvas()
{
    m_canvas.view.setFocus(Qt::MouseFocusReason);
}

QStringList CanvasPointerInput::pointerSelectedIds() const
{
    return m_canvas.selection.ids();
}

void CanvasPointerInput::pointerSetSelectedIds(const QStringList &ids)
{
    m_canvas.selection.setIds(ids);
}

void CanvasPointerInput::pointerSetSelectedConnection(const std::optional<ConnectionRef> &ref)
{
    m_canvas.selection.setConnection(ref);
}

void CanvasPointerInput::pointerPenCursorMoved(QPointF point)
{
    CanvasPen &pen = m_canvas.pen;
    // The machine speaks in box pixels, the pen in canvas units. Outside pen mode the result is
    // none, which also clears a cursor left over from it.
    const auto next = pen.mode()
        ? std::optional<QPointF>(m_canvas.viewport.viewport().toCanvas(point))
        : std::nullopt;
    // setCursor repaints on each call, so an unchanged position is filtered out here.
    if (next != pen.cursor())
        pen.setCursor(next);
}

// Searches the nodes of all brainstorms in the store, not just the shown one; none means the node
// is no longer stored.
std::optional<model::BrainstormNode> CanvasPointerInput::pointerStoredNode(const QString &id) const
{
    for (const auto &n : m_canvas.stores.nodes().value())
        if (n.id == id)
            return n;
    return std::nullopt;
}

void CanvasPointerInput::pointerPushUndo()
{
    // Storing and creating below ask for no undo step themselves, so the machine has to request
    // one here for a change that should be undoable.
    m_canvas.undo.pushUndo();
}

void CanvasPointerInput::pointerStoreNode(const model::BrainstormNode &node)
{
    // The list shows the change at once; when the write fails the page goes back to what is
    // stored.
    try {
        m_canvas.stores.nodes().updateMindMapNode(node);
    } catch (const std::exception &e) {
        logError(QStringLiteral("Storing a canvas node failed"), e);
        // The reload can fail as well, for the same reason as the write. It is caught on its own
        // so that no standard exception escapes into Qt's event handling.
        try {
            m_canvas.stores.nodes().reloadNodes();
        } catch (const std::exception &again) {
            logError(QStringLiteral("Reloading the canvas nodes failed"), again);
        }
    }
}

// A failed creation is logged and gives none, so the caller must not count on a node to select or
// edit.
std::optional<model::BrainstormNode> CanvasPointerInput::pointerCreateNode(
    const model::NewNode &values)
{
    try {
        return m_canvas.stores.nodes().createMindMapNode(values);
    } catch (const std::exception &e) {
        logError(QStringLiteral("Creating a canvas node failed"), e);
        try {
            m_canvas.stores.nodes().reloadNodes();
        } catch (const std::exception &again) {
            logError(QStringLiteral("Reloading the canvas nodes failed"), again);
        }
    }
    return std::nullopt;
}

void CanvasPointerInput::pointerEditNewNode(const QString &id)
{
    m_canvas.selection.selectNew(id);
}

void CanvasPointerInput::pointerReportCursor(const CursorPresence &presence)
{
    emit cursorReported(presence);
}

void CanvasPointerInput::pointerRelayMarquee(const std::optional<QRectF> &rect)
{
    emit marqueeReported(rect);
}

void CanvasPointerInput::pointerRelayLinkPreview(const std::optional<LinkPreview> &preview)
{
    emit linkPreviewReported(preview);
}

// For state changes that alter the node views. Cursor and highlight are brought in line with the
// machine first, then the repaint is queued and the rebuild callback runs last.
void CanvasPointerInput::pointerRebuild()
{
    applyCursor();
    updateAnchorHighlight();
    m_canvas.view.viewport()->update();
    m_canvas.rebuild();
}

// The cheaper counterpart of pointerRebuild, for changes that only the painting shows; cursor and
// highlight fade stay as they are.
void CanvasPointerInput::pointerRepaint()
{
    m_canvas.view.viewport()->update();
}

} // namespace tav::brainstorm
