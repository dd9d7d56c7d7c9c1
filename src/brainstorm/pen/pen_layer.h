#pragma once

// The pen layer of the canvas: freehand drawing with smoothing, the idle timer that hands a
// resting stroke to the shape recogniser, the morph of the stroke into its shape and the held
// shape's adjustment, the commit of a stroke as a pen node, the eraser, and the editing of pen
// nodes as objects (moving a stroke, reshaping a free curve by its handles).
//
// Points given to the layer are screen points of the canvas box; the layer keeps its state in
// canvas units and shows it through its host. Nodes are written only through the node list.

#include "brainstorm/logic/editing/node_drafts.h"
#include "brainstorm/logic/pen/pen_pointer.h"
#include "brainstorm/logic/pen/pen_smoother.h"
#include "brainstorm/logic/pen/shape_morph.h"
#include "brainstorm/logic/pen/stroke_geometry.h"
#include "brainstorm/logic/view/viewport.h"
#include "brainstorm/pen/pen_time.h"
#include "model/records/brainstorm_node.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

class CanvasUndoHistory;

// What the pen layer reads of the canvas and how it shows its state.
class PenLayerHost
{
public:
    virtual ~PenLayerHost() = default;

    virtual Viewport penViewport() const = 0;
    // The nodes shown on the canvas, in list order.
    virtual const QList<model::BrainstormNode> &penCanvasNodes() const = 0;
    // The shown node with the id (by default looked up in penCanvasNodes).
    virtual std::optional<model::BrainstormNode> penCanvasNode(const QString &id) const;
    virtual QStringList penSelectedIds() const = 0;
    virtual bool penModeOn() const = 0;
    virtual bool penEraserOn() const = 0;
    virtual qint64 penColorValue() const = 0;
    virtual double penStrokeWidth() const = 0;
    virtual bool penShiftHeld() const = 0;
    // A move or resize of several selected nodes by the selection frame is under way.
    virtual bool multiEditUnderWay() const = 0;

    virtual void showLiveStroke(const std::optional<QList<QPointF>> &canvasPoints) = 0;
    virtual void showShapeMorph(const std::optional<ShapeMorph> &morph) = 0;
    virtual void showPenCursor(std::optional<QPointF> canvasPoint) = 0;
    // The curve handles may have changed (a grab, a release).
    virtual void penHandlesChanged() = 0;
};

class PenLayer : public PenPointer
{
public:
    static constexpr int kIdleMs = 400;
    static constexpr int kRecheckMs = 150;
    static constexpr int kMorphMs = 260;
    static constexpr double kStillStep = 0.8; // px between two events that count as no movement
    static constexpr double kJitter = 4.0; // px around the idle anchor that keep the timer
    static constexpr double kHoldDeadZone = 25.0; // px around where a shape became held
    static constexpr double kSelectionBoxMargin = 16.0; // px
    static constexpr double kHandleReach = 12.0; // px
    static constexpr double kStrokeReach = 12.0; // px
    static constexpr double kMinShapeSize = 8.0; // px
    static constexpr double kHandleSpacing = 130.0; // px of curve length

    // Co-workers follow a stroke move through drafts: a draft with the node's place on every
    // step, none when the move ends.
    using DraftRelay = std::function<void(const QString &id, const std::optional<NodeDraft> &)>;

    PenLayer(PenLayerHost &host, model::Stores &stores, CanvasUndoHistory &undo,
        std::unique_ptr<PenTime> time);
    ~PenLayer() override;
    PenLayer(const PenLayer &) = delete;
    PenLayer &operator=(const PenLayer &) = delete;

    void setDraftRelay(DraftRelay relay) { m_draftRelay = std::move(relay); }
    // Replaces the time the layer lives by (tests drive a fake); drops the stroke in progress.
    void setTime(std::unique_ptr<PenTime> time);

    // PenPointer.
    bool isPenDrawAllowed(QPointF point, bool shiftHeld) const override;
    bool eraserOn() const override;
    void eraseStrokesAt(QPointF point) override;
    void startPenStroke(QPointF point) override;
    bool strokeInProgress() const override { return m_stroke.has_value(); }
    void appendPenPoint(QPointF point) override;
    bool recognisedShapeShown() const override { return m_drawn || m_morph; }
    void commitPenStroke() override;
    bool shapeHeld() const override { return m_held.has_value(); }
    void adjustHeldShape(QPointF point) override;
    bool grabCurveHandle(QPointF point) override;
    bool curveHandleDragging() const override { return m_curveDragging; }
    void reshapeCurve(QPointF point) override;
    void commitCurveReshape() override;
    std::optional<QString> hitPenNode(QPointF point) const override;
    void startStrokeMove(const QString &id, QPointF point) override;
    bool strokeMoving() const override { return m_moveId.has_value(); }
    void moveStroke(QPointF point) override;
    void endStrokeMove() override;
    void updatePenCursor(std::optional<QPointF> point) override;

    // The pieces of the rule of isPenDrawAllowed.
    bool isPenActive(bool shiftHeld) const;
    bool isNearSelectionBox(QPointF point) const;
    bool hitCurveHandle(QPointF point) const;

    // The single selected node when it is a free-curve pen node.
    std::optional<model::BrainstormNode> selectedCurve() const;
    // Its handles: the indices taken at the grab while a handle is dragged, else handles about
    // 130 px apart along the curve.
    std::optional<CurveHandles> curveHandlePoints() const;

    // Drops the stroke in progress with its timer, its morph and its held shape (Escape).
    void cancelStroke();
    // Called when the edit right may have changed: without it, the stroke in progress is
    // cleared and a stroke move or curve reshape ends without storing anything.
    void editRightChanged();

    // The state, for the painter and for tests.
    const std::optional<QList<QPointF>> &currentStroke() const { return m_stroke; }
    const std::optional<ShapeMorph> &shapeMorph() const { return m_morph; }
    bool morphRunning() const { return m_morphRunning; }
    const std::optional<RecognizedShape> &heldShape() const { return m_held; }
    const std::optional<RecognizedShape> &drawnShape() const { return m_drawn; }
    double holdStartDistance() const { return m_holdStartDistance; }
    std::optional<QPointF> idleAnchor() const { return m_idleAnchor; }

private:
    void schedulePenRecognition(QPointF point);
    void recognizePenStroke();
    void startShapeMorph(const RecognizedShape &shape, const QList<QPointF> &stroke);
    void onMorphTick(double t);
    void onMorphFinished();
    void holdShape(quint64 generation);
    void cancelShapeMorph();
    void resetPenRecognition();
    void stopMorph();
    QPointF smoothedCanvasPoint(QPointF point);
    std::optional<model::BrainstormNode> shownNode(const QString &id) const;
    void previewNode(const model::BrainstormNode &node);
    void dropStrokeMove(bool store);
    void dropCurveReshape(bool store);

    PenLayerHost &m_host;
    model::Stores &m_stores;
    CanvasUndoHistory &m_undo;
    std::unique_ptr<PenTime> m_time;
    DraftRelay m_draftRelay;

    std::optional<QPointF> m_lastPointer;

    // Drawing.
    std::optional<QList<QPointF>> m_stroke;
    PenSmoother m_smoother;
    std::optional<QPointF> m_idleAnchor;
    std::optional<QPointF> m_lastMovePoint;
    std::optional<qint64> m_lastMoveTime; // microseconds of the pen time

    // Morph and hold.
    std::optional<ShapeMorph> m_morph;
    bool m_morphRunning = false;
    quint64 m_morphGeneration = 0;
    std::optional<RecognizedShape> m_held;
    std::optional<RecognizedShape> m_drawn;
    std::optional<QPointF> m_holdStart;
    std::optional<QPointF> m_holdAnchor;
    double m_holdStartDistance = 0.0;

    // Stroke move: the node's place when the drag began plus the drag so far.
    std::optional<QString> m_moveId;
    std::optional<QPointF> m_moveLast;
    std::optional<QPointF> m_moveOrigin;
    QPointF m_moveOffset;

    // Curve reshape.
    bool m_curveDragging = false;
    std::optional<int> m_curveHandleIndex;
    std::optional<QString> m_curveNodeId;
    std::optional<QList<QPointF>> m_curveGrabPoints;
    std::optional<QList<int>> m_curveHandles;
    std::optional<EncodedStroke> m_curveResult;
};

} // namespace tav::brainstorm
