#pragma once

#include "brainstorm/logic/pointer/multi_selection_rules.h"

#include <QColor>
#include <QGraphicsObject>

#include <functional>
#include <optional>

namespace tav::brainstorm {

// The label's text on the accent: #111111 on an accent whose luminance is above 0.5, else white.
QColor frameLabelTextColor(const QColor &accent);

// The frame around a multi-node selection on the canvas scene: a 2 px accent outline 8 px
// around the selected nodes, the "<count> selected" label above it and four corner handles.
// Dragging the body moves the selection, dragging a handle scales it about its centre; the
// frame only reports, the canvas changes the nodes. It ignores the view's zoom, so its own
// coordinates are screen pixels from the selection's top-left corner.
class SelectionFrame : public QGraphicsObject
{
    Q_OBJECT
public:
    struct Actions
    {
        // A move or scale starts; false when it may not (the edit stays unstarted).
        std::function<bool()> begin;
        // The pointer's total travel in screen pixels since the move began.
        std::function<void(QPointF)> move;
        std::function<void(double)> resize;
        std::function<void()> end;
    };

    // Above every node view.
    static constexpr double kZ = 1e7;

    explicit SelectionFrame(Actions actions, QGraphicsItem *parent = nullptr);

    // The selected nodes' joint box (canvas units), their count and the view they show in.
    void setSelection(const QRectF &bounds, qsizetype count, const Viewport &viewport);
    void setColors(const QColor &accent, const QColor &raised);
    // From now on nothing is reported (the canvas goes).
    void dispose() { m_actions = {}; }

    bool isMoving() const { return m_moving; }
    bool isResizing() const { return m_resizing; }
    // The parts in the frame's own coordinates.
    const FrameGeometry &localGeometry() const { return m_geometry; }
    QString labelText() const { return frameLabelText(m_count); }
    QRectF labelRect() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    bool sceneEvent(QEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    std::optional<FrameCorner> handleAt(QPointF local) const;
    void finishGesture();

    Actions m_actions;
    FrameGeometry m_geometry;
    qsizetype m_count = 0;
    bool m_laidOut = false;
    QColor m_accent {0xFF8B5CF6};
    QColor m_raised {0xFF262626};

    bool m_moving = false;
    bool m_resizing = false;
    QPointF m_moveStart; // global
    QPointF m_centre; // global
    double m_startDistance = 1;
};

} // namespace tav::brainstorm
