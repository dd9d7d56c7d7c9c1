#include "brainstorm/scene/node/node_item.h"

#include "brainstorm/logic/label_rules.h"
#include "brainstorm/logic/painter_geometry.h"
#include "brainstorm/logic/viewport.h"
#include "brainstorm/scene/canvas_colors.h"
#include "brainstorm/scene/canvas_scene.h"
#include "brainstorm/scene/node/label_html.h"
#include "brainstorm/scene/node/node_image_painter.h"
#include "brainstorm/scene/node/node_item_host.h"
#include "ui/external_links.h"
#include "ui/themed_border.h"
#include "ui/typography.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tav::brainstorm {

namespace {

constexpr double kPi = std::numbers::pi;
const QColor kDropGreen(0xFF10B981);

QFont labelFont(double size, bool medium)
{
    return ui::bodyFont(size, medium ? 500 : 400);
}

// A label's lines keep their shaped glyphs between paints; otherwise every paint shapes each line
// again (about half of a label's cost where nodes are drawn without a kept picture).
void keepShapedText(QTextDocument &doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        b.layout()->setCacheEnabled(true);
}

// The document cut after its last line that ends within maxHeight (at least its first line),
// ending with an ellipsis in the plain text colour; none when the whole text fits and no
// ellipsis is asked for. Shortened further while the ellipsis would wrap to a line of its own.
std::unique_ptr<QTextDocument> cutToHeight(
    const QTextDocument &full, double maxHeight, bool alwaysMark, const QColor &textColor)
{
    int end = -1;
    bool first = true;
    bool all = true;
    for (QTextBlock b = full.begin(); b.isValid() && all; b = b.next()) {
        const QTextLayout *layout = b.layout();
        const double blockTop = full.documentLayout()->blockBoundingRect(b).top();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (!first && blockTop + line.y() + line.height() > maxHeight + 0.5) {
                all = false;
                break;
            }
            first = false;
            end = b.position() + line.textStart() + line.textLength();
        }
    }
    if (all && !alwaysMark)
        return nullptr;
    std::unique_ptr<QTextDocument> doc(full.clone());
    doc->setTextWidth(full.textWidth());
    QTextCursor cursor(doc.get());
    if (end >= 0) {
        cursor.setPosition(end);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    const auto endPosition = [&doc] { return doc->characterCount() - 1; };
    for (;;) {
        // No space or line break before the ellipsis.
        while (endPosition() > 0 && doc->characterAt(endPosition() - 1).isSpace()) {
            cursor.setPosition(endPosition() - 1);
            cursor.setPosition(endPosition(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.setPosition(endPosition());
        QTextCharFormat mark = cursor.charFormat();
        if (mark.isAnchor()) {
            mark.setAnchor(false);
            mark.setAnchorHref(QString());
            mark.setFontUnderline(false);
            mark.setForeground(textColor);
        }
        cursor.insertText(QString(QChar(0x2026)), mark);
        if (doc->size().height() <= maxHeight + 0.5 || endPosition() <= 1)
            return doc;
        // The ellipsis took a line of its own: one character less before it.
        cursor.setPosition(endPosition() - 2);
        cursor.setPosition(endPosition(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

// Far out a box not turned is filled on whole device pixels (see pixelFill).
bool alignedWithDevice(const QTransform &toDevice)
{
    return toDevice.type() <= QTransform::TxScale;
}

double pixelRatioOf(const QPainter &p)
{
    return p.device() ? p.device()->devicePixelRatio() : 1.0;
}

// The bars of a label lie 8 units inside the body: within the corners of a radius up to this.
constexpr double kUnclippedBarRadius = 24.0;
// The bars' colour is the text colour at about the share of a line's band its glyphs cover.
constexpr double kLabelBarOpacity = 0.35;

void enterDevicePixels(QPainter *p)
{
    p->resetTransform();
    p->setRenderHint(QPainter::Antialiasing, false);
}

QString glyph(char32_t codePoint)
{
    return ui::iconGlyph(codePoint);
}

// The steady clock of the view's animations.
qint64 animationNowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

// The in-place label editor: a multi-line text item whose focus loss commits the label.
class LabelEditor : public QGraphicsTextItem
{
public:
    explicit LabelEditor(NodeItem *owner)
        : QGraphicsTextItem(owner)
        , m_owner(owner)
    { }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        // No focus frame around the text: the node is the frame.
        QStyleOptionGraphicsItem plain(*option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QGraphicsTextItem::paint(painter, &plain, widget);
    }

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        QGraphicsTextItem::focusOutEvent(event);
        if (event->reason() != Qt::PopupFocusReason && m_owner->m_editing)
            m_owner->commitLabelEdit();
    }

private:
    NodeItem *m_owner;
};

// The selection outline of a node among several selected ones: a child stacked behind its node
// view (so drawn just before it, as the view would draw it first) that is never hit by the
// pointer. The view's own picture stays as it is when the node joins or leaves the selection.
class SelectionOutline : public QGraphicsItem
{
public:
    explicit SelectionOutline(NodeItem *owner)
        : QGraphicsItem(owner)
        , m_owner(owner)
    {
        setFlag(ItemStacksBehindParent);
        setAcceptedMouseButtons(Qt::NoButton);
        setVisible(false);
    }

    QRectF boundingRect() const override { return m_owner->boundingRect(); }
    QPainterPath shape() const override { return {}; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *) override
    {
        m_owner->paintSelectionOutline(
            painter, option->levelOfDetailFromTransform(painter->worldTransform()));
    }
    void ownerGeometryChanging() { prepareGeometryChange(); }

private:
    NodeItem *m_owner;
};

NodeItem::NodeItem(NodeItemHost &host, const NodeViewInputs &inputs)
    : m_host(host)
    , m_in(inputs)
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
    for (int i = 0; i < 4; ++i) {
        m_anchorOpacity[i] = NodeTween(0, kAnchorFadeMs, TweenCurve::linear);
        m_anchorScale[i] = NodeTween(0.4, kAnchorFadeMs, TweenCurve::easeOut);
        m_anchorDot[i] = NodeTween(14, kAnchorFadeMs, TweenCurve::linear);
        m_rotateOpacity[i] = NodeTween(0, kRotateHandleFadeMs, TweenCurve::linear);
    }
    m_width = NodeTween(m_w, kNodeLookMs);
    m_height = NodeTween(m_h, kNodeLookMs);
    m_fillFrom = fillColorOf(m_in);
    m_borderFrom = borderColorOf(m_in);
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
    const bool owesGestureEnd = m_gestureOpen, owesEditingEnd = m_editing;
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
    return m_editor;
}

QTimer *NodeItem::labelTimer()
{
    if (!m_labelTimer) {
        m_labelTimer = new QTimer(this);
        m_labelTimer->setSingleShot(true);
        m_labelTimer->setInterval(kLiveLabelDelayMs);
        connect(m_labelTimer, &QTimer::timeout, this, [this] {
            if (!m_editing || !m_editor)
                return;
            if (auto s = liveLabelCommit(m_editor->toPlainText(), m_in.node.label))
                m_host.nodeLabelCommitted(nodeId(), *s);
        });
    }
    return m_labelTimer;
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
        m_outline = new SelectionOutline(this);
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
    if (m_editor) {
        m_editor->setTextWidth(std::max(1.0, m_w - 16));
        const double eh = m_editor->boundingRect().height();
        m_editor->setPos(kNodeMargin + 8, kNodeMargin + std::max(8.0, (m_h - eh) / 2));
    }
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

void NodeItem::invalidateText()
{
    m_labelDoc.reset();
    m_descriptionDoc.reset();
    m_cutLabelDoc.reset();
    m_cutDescriptionDoc.reset();
    m_cutFor.reset();
    m_textBars.reset();
}

void NodeItem::makeTextDocuments() const
{
    if (m_labelDoc)
        return;
    const CanvasColors &c = m_host.canvasColors();
    const auto &n = m_in.node;
    const double inner = std::max(1.0, m_w - 16);
    m_labelDoc = std::make_unique<QTextDocument>();
    m_labelDoc->setDocumentMargin(0);
    m_labelDoc->setDefaultFont(labelFont(n.fontSize, true));
    QTextOption opt;
    opt.setAlignment(Qt::AlignHCenter);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_labelDoc->setDefaultTextOption(opt);
    m_labelDoc->setHtml(labelHtml(n.label, c.text, c.accent));
    m_labelDoc->setTextWidth(inner);
    keepShapedText(*m_labelDoc);
    if (n.description) {
        m_descriptionDoc = std::make_unique<QTextDocument>();
        m_descriptionDoc->setDocumentMargin(0);
        m_descriptionDoc->setDefaultFont(labelFont(9, false));
        m_descriptionDoc->setDefaultTextOption(opt);
        m_descriptionDoc->setHtml(labelHtml(*n.description, c.textMuted, c.accent));
        m_descriptionDoc->setTextWidth(inner);
        keepShapedText(*m_descriptionDoc);
    }
}

NodeItem::ShownText NodeItem::shownText() const
{
    makeTextDocuments();
    const QRectF body = bodyRect();
    const double lh = m_labelDoc->size().height();
    const double dh = m_descriptionDoc ? 2 + m_descriptionDoc->size().height() : 0;
    const double room = std::max(0.0, body.height() - 16);
    ShownText shown;
    shown.labelAt
        = QPointF(body.left() + 8, body.top() + std::max(8.0, (body.height() - lh - dh) / 2));
    if (lh + dh <= room + 0.5) {
        shown.label = m_labelDoc.get();
        shown.description = m_descriptionDoc.get();
        shown.descriptionAt = shown.labelAt + QPointF(0, lh + 2);
        return shown;
    }
    // Longer than the body: what fits, and an ellipsis where it stops.
    if (m_cutFor != room) {
        const CanvasColors &c = m_host.canvasColors();
        m_cutLabelDoc.reset();
        m_cutDescriptionDoc.reset();
        m_textBars.reset();
        m_cutFor = room;
        if (lh > room + 0.5) {
            m_cutLabelDoc = cutToHeight(*m_labelDoc, room, true, c.text);
        } else {
            // The whole label; of the description what fits below it, or only a mark after the
            // label where not one line of it fits.
            m_cutDescriptionDoc = cutToHeight(*m_descriptionDoc, room - lh - 2, false, c.textMuted);
            const QTextBlock firstBlock = m_descriptionDoc->begin();
            const double firstLine = firstBlock.layout()->lineCount() > 0
                ? firstBlock.layout()->lineAt(0).height()
                : 0;
            if (lh + 2 + firstLine > room + 0.5) {
                m_cutDescriptionDoc.reset();
                m_cutLabelDoc = cutToHeight(*m_labelDoc, room, true, c.text);
            }
        }
    }
    shown.cut = true;
    shown.labelAt = QPointF(body.left() + 8, body.top() + 8);
    shown.label = m_cutLabelDoc ? m_cutLabelDoc.get() : m_labelDoc.get();
    if (!m_cutLabelDoc) {
        shown.description = m_cutDescriptionDoc.get();
        shown.descriptionAt = shown.labelAt + QPointF(0, lh + 2);
    }
    return shown;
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
    const ShownText shown = shownText();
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
    const double scale = m_scale.value(animationNowMs());
    const QPointF p = body.center() + (local - body.center()) / scale;
    const ShownText shown = shownText();
    const auto hit = [](const QTextDocument *doc, QPointF at) -> std::optional<QString> {
        if (!doc)
            return std::nullopt;
        const QString href = doc->documentLayout()->anchorAt(at);
        if (href.isEmpty())
            return std::nullopt;
        return href;
    };
    if (auto link = hit(shown.label, p - shown.labelAt))
        return link;
    return hit(shown.description, p - shown.descriptionAt);
}

void NodeItem::clickLink(const QString &address)
{
    const qint64 now = animationNowMs();
    const bool guarded = withinLinkClickGuard(m_lastLinkClickMs, now);
    m_lastLinkClickMs = now;
    if (!guarded)
        ui::openLinkLogged(address);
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
            m_width.jump(m_w);
            m_height.jump(m_h);
            m_width.setTarget(now.width, t);
            m_height.setTarget(now.height, t);
            m_sizeGliding = true;
        } else if (sizeChanged || !m_sizeGliding) {
            // (A height fitted to the label stays while the label would lay out the same.)
            const bool keepFit = !sizeChanged && showsFittedHeight(now)
                && !needsHeightCheck(was, now, false, false);
            m_w = now.width;
            m_h = keepFit ? m_h : now.height;
            m_width.jump(m_w);
            m_height.jump(m_h);
            m_sizeGliding = false;
        }
    }
    {
        // Colour changes (of the record or a preview) cross-fade from what is shown now.
        const QColor fillWas = fillColorOf(prev), fillNow = fillColorOf(next);
        const auto borderWas = borderColorOf(prev), borderNow = borderColorOf(next);
        if (fillWas != fillNow || borderWas != borderNow) {
            const qint64 t = animationNowMs();
            const double mix = m_look.value(t);
            m_fillFrom = mixColors(m_fillFrom, fillWas, mix);
            const QColor borderShown = mixColors(m_borderFrom.value_or(QColor(Qt::transparent)),
                borderWas.value_or(QColor(Qt::transparent)), mix);
            m_borderFrom = borderShown.alpha() == 0 ? std::nullopt : std::optional(borderShown);
            m_look.jump(0);
            m_look.setTarget(1, t);
        }
    }
    if (!m_rotating)
        m_rotation = now.rotation;
    if (!m_editing && now.label != was.label && m_editor)
        m_editor->setPlainText(now.label);
    if (now.label != was.label || now.description != was.description || now.fontSize != was.fontSize
        || now.width != was.width)
        invalidateText();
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
    const bool sameShape = m_w == w0 && m_h == h0 && m_rotation == r0 && !m_editor;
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

QColor NodeItem::fillColorOf(const NodeViewInputs &inputs) const
{
    const NodeFill fill = nodeFill(inputs.node, inputs.previewFillColorIndex);
    return fill.kind == NodeFill::Kind::transparent ? QColor(Qt::transparent)
        : fill.kind == NodeFill::Kind::card         ? m_host.canvasColors().card
                                                    : CanvasColors::colorOf(fill.index);
}

std::optional<QColor> NodeItem::borderColorOf(const NodeViewInputs &inputs) const
{
    const auto border = nodeBorderIndex(inputs.node, inputs.previewBorderColorIndex);
    if (!border)
        return std::nullopt;
    return CanvasColors::colorOf(*border);
}

bool NodeItem::animationsRunning(qint64 t) const
{
    if (m_scale.isRunning(t) || m_width.isRunning(t) || m_height.isRunning(t)
        || m_look.isRunning(t))
        return true;
    for (int i = 0; i < 4; ++i)
        if (m_anchorOpacity[i].isRunning(t) || m_anchorScale[i].isRunning(t)
            || m_anchorDot[i].isRunning(t) || m_rotateOpacity[i].isRunning(t))
            return true;
    return false;
}

void NodeItem::retargetAnimations()
{
    const qint64 t = animationNowMs();
    m_scale.setTarget(m_dragging ? 1.04 : (m_hovered ? 1.02 : 1.0), t);
    const bool built = anchorsBuiltNow();
    for (int side = 0; side < 4; ++side) {
        const bool visible = built && anchorVisibleNow(side);
        m_anchorOpacity[side].setTarget(visible ? 1.0 : 0.0, t);
        m_anchorScale[side].setTarget(visible ? 1.0 : 0.4, t);
        m_anchorDot[side].setTarget(m_hoveredAnchor == side ? 20.0 : 14.0, t);
    }
    for (int corner = 0; corner < 4; ++corner) {
        const bool shown = m_in.isSoleSelection && m_in.canEdit
            && (m_activeRotateCorner ? *m_activeRotateCorner == corner
                                     : m_hoveredRotateCorner == corner);
        m_rotateOpacity[corner].setTarget(shown ? 1.0 : 0.0, t);
    }
    if (!animationsRunning(t) && !m_sizeGliding)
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
        m_width.jump(m_w);
        m_height.jump(m_h);
    } else if (m_sizeGliding) {
        m_w = m_width.value(t);
        m_h = m_height.value(t);
        m_sizeGliding = m_width.isRunning(t) || m_height.isRunning(t);
        invalidateText();
        applyGeometry();
    }
    update();
    if (!animationsRunning(t) && !m_sizeGliding)
        m_frames->stop();
}

void NodeItem::finishAnimations()
{
    retargetAnimations();
    for (NodeTween *tween : {&m_scale, &m_width, &m_height, &m_look})
        tween->jump(tween->target());
    for (int i = 0; i < 4; ++i)
        for (NodeTween *tween :
            {&m_anchorOpacity[i], &m_anchorScale[i], &m_anchorDot[i], &m_rotateOpacity[i]})
            tween->jump(tween->target());
    if (m_sizeGliding && !m_resizing) {
        m_w = m_width.target();
        m_h = m_height.target();
        invalidateText();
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
    const double width = m_sizeGliding ? m_width.target() : m_w;
    const double height = m_sizeGliding ? m_height.target() : m_h;
    if (auto h = grownHeight(requiredHeight(m_in.node.label, width), height, 0.5)) {
        if (m_sizeGliding) {
            m_height.setTarget(*h, animationNowMs());
            retargetAnimations();
        } else {
            m_h = *h;
            applyGeometry();
        }
        m_host.nodeAutoGrown(nodeId(), width, *h);
    }
}

// --- Gestures -------------------------------------------------------------------------------

void NodeItem::openGesture()
{
    if (!m_gestureOpen) {
        m_gestureOpen = true;
        m_host.nodeGestureBegan(nodeId());
    }
}

void NodeItem::closeGesture()
{
    if (m_gestureOpen) {
        m_gestureOpen = false;
        m_host.nodeGestureEnded(nodeId());
    }
}

void NodeItem::cancelGesture()
{
    switch (m_gesture) {
    case Gesture::drag:
        m_dragging = false;
        update();
        m_host.nodeLiveEnded(nodeId());
        break;
    case Gesture::resize:
        m_resizing = false;
        m_host.nodeLiveEnded(nodeId());
        break;
    case Gesture::rotate:
        m_rotating = false;
        m_activeRotateCorner.reset();
        m_rotation = normalizeRotation(m_rotation);
        m_host.nodeLiveRotation(nodeId(), std::nullopt);
        m_host.nodeRotateCommitted(nodeId(), m_rotation);
        break;
    default:
        break;
    }
    m_gesture = Gesture::none;
    closeGesture();
    update();
}

bool NodeItem::anchorsBuiltNow() const
{
    return m_in.canEdit
        && anchorsBuilt(
            m_in.connectionDragActive, m_hovered, m_in.isSelected, m_in.isSoleSelection);
}

bool NodeItem::anchorVisibleNow(int side) const
{
    const bool hoveredHere = m_hoveredAnchor == side;
    const bool potentialTarget
        = m_in.connectionDragActive && m_in.connectionDragSourceId != m_in.node.id;
    bool near = false;
    if (potentialTarget && m_in.connectionDragPoint && scene() && !scene()->views().isEmpty()) {
        const auto *view = scene()->views().first();
        const QTransform t = view->viewportTransform();
        const Viewport vp {{t.dx(), t.dy()}, t.m11()};
        auto live = m_in.node;
        live.x = m_x;
        live.y = m_y;
        live.width = m_w;
        live.height = m_h;
        near = dragPointNearNode(*m_in.connectionDragPoint, live, vp);
    }
    std::optional<double> distance;
    if (m_pointer)
        distance = QLineF(*m_pointer, anchorPoints(m_w, m_h)[side]).length() * m_host.canvasZoom();
    return anchorVisible(potentialTarget, hoveredHere, near, distance);
}

std::optional<int> NodeItem::anchorAt(QPointF local) const
{
    if (!anchorsBuiltNow())
        return std::nullopt;
    for (int side = 0; side < 4; ++side)
        if (anchorHit(side, local, m_w, m_h))
            return side;
    return std::nullopt;
}

std::optional<ResizeHandle> NodeItem::resizeHandleAt(QPointF local) const
{
    if (!m_in.isSoleSelection || !m_in.canEdit)
        return std::nullopt;
    for (ResizeHandle h : kResizeHandles)
        if (resizeHandleRect(h, m_w, m_h).contains(local))
            return h;
    return std::nullopt;
}

std::optional<int> NodeItem::rotateCornerAt(QPointF local) const
{
    if (!m_in.isSoleSelection || !m_in.canEdit)
        return std::nullopt;
    const auto centres = rotateHandleCentres(m_w, m_h);
    for (int c = 0; c < 4; ++c)
        if (QRectF(centres[c] - QPointF(14, 14), QSizeF(28, 28)).contains(local))
            return c;
    return std::nullopt;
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
        if (auto a = anchorAt(*m_pointer); a && anchorVisibleNow(*a)) {
            setCursor(Qt::PointingHandCursor);
            return;
        }
        if (auto h = resizeHandleAt(*m_pointer)) {
            switch (*h) {
            case ResizeHandle::topLeft:
            case ResizeHandle::bottomRight:
                setCursor(Qt::SizeFDiagCursor);
                break;
            case ResizeHandle::topRight:
            case ResizeHandle::bottomLeft:
                setCursor(Qt::SizeBDiagCursor);
                break;
            case ResizeHandle::top:
            case ResizeHandle::bottom:
                setCursor(Qt::SizeVerCursor);
                break;
            default:
                setCursor(Qt::SizeHorCursor);
            }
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
    std::optional<int> anchor = anchorAt(event->pos());
    m_hoveredAnchor = anchor;
    if (anchor && !anchorVisibleNow(*anchor))
        m_hoveredAnchor.reset();
    m_hoveredRotateCorner = rotateCornerAt(event->pos());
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
    const QPointF local = event->pos();
    if (m_editing && m_editor
        && m_editor->boundingRect().contains(m_editor->mapFromParent(local))) {
        event->ignore();
        return;
    }
    if (event->buttons() == Qt::LeftButton) {
        if (auto side = anchorAt(local); side && anchorVisibleNow(*side)) {
            if (m_in.connectionDragActive && m_in.connectionDragSourceId != m_in.node.id)
                m_host.nodeAnchorDropped(nodeId(), *side);
            else if (!m_in.connectionDragActive)
                m_host.nodeAnchorPressed(nodeId(), *side);
            event->accept();
            return;
        }
    }
    if (event->button() != Qt::LeftButton || m_editing) {
        if (!m_editing && bodyRect().contains(local) && event->button() == Qt::LeftButton)
            m_host.nodeSelected(nodeId());
        event->ignore();
        return;
    }
    m_lastScene = event->scenePos();
    if (auto h = resizeHandleAt(local)) {
        m_gesture = Gesture::resize;
        m_resizeHandle = *h;
        openGesture();
        m_resizing = true;
        event->accept();
        return;
    }
    if (auto c = rotateCornerAt(local)) {
        m_gesture = Gesture::rotate;
        openGesture();
        m_rotating = true;
        m_activeRotateCorner = c;
        m_startRotation = m_rotation;
        m_startAngle = pointerAngle(event->scenePos(), mapToScene(bodyRect().center()));
        event->accept();
        return;
    }
    if (bodyRect().contains(local)) {
        m_host.nodeSelected(nodeId());
        // A link under the press opens when the button comes up without a drag.
        m_pressedLink = linkAt(local);
        if (!m_in.canEdit) {
            event->accept();
            return;
        }
        m_gesture = Gesture::pending;
        m_startScreen = event->screenPos();
        m_startPos = {m_x, m_y};
        event->accept();
        return;
    }
    event->ignore();
}

void NodeItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    switch (m_gesture) {
    case Gesture::pending:
        if ((QPointF(event->screenPos()) - m_startScreen).manhattanLength()
            < QApplication::startDragDistance())
            return;
        openGesture();
        m_dragging = true;
        m_pressedLink.reset();
        if (m_move)
            m_move->stop();
        m_gesture = Gesture::drag;
        update(); // drawn lifted while dragged
        [[fallthrough]];
    case Gesture::drag: {
        const QPointF p
            = m_startPos + (QPointF(event->screenPos()) - m_startScreen) / m_host.canvasZoom();
        m_x = p.x();
        m_y = p.y();
        applyPosition();
        m_host.nodeLiveBounds(nodeId(), QRectF(m_x, m_y, m_w, m_h));
        updateCursor();
        break;
    }
    case Gesture::resize: {
        const QPointF delta = event->scenePos() - m_lastScene;
        m_lastScene = event->scenePos();
        const LiveBox b = resizeStep(liveBox(), m_resizeHandle, delta, 1.0, m_rotation);
        m_x = b.x;
        m_y = b.y;
        m_w = b.width;
        m_h = b.height;
        invalidateText();
        applyGeometry();
        m_host.nodeLiveBounds(nodeId(), QRectF(m_x, m_y, m_w, m_h));
        break;
    }
    case Gesture::rotate: {
        m_rotation = rotationStep(m_startRotation, m_startAngle, event->scenePos(),
            mapToScene(bodyRect().center()), event->modifiers() & Qt::ShiftModifier);
        applyGeometry();
        m_host.nodeLiveRotation(nodeId(), m_rotation);
        break;
    }
    case Gesture::none:
        break;
    }
}

void NodeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const Gesture g = m_gesture;
    m_gesture = Gesture::none;
    if (const auto link = std::exchange(m_pressedLink, std::nullopt); link
        && (g == Gesture::pending || g == Gesture::none) && event->button() == Qt::LeftButton
        && linkAt(event->pos()) == link)
        clickLink(*link);
    switch (g) {
    case Gesture::drag: {
        const double x = m_x, y = m_y;
        m_dragging = false;
        update();
        if (event->modifiers() & Qt::ShiftModifier) {
            m_x = m_in.node.x;
            m_y = m_in.node.y;
            applyGeometry();
            m_host.nodeDuplicateAt(nodeId(), x, y);
        } else {
            m_host.nodeMoveCommitted(nodeId(), x, y);
        }
        m_host.nodeLiveEnded(nodeId());
        closeGesture();
        break;
    }
    case Gesture::resize:
        m_resizing = false;
        if (!m_in.node.imagePath)
            if (auto h = grownHeight(requiredHeight(m_in.node.label), m_h))
                m_h = *h;
        applyGeometry();
        m_host.nodeResizeCommitted(nodeId(), m_w, m_h);
        m_host.nodeMoveCommitted(nodeId(), m_x, m_y);
        m_host.nodeLiveEnded(nodeId());
        closeGesture();
        break;
    case Gesture::rotate:
        m_rotating = false;
        m_activeRotateCorner.reset();
        m_rotation = normalizeRotation(m_rotation);
        applyGeometry();
        m_host.nodeLiveRotation(nodeId(), std::nullopt);
        m_host.nodeRotateCommitted(nodeId(), m_rotation);
        closeGesture();
        break;
    default:
        break;
    }
    updateCursor();
}

void NodeItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_editing || !bodyRect().contains(event->pos())) {
        event->ignore();
        return;
    }
    if (withinLinkClickGuard(m_lastLinkClickMs, animationNowMs())) {
        event->accept();
        return;
    }
    event->accept();
    startLabelEdit();
}

// --- Label editing --------------------------------------------------------------------------

void NodeItem::startLabelEdit()
{
    if (m_editing || m_in.node.imagePath || !m_in.canEdit)
        return;
    if (m_gesture != Gesture::none)
        cancelGesture();
    m_editing = true;
    tellGroup(GroupChange::picture);
    if (!m_editor) {
        m_editor = new LabelEditor(this);
        m_editor->setTextInteractionFlags(Qt::TextEditorInteraction);
        m_editor->setFont(labelFont(m_in.node.fontSize, true));
        QTextOption opt = m_editor->document()->defaultTextOption();
        opt.setAlignment(Qt::AlignHCenter);
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_editor->document()->setDefaultTextOption(opt);
        m_editor->document()->setDocumentMargin(0);
        connect(m_editor->document(), &QTextDocument::contentsChanged, this,
            &NodeItem::onEditorChanged);
    }
    m_editor->setDefaultTextColor(m_host.canvasColors().text);
    {
        const QSignalBlocker block(m_editor->document());
        m_editor->setPlainText(m_in.node.label);
    }
    m_editor->show();
    QTextCursor all(m_editor->document());
    all.select(QTextCursor::Document);
    m_editor->setTextCursor(all);
    applyGeometry();
    m_host.nodeEditRequestTaken(nodeId());
    m_host.nodeEditingChanged(nodeId(), true);
    updateCursor();
    QTimer::singleShot(0, this, [this] {
        if (m_editing && m_editor)
            m_editor->setFocus(Qt::OtherFocusReason);
    });
}

void NodeItem::onEditorChanged()
{
    if (!m_editing || !m_editor)
        return;
    const QString text = m_editor->toPlainText();
    if (auto h = heightWhileTyping(requiredHeight(text), m_h)) {
        m_h = *h;
        applyGeometry();
        m_host.nodeResizeCommitted(nodeId(), m_w, m_h);
    } else {
        applyGeometry();
    }
    labelTimer()->stop();
    if (liveLabelCommit(text, m_in.node.label))
        labelTimer()->start();
}

void NodeItem::prepareDisposal()
{
    m_disposing = true;
    if (m_labelTimer)
        m_labelTimer->stop();
}

void NodeItem::commitLabelEdit()
{
    if (m_labelTimer)
        m_labelTimer->stop();
    if (!m_editing || m_disposing)
        return;
    m_editing = false;
    tellGroup(GroupChange::picture);
    const QString text = m_editor ? m_editor->toPlainText() : QString();
    if (m_editor) {
        m_editor->clearFocus();
        m_editor->hide();
    }
    update();
    updateCursor();
    const QString id = nodeId();
    m_host.nodeEditingChanged(id, false);
    if (isSlashCommand(text)) {
        QPointer<NodeItem> self(this);
        const bool wasCommand = m_host.nodeSlashCommand(id, text.trimmed());
        if (!self)
            return;
        if (wasCommand) {
            if (m_editor)
                m_editor->setPlainText(QString());
            return;
        }
    }
    if (auto s = finalLabelCommit(text, m_in.node.label))
        m_host.nodeLabelCommitted(id, *s);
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
    if (lod < kFarNodeZoom && !outlineInPicture(m_in)) {
        paintFarBox(p);
        return;
    }
    p->setRenderHint(QPainter::Antialiasing);

    if (outlineInPicture(m_in))
        paintSelectionOutline(p, 1.0);
    paintBody(p, lod);
    if (m_in.isSoleSelection && m_in.canEdit)
        paintHandles(p);
    paintAnchors(p); // each anchor fades by itself
}

QColor NodeItem::farColor() const
{
    // Far out a node is a few pixels: its box in its colours, nothing finer.
    const NodeFill fill = nodeFill(m_in.node, m_in.previewFillColorIndex);
    const auto border = nodeBorderIndex(m_in.node, m_in.previewBorderColorIndex);
    return border                              ? CanvasColors::colorOf(*border)
        : fill.kind == NodeFill::Kind::palette ? CanvasColors::colorOf(fill.index)
                                               : m_host.canvasColors().card;
}

void NodeItem::paintFarBox(QPainter *p)
{
    const QTransform toDevice = p->worldTransform();
    if (!alignedWithDevice(toDevice)) {
        p->fillRect(bodyRect(), farColor()); // turned: antialiased, in its own coordinates
        return;
    }
    p->save();
    enterDevicePixels(p);
    fillFarBox(*p, toDevice, m_w, m_h, farColor());
    p->restore();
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
    box.color = farColor();
    box.pixel = premultipliedPixel(box.color);
    box.selected = m_in.isSelected;
    box.framed = m_framed;
    return box;
}

void NodeItem::paintSelectionOutline(QPainter *p, double lod)
{
    if (lod < kFarNodeZoom && alignedWithDevice(p->worldTransform())) {
        const QTransform toDevice = p->worldTransform();
        p->save();
        enterDevicePixels(p);
        fillFarRing(*p, toDevice, m_w, m_h, m_host.canvasColors().accent);
        p->restore();
        return;
    }
    p->setRenderHint(QPainter::Antialiasing);
    if (lod < kFarNodeZoom) {
        // Far out, where nodes are plain boxes, a turned node's outline is four thin bars (the
        // same ring as the stroke below, at a fraction of its cost).
        paintTurnedFarRing(*p, m_w, m_h, m_host.canvasColors().accent);
        return;
    }
    QPen pen(m_host.canvasColors().accent, 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRectF(24, 24, m_w + 24, m_h + 24));
}

void NodeItem::paintBody(QPainter *p, double lod)
{
    const CanvasColors &c = m_host.canvasColors();
    const auto &n = m_in.node;
    const QRectF body = bodyRect();
    const double radius = nodeCornerRadius(n);
    const bool diamond = n.shape == QLatin1String("diamond");
    const double bgRadius = diamond ? 0.0 : radius;

    p->save();
    const qint64 now = animationNowMs();
    const double scale = m_scale.value(now);
    if (scale != 1.0) {
        p->translate(body.center());
        p->scale(scale, scale);
        p->translate(-body.center());
    }

    if (nodeCastsShadow(c.dark, m_in.isSelected, m_hovered, m_dragging) && lod > 0.2) {
        p->setPen(Qt::NoPen);
        // Two soft shadows, each as a few widening layers.
        const struct
        {
            QColor color;
            double dy, blur;
        } shadows[] = {{QColor(0, 0, 0, 0x33), 1, 2}, {QColor(0, 0, 0, 0x1A), 4, 12}};
        for (const auto &s : shadows) {
            constexpr int kLayers = 4;
            for (int i = 0; i < kLayers; ++i) {
                const double grow = s.blur / 2 * (i + 1) / kLayers;
                QColor col = s.color;
                col.setAlphaF(s.color.alphaF() / kLayers);
                p->setBrush(col);
                p->drawRoundedRect(body.translated(0, s.dy).adjusted(-grow, -grow, grow, grow),
                    bgRadius + grow, bgRadius + grow);
            }
        }
    }

    const double look = m_look.value(now);
    const QColor fillColor = mixColors(m_fillFrom, fillColorOf(m_in), look);
    p->setPen(Qt::NoPen);
    p->setBrush(fillColor);
    p->drawRoundedRect(body, bgRadius, bgRadius);

    // (Made only where the body clips what it holds.)
    const auto clip = [&] {
        QPainterPath path;
        path.addRoundedRect(body, radius, radius);
        return path;
    };

    if (n.imagePath) {
        p->save();
        p->setClipPath(clip(), Qt::IntersectClip);
        NodeImagePainter image {m_host.nodeImage(*n.imagePath), *n.imagePath, c, lod};
        if (image.look.state == NodeImageLook::State::picture)
            m_lastPicture = image.look.picture;
        else if (image.look.state == NodeImageLook::State::loading && !m_lastPicture.isNull())
            image.look = {NodeImageLook::State::picture, m_lastPicture};
        image.paint(*p, body);
        const QString label = n.label.trimmed();
        if (!label.isEmpty() && label != QLatin1String("Bild") && lod * n.fontSize > 3) {
            const QFont f = labelFont(n.fontSize, true);
            const double lh = QFontMetricsF(f).lineSpacing();
            const double stripH = std::min(body.height(), 12 + 2 * lh);
            const QRectF strip(body.left(), body.bottom() - stripH, body.width(), stripH);
            QLinearGradient g(strip.topLeft(), strip.bottomLeft());
            g.setColorAt(0, QColor(0, 0, 0, 0));
            g.setColorAt(1, QColor(0, 0, 0, qRound(255 * 0.8)));
            p->fillRect(strip, g);
            p->setPen(Qt::white);
            p->setFont(f);
            const QRectF textRect = strip.adjusted(8, 6, -8, -6);
            QString shown
                = QFontMetricsF(f).elidedText(label, Qt::ElideRight, textRect.width() * 2 - 8);
            p->drawText(textRect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, shown);
        }
        p->restore();
    } else if (const LabelLook text
               = m_editing ? LabelLook::none : labelLook(lod, pixelRatioOf(*p), n.fontSize);
               text == LabelLook::bars) {
        // Bars within the body's corners need no clip; the round ends of a large radius may.
        const bool clipped = radius > kUnclippedBarRadius;
        if (clipped) {
            p->save();
            p->setClipPath(clip(), Qt::IntersectClip);
        }
        paintTextBars(p);
        if (clipped)
            p->restore();
    } else if (text == LabelLook::text) {
        const ShownText shown = shownText();
        p->save();
        p->setClipPath(clip(), Qt::IntersectClip);
        p->translate(shown.labelAt);
        shown.label->drawContents(p);
        if (shown.description) {
            p->translate(shown.descriptionAt - shown.labelAt);
            shown.description->drawContents(p);
        }
        p->restore();
    }

    const std::optional<QColor> borderTo = borderColorOf(m_in);
    if (n.strokeWidth > 0 && (borderTo || (m_borderFrom && look < 1))) {
        // A border that comes or goes fades from or to its own colour made transparent.
        const QColor to = borderTo.value_or(
            QColor(m_borderFrom->red(), m_borderFrom->green(), m_borderFrom->blue(), 0));
        const QColor from = m_borderFrom.value_or(QColor(to.red(), to.green(), to.blue(), 0));
        QPen pen(mixColors(from, to, look), n.strokeWidth);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        const double inset = n.strokeWidth / 2;
        p->drawRoundedRect(body.adjusted(inset, inset, -inset, -inset),
            std::max(0.0, bgRadius - inset), std::max(0.0, bgRadius - inset));
    }
    if (!diamond && lod > 0.3)
        ui::ThemedBorder {c.highlight, radius}.paint(*p, body);
    p->restore();
}

void NodeItem::paintTextBars(QPainter *p) const
{
    // The bars stay while the body keeps its size: the texts' layout is not looked at again.
    const QRectF body = bodyRect();
    if (!m_textBars || m_textBars->body != body) {
        const ShownText shown = shownText();
        m_textBars.emplace();
        m_textBars->body = body;
        const auto add = [this](const QTextDocument *doc, QPointF at, bool description) {
            if (!doc)
                return;
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
                const QTextLayout *layout = b.layout();
                const QPointF origin = at + layout->position();
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const QRectF bar
                        = labelBar(line.naturalTextRect().translated(origin), line.ascent());
                    if (!bar.isEmpty())
                        m_textBars->bars.push_back({bar, description});
                }
            }
        };
        add(shown.label, shown.labelAt, false);
        add(shown.description, shown.descriptionAt, true);
    }
    const CanvasColors &c = m_host.canvasColors();
    const QColor label = CanvasColors::withOpacity(c.text, kLabelBarOpacity);
    const QColor description = CanvasColors::withOpacity(c.textMuted, kLabelBarOpacity);
    for (const TextBar &bar : m_textBars->bars)
        p->fillRect(bar.rect, bar.description ? description : label);
}

void NodeItem::paintHandles(QPainter *p)
{
    const CanvasColors &c = m_host.canvasColors();
    // Rotate handles first: the resize handles lie above them.
    const auto centres = rotateHandleCentres(m_w, m_h);
    const qint64 now = animationNowMs();
    for (int corner = 0; corner < 4; ++corner) {
        const double opacity = m_rotateOpacity[corner].value(now);
        if (opacity <= 0.001)
            continue;
        p->save();
        p->setOpacity(p->opacity() * opacity);
        p->translate(centres[corner]);
        p->rotate(rotateIconTurn(corner) * 180 / kPi);
        p->setPen(c.accent);
        p->setFont(ui::iconFont(18));
        p->drawText(QRectF(-14, -14, 28, 28), Qt::AlignCenter, glyph(0xF47B));
        p->restore();
    }
    p->setPen(QPen(c.accent, 2));
    p->setBrush(c.raised);
    for (ResizeHandle h : kResizeHandles)
        p->drawRoundedRect(resizeHandleRect(h, m_w, m_h), 2, 2);
}

void NodeItem::paintAnchors(QPainter *p)
{
    const CanvasColors &c = m_host.canvasColors();
    const auto pts = anchorPoints(m_w, m_h);
    static constexpr char32_t kSideIcons[4] = {0xF15B, 0xF155, 0xF13C, 0xF14F};
    const qint64 now = animationNowMs();
    for (int side = 0; side < 4; ++side) {
        const double opacity = m_anchorOpacity[side].value(now);
        if (opacity <= 0.001)
            continue;
        p->save();
        p->setOpacity(p->opacity() * opacity);
        const double scale = m_anchorScale[side].value(now);
        p->translate(pts[side]);
        p->scale(scale, scale);
        p->translate(-pts[side]);
        const bool hoveredHere = m_hoveredAnchor == side;
        const bool potentialTarget
            = m_in.connectionDragActive && m_in.connectionDragSourceId != m_in.node.id;
        const bool dropTarget = potentialTarget && hoveredHere;
        const bool big = hoveredHere || dropTarget;
        const double d = m_anchorDot[side].value(now);
        p->setPen(QPen(dropTarget ? kDropGreen : c.textSecondary, 2));
        p->setBrush(dropTarget ? kDropGreen : (hoveredHere ? c.textSecondary : c.raised));
        p->drawEllipse(pts[side], d / 2, d / 2);
        const char32_t icon = dropTarget ? 0xF1EE : (potentialTarget ? 0xF45E : kSideIcons[side]);
        p->setPen(big ? c.card : c.textSecondary);
        p->setFont(ui::iconFont(big ? 12 : 9));
        p->drawText(
            QRectF(pts[side] - QPointF(10, 10), QSizeF(20, 20)), Qt::AlignCenter, glyph(icon));
        p->restore();
    }
}

} // namespace tav::brainstorm
