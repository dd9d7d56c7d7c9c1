#pragma once

#include "brainstorm/logic/pointer/canvas_pointer.h"
#include "brainstorm/logic/view/viewport.h"

#include <QGraphicsView>

#include <functional>

namespace tav::brainstorm {

class CanvasScene;

// The view of the canvas scene: canvas point p shows at pan + p × zoom. The layers beneath the
// node items (dot grid, connections) and above them (ink, rubber band, co-workers) are painted
// by the canvas page in view coordinates; pointer input that no node takes goes to the page.
class CanvasView : public QGraphicsView
{
    Q_OBJECT
public:
    using LayerPainter = std::function<void(QPainter &painter, const QRectF &exposed)>;

    explicit CanvasView(CanvasScene *scene, QWidget *parent = nullptr);

    void setCanvasViewport(const Viewport &viewport);
    // The viewport the view really draws with (its scroll position is whole pixels).
    Viewport effectiveViewport() const;
    void setBackgroundLayers(LayerPainter painter) { m_background = std::move(painter); }
    void setForegroundLayers(LayerPainter painter) { m_foreground = std::move(painter); }

signals:
    // Every press, move (with or without a button) and release in the box, after the node items
    // saw it; a press tells whether a node item took it. In view (canvas-local) coordinates.
    void pointerPressed(const PointerInput &input);
    void pointerMoved(const PointerInput &input);
    void pointerReleased(const PointerInput &input);
    // A double click that no node item took.
    void emptyDoubleClicked(QPointF pos);
    void pointerLeft();
    // A mouse wheel step (dy: the scroll delta, positive away from the content) and a trackpad's
    // two-finger scroll (the pixel delta to pan by).
    void wheelTurned(QPointF pos, double dy, Qt::KeyboardModifiers modifiers);
    void trackpadScrolled(QPointF delta, Qt::KeyboardModifiers modifiers);
    // A pinch: scale since its start, focal point in window and view coordinates.
    void pinchStarted(QPointF windowFocal, Qt::KeyboardModifiers modifiers);
    void pinchUpdated(
        QPointF windowFocal, QPointF focal, double scale, Qt::KeyboardModifiers modifiers);
    void pinchEnded();
    void sizeChanged(QSizeF size);

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintLayer(QPainter *painter, const QRectF &sceneRect, const LayerPainter &layer);

    Viewport m_viewport;
    LayerPainter m_background;
    LayerPainter m_foreground;
    double m_pinchScale = 1.0; // product of the native zoom steps since the pinch began
};

} // namespace tav::brainstorm
