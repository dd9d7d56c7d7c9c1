#pragma once

#include <QPointF>
#include <QString>

#include <optional>

namespace tav::brainstorm {

// The pen layer as the canvas's pointer machine sees it: the machine decides in which order the
// gestures are tried, the pen layer does the drawing, erasing, stroke moving, curve reshaping and
// held-shape adjusting. Points are in the canvas box's own pixels (canvas-local screen points).
class PenPointer
{
public:
    virtual ~PenPointer() = default;

    // The pen takes this pointer: edit right, pen mode on without Shift, no multi-selection edit,
    // not near the selection box and not on a curve handle.
    virtual bool isPenDrawAllowed(QPointF point, bool shiftHeld) const = 0;
    virtual bool eraserOn() const = 0;
    virtual void eraseStrokesAt(QPointF point) = 0;

    // Drawing: a stroke starts at a press, takes smoothed points while the pointer moves (each
    // restarts the idle timer) and is committed at the release, as the recognised shape when one
    // is shown (the drawn shape, else the shape of a running morph).
    virtual void startPenStroke(QPointF point) = 0;
    virtual bool strokeInProgress() const = 0;
    virtual void appendPenPoint(QPointF point) = 0;
    virtual bool recognisedShapeShown() const = 0;
    virtual void commitPenStroke() = 0;

    // A held recognised shape follows the pointer until the release.
    virtual bool shapeHeld() const = 0;
    virtual void adjustHeldShape(QPointF point) = 0;

    // Handles of the single selected curve: grabbing answers whether a handle lay under the point.
    virtual bool grabCurveHandle(QPointF point) = 0;
    virtual bool curveHandleDragging() const = 0;
    virtual void reshapeCurve(QPointF point) = 0;
    virtual void commitCurveReshape() = 0;

    // Strokes as objects: the topmost stroke within reach, and moving it as one undo step.
    virtual std::optional<QString> hitPenNode(QPointF point) const = 0;
    virtual void startStrokeMove(const QString &id, QPointF point) = 0;
    virtual bool strokeMoving() const = 0;
    virtual void moveStroke(QPointF point) = 0;
    virtual void endStrokeMove() = 0;

    // The pen cursor follows the pointer in pen mode (none hides it).
    virtual void updatePenCursor(std::optional<QPointF> point) = 0;
};

} // namespace tav::brainstorm
