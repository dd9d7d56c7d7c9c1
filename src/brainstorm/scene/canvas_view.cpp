/*
 * Shows the canvas scene at one pan and zoom and turns Qt's mouse, wheel and native gesture events
 * into signals. The viewport last set is stored, mapped onto the view's scale and scene rect, and
 * applied again whenever the size changes. The drawing hooks hand the layer painters a painter in
 * view coordinates. The mouse handlers first let QGraphicsView deliver the event to the items and
 * then emit, so listeners can be told whether an item took the press.
 */
#include "brainstorm/scene/canvas_view.h"

#include "brainstorm/scene/canvas_scene.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

namespace tav::brainstorm {

CanvasView::CanvasView(CanvasScene *scene, QWidget *parent)
    : QGraphicsView(scene, parent)
{
    // Scroll bars, a frame or centring would move or shrink the area the scene shows in, and the
    // viewport's pan would no longer be the place of the canvas origin. NoAnchor keeps Qt from
    // scrolling by itself when the transform or the size changes.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    setTransformationAnchor(NoAnchor);
    setResizeAnchor(NoAnchor);
    setViewportUpdateMode(FullViewportUpdate);
    setOptimizationFlags(DontAdjustForAntialiasing);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setMouseTracking(true);
    setCanvasViewport({});
}

void CanvasView::setCanvasViewport(const Viewport &viewport)
{
    m_viewport = viewport;
    setTransform(QTransform::fromScale(viewport.zoom, viewport.zoom));
    // A scene rect exactly as large as the box puts the rect's corner at the view's corner.
    setSceneRect(viewport.visibleCanvasRect(QSizeF(this->viewport()->size())));
    // The parameter hides QGraphicsView::viewport(), hence the this->.
    this->viewport()->update();
}

Viewport CanvasView::effectiveViewport() const
{
    // Read back from Qt, so that rounding of the scroll position is included. One factor is enough
    // for the zoom, as setCanvasViewport scales both axes alike.
    const QTransform t = viewportTransform();
    return {{t.dx(), t.dy()}, t.m11()};
}

void CanvasView::paintLayer(QPainter *painter, const QRectF &sceneRect, const LayerPainter &layer)
{
    if (!layer)
        return;
    // Mapped while the rect is still in scene coordinates; the layer then draws without the view's
    // scale. The save and restore give Qt its transform back for the items that follow.
    const QRectF exposed = viewportTransform().mapRect(sceneRect);
    painter->save();
    painter->resetTransform();
    layer(*painter, exposed);
    painter->restore();
}

void CanvasView::drawBackground(QPainter *painter, const QRectF &rect)
{
    paintLayer(painter, rect, m_background);
}

void CanvasView::drawForeground(QPainter *painter, const QRectF &rect)
{
    paintLayer(painter, rect, m_foreground);
}

namespace {

// The buttons come apart from the event because a release reports those still held, without the
// one just let go.
PointerInput inputOf(const QMouseEvent *event, Qt::MouseButtons buttons, bool onNodeView = false)
{
    PointerInput in;
    in.pos = event->position();
    in.windowPos = event->scenePosition();
    in.buttons = buttons;
    in.shift = event->modifiers() & Qt::ShiftModifier;
    in.control = event->modifiers() & Qt::ControlModifier;
    in.onNodeView = onNodeView;
    return in;
}

} // namespace

void CanvasView::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    // An item that accepts a press becomes the scene's mouse grabber, so this must be asked after
    // the base class has delivered the event.
    emit pointerPressed(inputOf(event, event->buttons(), scene()->mouseGrabberItem() != nullptr));
}

void CanvasView::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
    emit pointerMoved(inputOf(event, event->buttons()));
}

void CanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    QGraphicsView::mouseReleaseEvent(event);
    // The buttons held before this release, as the press saw them.
    emit pointerReleased(inputOf(event, event->buttons() | event->button()));
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QGraphicsView::mouseDoubleClickEvent(event);
    // The second press of a double click is a press like the first.
    const bool taken = scene()->mouseGrabberItem() != nullptr;
    emit pointerPressed(inputOf(event, event->buttons(), taken));
    if (!taken && event->button() == Qt::LeftButton)
        emit emptyDoubleClicked(event->position());
}

void CanvasView::wheelEvent(QWheelEvent *event)
{
    const bool touchpad = event->pointingDevice()
        && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchPad;
    const WheelAction action
        = wheelAction(event->phase() != Qt::NoScrollPhase, !event->pixelDelta().isNull(), touchpad);
    if (action == WheelAction::pan) {
        // Without pixel deltas the pan falls back to the angle delta, which Qt gives in eighths of
        // a degree.
        const QPointF delta
            = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) : event->pixelDelta();
        emit trackpadScrolled(delta, event->modifiers());
    } else {
        // The sign is turned round: an angle delta of 120 is emitted as -120.
        emit wheelTurned(event->position(), -event->angleDelta().y(), event->modifiers());
    }
    event->accept();
}

bool CanvasView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(event);
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            m_pinchScale = 1.0;
            emit pinchStarted(g->scenePosition(), g->modifiers());
            break;
        case Qt::ZoomNativeGesture:
            // Each step is the change since the last one; the pinch zooms by their product.
            m_pinchScale *= 1.0 + g->value();
            // Two steps of 0.1 give 1.1 × 1.1 = 1.21 here, not 1.2.
            emit pinchUpdated(g->scenePosition(), g->position(), m_pinchScale, g->modifiers());
            break;
        case Qt::EndNativeGesture:
            m_pinchScale = 1.0;
            emit pinchEnded();
            break;
        default:
            break;
        }
        event->accept();
        return true;
    }
    return QGraphicsView::viewportEvent(event);
}

void CanvasView::leaveEvent(QEvent *event)
{
    QGraphicsView::leaveEvent(event);
    emit pointerLeft();
}

void CanvasView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // The scene rect was cut for the old size, so the viewport is applied again before listeners
    // hear of the new one.
    setCanvasViewport(m_viewport);
    emit sizeChanged(QSizeF(viewport()->size()));
}

} // namespace tav::brainstorm
