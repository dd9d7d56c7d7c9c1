#include "brainstorm/scene/node/node_item.h"

#include "brainstorm/logic/editing/label_rules.h"
#include "brainstorm/scene/canvas_colors.h"
#include "brainstorm/scene/canvas_scene.h"
#include "brainstorm/scene/node/node_item_host.h"

#include <QEasingCurve>
#include <QGraphicsSceneHoverEvent>
#include <QLineF>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QTimer>
#include <QVariantAnimation>

#include <numbers>

namespace tav::brainstorm {

namespace {

constexpr double kPi = std::numbers::pi;

} // namespace

NodeItem::NodeItem(NodeItemHost &host, const NodeViewInputs &inputs)
    : m_host(host)
    , m_in(inputs)
    , m_tweens(inputs.node.width, inputs.node.height)
{
    const auto &n = m_in.node;
    m_x = n.x;
    m_y = n.y;
    m_w = n.width;
    m_h = n.height;
    m_rotation = n.rotation;
    setAcceptHoverEvents(!m_in.penMode);
    setAcceptedMouseButtons(m_in.penMode ? Qt::NoButton : Qt::AllButtons);
    setFlag(ItemUsesExtendedStyleOption, false);
    // (A move reaches the canvas's boxes far out.)
    setFlag(ItemSendsGeometryChanges);
    m_tweens.fillFrom = nodeFillColor(m_in, m_host.canvasColors());
    m_tweens.borderFrom = nodeBorderColor(m_in);
    showOutline();
    applyGeometry();

    // An edit request of a new view starts editing after the first frame.
    if (m_in.editRequested)
        QTimer::singleShot(0, this, [this] {
            if (m_in.editRequested && !m_editing)
                startLabelEdit();
        });
}

NodeItem::~NodeItem()
{
    // Owed calls reach the canvas after the frame; the label is not committed.
    const QString id = nodeId();
    NodeItemHost *host = &m_host;
    const bool owesGestureEnd = m_gestures.isOpen(), owesEditingEnd = m_editing;
    if (owesGestureEnd || owesEditingEnd) {
        QTimer::singleShot(0, host->hostContext(), [host, id, owesGestureEnd, owesEditingEnd] {
            if (owesGestureEnd)
                host->nodeGestureEnded(id);
            if (owesEditingEnd)
                host->nodeEditingChanged(id, false);
        });
    }
}

QGraphicsTextItem *NodeItem::editor() const
{
    return m_labelEditing.editor();
}

void NodeItem::setCaching(bool on)
{
    setCacheMode(on ? DeviceCoordinateCache : NoCache);
}

void NodeItem::setDrawnByLayer(bool on)
{
    if (m_drawnByLayer == on)
        return;
    m_drawnByLayer = on;
    setFlag(ItemHasNoContents, on);
    if (m_outline)
        m_outline->setFlag(ItemHasNoContents, on);
    if (!on) {
        showOutline();
        // Drawn by itself again: the picture and the animations catch up on the next frame.
        update();
        if (m_outline)
            m_outline->update();
    }
}

void NodeItem::tellGroup(GroupChange change)
{
    if (!m_group)
        return;
    if (change == GroupChange::picture)
        m_group->viewPictureChanged(this);
    else if (m_drawnByLayer && change == GroupChange::selection)
        m_group->viewSelectionChanged(this);
    else if (m_drawnByLayer)
        m_group->viewChanged();
}

QVariant NodeItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemZValueHasChanged)
        m_place = int(value.toReal());
    else if (change == ItemParentHasChanged)
        m_group = static_cast<NodeGroup *>(value.value<QGraphicsItem *>());
    if (m_drawnByLayer
        && (change == ItemPositionHasChanged || change == ItemRotationHasChanged
            || change == ItemTransformOriginPointHasChanged))
        tellGroup(GroupChange::geometry);
    return QGraphicsObject::itemChange(change, value);
}

bool NodeItem::outlineInPicture(const NodeViewInputs &inputs)
{
    return inputs.isSelected && inputs.isSoleSelection;
}

void NodeItem::showOutline()
{
    const bool shown = m_in.isSelected && !outlineInPicture(m_in);
    if (!m_outline) {
        // Made when first shown: a view never selected among several adds no item to the scene
        // (which passes over every item it holds in each frame).
        if (!shown)
            return;
        m_outline = new SelectionOutline(this, m_painter);
        m_outline->setFlag(ItemHasNoContents, m_drawnByLayer);
    }
    m_outline->setVisible(shown);
}

void NodeItem::applyGeometry()
{
    // The scene's index finds the view (and its outline) by the box it had: the box changes
    // only after the index was told, never before (an entry under the old box would outlive
    // the view).
    const QRectF bounds(0, 0, m_w + 2 * kNodeMargin, m_h + 2 * kNodeMargin);
    if (bounds != m_bounds) {
        prepareGeometryChange();
        if (m_outline)
            m_outline->ownerGeometryChanging();
        m_bounds = bounds;
    }
    setPos(m_x - kNodeMargin, m_y - kNodeMargin);
    setTransformOriginPoint(m_w / 2 + kNodeMargin, m_h / 2 + kNodeMargin);
    setRotation(m_rotation * 180 / kPi);
    m_labelEditing.place(m_w, m_h);
    update();
    tellGroup(GroupChange::geometry);
}

void NodeItem::applyPosition()
{
    setPos(m_x - kNodeMargin, m_y - kNodeMargin);
}

QRectF NodeItem::boundingRect() const
{
    return m_bounds;
}

QPainterPath NodeItem::shape() const
{
    QPainterPath p;
    p.addRect(boundingRect());
    return p;
}

NodeLabelText::Shown NodeItem::shownText() const
{
    return m_text.shown(m_in.node, bodyRect(), m_host.canvasColors());
}

bool NodeItem::showsCutText() const
{
    if (m_in.node.imagePath || m_editing)
        return false;
    return shownText().cut;
}

QString NodeItem::shownLabelText() const
{
    return shownText().label->toPlainText();
}

QString NodeItem::shownDescriptionText() const
{
    const NodeLabelText::Shown shown = shownText();
    return shown.description ? shown.description->toPlainText() : QString();
}

std::optional<QString> NodeItem::linkAt(QPointF local) const
{
    const auto &n = m_in.node;
    if (m_editing || n.imagePath || m_drawnByLayer || m_host.canvasZoom() * n.fontSize <= 3)
        return std::nullopt;
    const QRectF body = bodyRect();
    if (!body.contains(local))
        return std::nullopt;
    // The body is drawn scaled about its centre (lifted under the pointer).
    const double scale = m_tweens.scale.value(animationNowMs());
    const QPointF p = body.center() + (local - body.center()) / scale;
    return m_text.linkAt(n, body, m_host.canvasColors(), p);
}

void NodeItem::setInputs(const NodeViewInputs &next)
{
    if (takeSelectionOnly(next))
        return;
    const NodeViewInputs prev = m_in;
    m_in = next;
    // Only the position changed (several nodes moved together): no new picture is needed.
    NodeViewInputs moved = prev;
    moved.node.x = next.node.x;
    moved.node.y = next.node.y;
    const bool onlyMoved = moved == next;
    const double x0 = m_x, y0 = m_y, w0 = m_w, h0 = m_h, r0 = m_rotation;
    const auto &was = prev.node;
    const auto &now = next.node;
    if (prev.penMode != next.penMode) {
        setAcceptHoverEvents(!next.penMode);
        setAcceptedMouseButtons(next.penMode ? Qt::NoButton : Qt::AllButtons);
        if (next.penMode) {
            m_hovered = false;
            m_hoveredAnchor.reset();
            m_pointer.reset();
        }
    }
    if (!m_dragging && (now.x != was.x || now.y != was.y)) {
        if (next.followsRemoteDraft) {
            if (m_move)
                m_move->stop();
            m_x = now.x;
            m_y = now.y;
        } else {
            animateTo(now.x, now.y);
        }
    }
    if (!m_resizing) {
        // A new size from the record glides there; the view's own sizes (typing, growing, a
        // resize it just committed) are already in place, and a co-worker's live resize is
        // followed at once.
        const qint64 t = animationNowMs();
        const bool sizeChanged = now.width != was.width || now.height != was.height;
        const bool differs = m_w != now.width || m_h != now.height;
        if (sizeChanged && differs && !m_editing && !next.followsRemoteDraft) {
            m_tweens.width.jump(m_w);
            m_tweens.height.jump(m_h);
            m_tweens.width.setTarget(now.width, t);
            m_tweens.height.setTarget(now.height, t);
            m_sizeGliding = true;
        } else if (sizeChanged || !m_sizeGliding) {
            // (A height fitted to the label stays while the label would lay out the same.)
            const bool keepFit = !sizeChanged && showsFittedHeight(now)
                && !needsHeightCheck(was, now, false, false);
            m_w = now.width;
            m_h = keepFit ? m_h : now.height;
            m_tweens.width.jump(m_w);
            m_tweens.height.jump(m_h);
            m_sizeGliding = false;
        }
    }
    {
        // Colour changes (of the record or a preview) cross-fade from what is shown now.
        const CanvasColors &colors = m_host.canvasColors();
        const QColor fillWas = nodeFillColor(prev, colors), fillNow = nodeFillColor(next, colors);
        const auto borderWas = nodeBorderColor(prev), borderNow = nodeBorderColor(next);
        if (fillWas != fillNow || borderWas != borderNow) {
            const qint64 t = animationNowMs();
            const double mix = m_tweens.look.value(t);
            m_tweens.fillFrom = mixColors(m_tweens.fillFrom, fillWas, mix);
            const QColor borderShown
                = mixColors(m_tweens.borderFrom.value_or(QColor(Qt::transparent)),
                    borderWas.value_or(QColor(Qt::transparent)), mix);
            m_tweens.borderFrom
                = borderShown.alpha() == 0 ? std::nullopt : std::optional(borderShown);
            m_tweens.look.jump(0);
            m_tweens.look.setTarget(1, t);
        }
    }
    if (!m_rotating)
        m_rotation = now.rotation;
    if (!m_editing && now.label != was.label)
        m_labelEditing.showLabel(now.label);
    if (now.label != was.label || now.description != was.description || now.fontSize != was.fontSize
        || now.width != was.width)
        m_text.invalidate();
    if (next.editRequested && !prev.editRequested && !m_editing)
        QTimer::singleShot(0, this, [this] {
            if (!m_editing)
                startLabelEdit();
        });
    if (needsHeightCheck(was, now, m_resizing, m_editing))
        QTimer::singleShot(0, this, [this] { growHeightAfterUpdate(); });
    // A move alone keeps the picture; a new look in the same place (a sole selection, asked to
    // edit) needs a new picture but no new layout. Joining or leaving a selection of several
    // shows or hides the outline beneath the view and leaves the picture alone.
    showOutline();
    // (The picture shows the selection through the shadow, which a selected node does not cast.)
    const bool dark = m_host.canvasColors().dark;
    const bool selectionInPicture = prev.isSelected != next.isSelected
        && (nodeCastsShadow(dark, prev.isSelected, m_hovered, m_dragging)
            != nodeCastsShadow(dark, next.isSelected, m_hovered, m_dragging));
    NodeViewInputs pictured = prev;
    pictured.isSelected = next.isSelected;
    const bool samePicture = pictured == next && !selectionInPicture
        && outlineInPicture(prev) == outlineInPicture(next);
    const bool sameShape = m_w == w0 && m_h == h0 && m_rotation == r0 && !m_labelEditing.editor();
    if (sameShape && onlyMoved)
        applyPosition();
    else if (sameShape && m_x == x0 && m_y == y0) {
        if (!samePicture)
            update();
    } else
        applyGeometry();
    if (outlineInPicture(prev) != outlineInPicture(next))
        tellGroup(GroupChange::picture);
    else if (m_drawnByLayer && !samePicture)
        tellGroup(GroupChange::look);
    retargetAnimations();
}

bool NodeItem::takeSelectionOnly(const NodeViewInputs &next)
{
    // A node joining or leaving a selection of several (a rubber band over thousands of nodes):
    // nothing but the outline changes, without the copies and comparisons of the general case,
    // which would come to the same.
    if (next.isSelected == m_in.isSelected || outlineInPicture(m_in) || outlineInPicture(next)
        || !keepsShapeOf(next.node))
        return false;
    m_in.isSelected = next.isSelected;
    const bool same = m_in == next;
    m_in.isSelected = !next.isSelected;
    if (!same)
        return false;
    applySelectionAmongSeveral(next.isSelected);
    return true;
}

bool NodeItem::takeSelectionAmongSeveral(bool selected)
{
    if (selected == m_in.isSelected)
        return true;
    if (outlineInPicture(m_in) || !keepsShapeOf(m_in.node))
        return false;
    applySelectionAmongSeveral(selected);
    return true;
}

bool NodeItem::keepsShapeOf(const model::BrainstormNode &node) const
{
    // Otherwise the general case takes the record's size or turn (the live one goes back to it).
    return (m_resizing || m_sizeGliding
               || (m_w == node.width && (m_h == node.height || showsFittedHeight(node))))
        && (m_rotating || m_rotation == node.rotation);
}

void NodeItem::applySelectionAmongSeveral(bool selected)
{
    const bool dark = m_host.canvasColors().dark;
    const bool shadowChanges = nodeCastsShadow(dark, m_in.isSelected, m_hovered, m_dragging)
        != nodeCastsShadow(dark, selected, m_hovered, m_dragging);
    m_in.isSelected = selected;
    if (m_drawnByLayer) {
        // Far out only the canvas's boxes show the change; the outline item, the view's own
        // picture and its animations catch up when it draws itself again.
        tellGroup(GroupChange::selection);
        return;
    }
    showOutline();
    if (shadowChanges)
        update();
    retargetAnimations();
}

// --- Animations -----------------------------------------------------------------------------

void NodeItem::retargetAnimations()
{
    const qint64 t = animationNowMs();
    m_tweens.scale.setTarget(m_dragging ? 1.04 : (m_hovered ? 1.02 : 1.0), t);
    const bool built = m_handles.anchorsBuiltNow();
    for (int side = 0; side < 4; ++side) {
        const bool visible = built && m_handles.anchorVisibleNow(side);
        m_tweens.anchorOpacity[side].setTarget(visible ? 1.0 : 0.0, t);
        m_tweens.anchorScale[side].setTarget(visible ? 1.0 : 0.4, t);
        m_tweens.anchorDot[side].setTarget(m_hoveredAnchor == side ? 20.0 : 14.0, t);
    }
    for (int corner = 0; corner < 4; ++corner) {
        const bool shown = m_in.isSoleSelection && m_in.canEdit
            && (m_activeRotateCorner ? *m_activeRotateCorner == corner
                                     : m_hoveredRotateCorner == corner);
        m_tweens.rotateOpacity[corner].setTarget(shown ? 1.0 : 0.0, t);
    }
    if (!m_tweens.running(t) && !m_sizeGliding)
        return;
    if (!m_frames) {
        m_frames = new QTimer(this);
        m_frames->setInterval(16);
        connect(m_frames, &QTimer::timeout, this, &NodeItem::onAnimationFrame);
    }
    if (!m_frames->isActive())
        m_frames->start();
}

void NodeItem::onAnimationFrame()
{
    const qint64 t = animationNowMs();
    if (m_sizeGliding && m_resizing) {
        // The pointer decides the size now.
        m_sizeGliding = false;
        m_tweens.width.jump(m_w);
        m_tweens.height.jump(m_h);
    } else if (m_sizeGliding) {
        m_w = m_tweens.width.value(t);
        m_h = m_tweens.height.value(t);
        m_sizeGliding = m_tweens.width.isRunning(t) || m_tweens.height.isRunning(t);
        m_text.invalidate();
        applyGeometry();
    }
    update();
    if (!m_tweens.running(t) && !m_sizeGliding)
        m_frames->stop();
}

void NodeItem::finishAnimations()
{
    retargetAnimations();
    m_tweens.finish();
    if (m_sizeGliding && !m_resizing) {
        m_w = m_tweens.width.target();
        m_h = m_tweens.height.target();
        m_text.invalidate();
        applyGeometry();
    }
    m_sizeGliding = false;
    if (m_frames)
        m_frames->stop();
    update();
}

void NodeItem::animateTo(double x, double y)
{
    if (QLineF(m_x, m_y, x, y).length() < 5) {
        if (m_move)
            m_move->stop();
        m_x = x;
        m_y = y;
        return;
    }
    if (!m_move) {
        m_move = new QVariantAnimation(this);
        m_move->setDuration(220);
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment({0.215, 0.61}, {0.355, 1.0}, {1, 1});
        m_move->setEasingCurve(curve);
        connect(m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            if (m_dragging)
                return;
            const QPointF p = v.toPointF();
            m_x = p.x();
            m_y = p.y();
            applyPosition();
        });
    }
    m_move->stop();
    m_move->setStartValue(QPointF(m_x, m_y));
    m_move->setEndValue(QPointF(x, y));
    m_move->start();
}

double NodeItem::requiredHeight(const QString &text) const
{
    return requiredHeight(text, m_w);
}

double NodeItem::requiredHeight(const QString &text, double width) const
{
    return m_host.requiredLabelHeight(
        m_in.node, text, width, labelLayoutBorder(m_in.node, m_in.previewBorderColorIndex));
}

void NodeItem::fitHeightAfterFirstFrame()
{
    if (m_in.node.label.isEmpty() || m_in.node.imagePath)
        return;
    if (auto h = grownHeight(requiredHeight(m_in.node.label), m_h)) {
        m_fitted = FittedHeight {m_in.node.height, *h};
        m_h = *h;
        applyGeometry();
    }
}

bool NodeItem::showsFittedHeight(const model::BrainstormNode &node) const
{
    return m_fitted && m_fitted->record == node.height && m_h == m_fitted->shown;
}

void NodeItem::growHeightAfterUpdate()
{
    if (m_resizing || m_editing || m_in.node.imagePath)
        return;
    // While the size glides to the record's, the box is measured at the size it is heading to
    // (the height shown half way would hide that the new width needs more).
    const double width = m_sizeGliding ? m_tweens.width.target() : m_w;
    const double height = m_sizeGliding ? m_tweens.height.target() : m_h;
    if (auto h = grownHeight(requiredHeight(m_in.node.label, width), height, 0.5)) {
        if (m_sizeGliding) {
            m_tweens.height.setTarget(*h, animationNowMs());
            retargetAnimations();
        } else {
            m_h = *h;
            applyGeometry();
        }
        m_host.nodeAutoGrown(nodeId(), width, *h);
    }
}

void NodeItem::updateCursor()
{
    if (m_editing) {
        setCursor(Qt::IBeamCursor);
        return;
    }
    if (m_dragging) {
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (m_pointer && linkAt(*m_pointer)) {
        setCursor(Qt::PointingHandCursor);
        return;
    }
    if (!m_in.canEdit) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    if (m_pointer) {
        if (auto a = m_handles.anchorAt(*m_pointer); a && m_handles.anchorVisibleNow(*a)) {
            setCursor(Qt::PointingHandCursor);
            return;
        }
        if (auto h = m_handles.resizeHandleAt(*m_pointer)) {
            setCursor(NodeHandles::resizeCursor(*h));
            return;
        }
    }
    setCursor(Qt::OpenHandCursor);
}

void NodeItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    m_hovered = true;
    m_pointer = event->pos();
    updateCursor();
    update();
}

void NodeItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    m_pointer = event->pos();
    std::optional<int> anchor = m_handles.anchorAt(event->pos());
    m_hoveredAnchor = anchor;
    if (anchor && !m_handles.anchorVisibleNow(*anchor))
        m_hoveredAnchor.reset();
    m_hoveredRotateCorner = m_handles.rotateCornerAt(event->pos());
    updateCursor();
    update();
}

void NodeItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_hovered = false;
    m_hoveredAnchor.reset();
    m_hoveredRotateCorner.reset();
    m_pointer.reset();
    update();
}

void NodeItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_gestures.press(event);
}

void NodeItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    m_gestures.move(event);
}

void NodeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    m_gestures.release(event);
}

void NodeItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    m_gestures.doubleClick(event);
}

// --- Label editing --------------------------------------------------------------------------

void NodeItem::startLabelEdit()
{
    m_labelEditing.start();
}

void NodeItem::commitLabelEdit()
{
    m_labelEditing.commit();
}

void NodeItem::prepareDisposal()
{
    m_disposing = true;
    m_labelEditing.stopLiveCommit();
}

// --- Painting -------------------------------------------------------------------------------

void NodeItem::noteShown()
{
    // The height is fitted to the label after the view's first frame (drawn by itself or by the
    // canvas far out); a view that is never on screen has none, so ten thousand nodes open without
    // laying out their labels.
    if (m_framed)
        return;
    m_framed = true;
    QTimer::singleShot(0, this, [this] { fitHeightAfterFirstFrame(); });
}

void NodeItem::paint(QPainter *p, const QStyleOptionGraphicsItem *option, QWidget *)
{
    retargetAnimations();
    noteShown();
    const double lod = option->levelOfDetailFromTransform(p->worldTransform());
    m_painter.paint(p, lod);
}

FarBox NodeItem::farBox() const
{
    FarBox box;
    box.view = const_cast<NodeItem *>(this);
    box.shown = m_drawnByLayer && isVisible();
    if (!box.shown)
        return box;
    const QTransform toScene = sceneTransform();
    box.turned = !alignedWithDevice(toScene);
    box.at = {toScene.dx(), toScene.dy()};
    box.width = m_w;
    box.height = m_h;
    box.color = m_painter.farColor();
    box.pixel = premultipliedPixel(box.color);
    box.selected = m_in.isSelected;
    box.framed = m_framed;
    return box;
}

} // namespace tav::brainstorm
