/*
 * Shows the scene at a given pan and zoom by scaling the view and choosing the scene rect. Mouse
 * events go through QGraphicsView first, so that nodes can take them, and signals then pass on
 * what concerns the canvas. A resize applies the same viewport again, because the scene rect
 * depends on the size of the box.
 */
#include "brainstorm/canvas_view.h"

#include "brainstorm/canvas_scene.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace tav::brainstorm {

CanvasView::CanvasView(CanvasScene *scene, QWidget *parent)
    : QGraphicsView(scene, parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    // Otherwise the view would scroll by itself on a zoom or resize and shift the pan.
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
    this->viewport()->update();
}

Viewport CanvasView::effectiveViewport() const
{
    // The translation includes the real scroll offset, so it can differ from the pan in m_viewport
    // by rounding.
    const QTransform t = viewportTransform();
    return {{t.dx(), t.dy()}, t.m11()};
}

void CanvasView::paintLayer(QPainter *painter, const QRectF &sceneRect, const LayerPainter &layer)
{
    if (!layer)
        return;
    // Layers paint in view pixels, so the scene rect is converted and the painter's transform
    // dropped; restore() brings it back for the items.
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

void CanvasView::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    // After the base call, a mouse grabber means that a node took the press.
    m_canvasGesture = !scene()->mouseGrabberItem();
    if (m_canvasGesture)
        emit emptyPressed(event->position(), event->button(), event->modifiers());
}

void CanvasView::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
    emit pointerMoved(event->position(), event->buttons());
}

void CanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    QGraphicsView::mouseReleaseEvent(event);
    if (m_canvasGesture)
        emit pointerReleased(event->position(), event->button());
    // With two buttons down, releasing one keeps the gesture until the other is up too.
    if (!event->buttons())
        m_canvasGesture = false;
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QGraphicsView::mouseDoubleClickEvent(event);
    if (!scene()->mouseGrabberItem() && event->button() == Qt::LeftButton)
        emit emptyDoubleClicked(event->position());
}

void CanvasView::wheelEvent(QWheelEvent *event)
{
    // Pixel deltas go before angle steps; the sign is turned, so an angle of 120 gives -120.
    const double dy
        = event->pixelDelta().isNull() ? -event->angleDelta().y() : -event->pixelDelta().y();
    // The base class is not called, since it would scroll the view or hand the turn to an item.
    emit wheelTurned(event->position(), dy, event->modifiers());
    event->accept();
}

void CanvasView::leaveEvent(QEvent *event)
{
    QGraphicsView::leaveEvent(event);
    emit pointerLeft();
}

void CanvasView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    setCanvasViewport(m_viewport);
    emit sizeChanged(QSizeF(viewport()->size()));
}

} // namespace tav::brainstorm
