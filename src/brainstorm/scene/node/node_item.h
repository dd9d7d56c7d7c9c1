#pragma once

#include "brainstorm/logic/geometry/node_geometry.h"
#include "brainstorm/scene/far_layer.h"
#include "brainstorm/scene/node/node_gestures.h"
#include "brainstorm/scene/node/node_handles.h"
#include "brainstorm/scene/node/node_label_editing.h"
#include "brainstorm/scene/node/node_label_text.h"
#include "brainstorm/scene/node/node_painter.h"
#include "brainstorm/scene/node/node_tweens.h"
#include "model/records/brainstorm_node.h"

#include <QGraphicsObject>
#include <QPointF>

#include <optional>

class QGraphicsTextItem;
class QTimer;
class QVariantAnimation;

namespace tav::brainstorm {

class NodeItemHost;
class NodeGroup;

// What the canvas hands a node's view on every rebuild.
// (The flags come first: a selection handed to thousands of views reads them and not the node.)
struct NodeViewInputs
{
    bool isSelected = false;
    bool isSoleSelection = false;
    bool followsRemoteDraft = false;
    bool penMode = false;
    bool connectionDragActive = false;
    bool editRequested = false;
    // Without the edit right the view only selects: no drag, resize, turn, connection or label
    // editing starts.
    bool canEdit = true;
    std::optional<qint64> previewFillColorIndex;
    std::optional<qint64> previewBorderColorIndex;
    std::optional<QPointF> connectionDragPoint; // screen point of the canvas
    std::optional<QString> connectionDragSourceId;
    model::BrainstormNode node;

    friend bool operator==(const NodeViewInputs &, const NodeViewInputs &) = default;
};

// The view of one node on the canvas scene: its body with label and description, selection
// outline, side anchors, resize and rotate handles, and the label editor. The item's own
// coordinates are those of the node's view box (the node rectangle with a 36-unit margin), so
// scene units are canvas units and the zoom comes from the view. The view keeps the live state
// and takes the pointer's gestures; its picture (NodePainter), laid-out texts (NodeLabelText),
// handles (NodeHandles), label editing (NodeLabelEditing) and animations (NodeTweens) are parts
// it owns.
class NodeItem : public QGraphicsObject
{
    Q_OBJECT
public:
    NodeItem(NodeItemHost &host, const NodeViewInputs &inputs);
    ~NodeItem() override;

    const QString &nodeId() const { return m_in.node.id; }
    const NodeViewInputs &inputs() const { return m_in; }
    // New inputs from a rebuild: applies the record-change rules (position, size, rotation,
    // label, edit request, height fitting).
    void setInputs(const NodeViewInputs &inputs);

    // Joins or leaves a selection of several when nothing else of the inputs changes (a rubber
    // band over thousands of nodes): the same as new inputs differing in isSelected alone, without
    // making and comparing them. False when the view needs the general case (it is the sole
    // selection, or its live size or turn must go back to the record's).
    bool takeSelectionAmongSeveral(bool selected);

    // Live state, canvas units.
    LiveBox liveBox() const { return {m_x, m_y, m_w, m_h}; }
    double liveRotation() const { return m_rotation; }
    bool isEditing() const { return m_editing; }
    bool isDragging() const { return m_dragging; }
    QGraphicsTextItem *editor() const;
    void startLabelEdit();
    // The view is about to go: from now on nothing is committed (a focus loss while the scene
    // is torn down stores no label).
    void prepareDisposal();
    // Ends editing as when the editor loses the focus.
    void commitLabelEdit();
    // Takes every running animation to its end at once (for still pictures and tests).
    void finishAnimations();
    // Whether the view keeps its picture in a cache (near in) or is drawn on every frame.
    void setCaching(bool on);
    // Far out the canvas draws the view as a box (see FarBox): the view and its outline then
    // draw nothing themselves but still take the pointer.
    bool isDrawnByLayer() const { return m_drawnByLayer; }
    void setDrawnByLayer(bool on);
    // Whether the view needs its own picture far out: a sole selection (its handles) or a label
    // being edited.
    bool needsOwnPicture() const { return outlineInPicture(m_in) || m_editing; }
    // What the canvas draws of the view far out.
    FarBox farBox() const;
    // The view's place in the list of shown nodes (its stacking order).
    int place() const { return m_place; }
    // The view was drawn on screen, by itself or by the canvas far out: the first time fits its
    // height to the label.
    void noteShown();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The node body in item coordinates.
    QRectF bodyRect() const { return {kNodeMargin, kNodeMargin, m_w, m_h}; }
    // The address of the link of the shown label or description under a point of the view box;
    // none elsewhere, while editing and where the text is too small to be drawn.
    std::optional<QString> linkAt(QPointF local) const;
    // Whether the shown label and description were cut to the body's height (the last shown line
    // ends with an ellipsis), and the texts shown.
    bool showsCutText() const;
    QString shownLabelText() const;
    QString shownDescriptionText() const;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    friend class NodeGestures;
    friend class NodeHandles;
    friend class NodeLabelEditing;
    friend class NodePainter;

    void applyGeometry();
    // Tells the group what changed while the canvas draws the view far out: the look, the place
    // or size, the selection alone, or whether the view needs its own picture.
    enum class GroupChange { look, geometry, selection, picture };
    void tellGroup(GroupChange change);
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    // Takes inputs that differ in the selection alone, where that changes only the outline.
    bool takeSelectionOnly(const NodeViewInputs &next);
    void applySelectionAmongSeveral(bool selected);
    // Whether the live size and turn are the node's own (or a gesture holds them), so that a
    // change of the selection alone leaves them as they are.
    bool keepsShapeOf(const model::BrainstormNode &node) const;
    // A move alone: the item keeps its cached picture (a drag repaints only where it moved).
    void applyPosition();
    void animateTo(double x, double y);
    void fitHeightAfterFirstFrame();
    // Whether the view shows the height it grew to for this record's label after its first frame.
    bool showsFittedHeight(const model::BrainstormNode &node) const;
    void growHeightAfterUpdate();
    double requiredHeight(const QString &text) const;
    double requiredHeight(const QString &text, double width) const;
    void updateCursor();
    // The label and description as they are drawn: the whole texts, or, when they are taller than
    // the body leaves room for, cut to it.
    NodeLabelText::Shown shownText() const;
    // Whether the outline is drawn in the view's own picture: a sole selection's handles lie on
    // it; a node among several has it drawn beneath the view, so that a rubber band over many
    // nodes changes no picture.
    static bool outlineInPicture(const NodeViewInputs &inputs);
    void showOutline();

    // The view's short animations: targets follow hover, drag, anchors, handles, size and look;
    // a frame timer runs while any of them glides.
    void retargetAnimations();
    void onAnimationFrame();

    // (What a selection handed to thousands of views far out reads lies together, at the start.)
    double m_x = 0, m_y = 0, m_w = 0, m_h = 0, m_rotation = 0;
    // The box the scene knows (the live size as of the last applyGeometry).
    QRectF m_bounds;
    bool m_hovered = false;
    bool m_dragging = false;
    bool m_resizing = false;
    bool m_rotating = false;
    bool m_editing = false;
    bool m_disposing = false;
    bool m_framed = false;
    bool m_drawnByLayer = false;
    bool m_sizeGliding = false;
    int m_place = 0; // in the list: the z value (the stacking order)
    NodeGroup *m_group = nullptr; // that holds the view
    // The height fitted to the label after the first frame (not stored), for the record height
    // it grew from: kept while nothing the label's layout depends on changes.
    struct FittedHeight
    {
        double record = 0;
        double shown = 0;
    };
    std::optional<FittedHeight> m_fitted;
    NodeItemHost &m_host;
    NodeViewInputs m_in;
    std::optional<int> m_hoveredAnchor;
    std::optional<QPointF> m_pointer; // item coordinates
    std::optional<int> m_hoveredRotateCorner;
    std::optional<int> m_activeRotateCorner;

    NodeTweens m_tweens;
    QTimer *m_frames = nullptr;

    SelectionOutline *m_outline = nullptr;
    QVariantAnimation *m_move = nullptr;

    // The laid-out label and description, made when first painted.
    mutable NodeLabelText m_text;
    // The parts that do the view's other jobs, on the state above.
    NodeHandles m_handles {*this};
    NodeGestures m_gestures {*this};
    NodeLabelEditing m_labelEditing {*this};
    NodePainter m_painter {*this};
};

// Far out (below this zoom) a node is drawn as a plain box.
constexpr double kFarNodeZoom = 0.25;

} // namespace tav::brainstorm
