#pragma once

#include "brainstorm/viewport.h"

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
    // A press, double click or wheel turn that no node took, in view coordinates.
    void emptyPressed(QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void emptyDoubleClicked(QPointF pos);
    void pointerMoved(QPointF pos, Qt::MouseButtons buttons);
    void pointerReleased(QPointF pos, Qt::MouseButton button);
    void pointerLeft();
    void wheelTurned(QPointF pos, double dy, Qt::KeyboardModifiers modifiers);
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
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintLayer(QPainter *painter, const QRectF &sceneRect, const LayerPainter &layer);

    Viewport m_viewport;
    LayerPainter m_background;
    LayerPainter m_foreground;
    bool m_canvasGesture = false; // the press went to the canvas, not to a node
};

} // namespace tav::brainstorm
