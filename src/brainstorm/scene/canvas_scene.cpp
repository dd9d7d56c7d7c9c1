#include "brainstorm/scene/canvas_scene.h"

#include <QSet>

#include <algorithm>

namespace tav::brainstorm {

namespace {

// Places in the list per group of node items: few enough that a frame passes over few views
// off screen in the groups it draws, many enough that the scene has few groups to look through.
constexpr qsizetype kGroupSize = 32;

// Cells of the scene's index: 2^8.
constexpr int kIndexDepth = 8;

} // namespace

CanvasScene::CanvasScene(NodeItemHost &host, QObject *parent)
    : QGraphicsScene(parent)
    , m_host(host)
{
    setItemIndexMethod(BspTreeIndex);
    // Fewer, larger cells than Qt would choose for thousands of items (about one item a cell):
    // a frame at fit to view passes over every cell and every item entered in it, while a
    // look-up of the point under the pointer still looks into one cell of a few dozen items.
    setBspTreeDepth(kIndexDepth);
}

CanvasScene::~CanvasScene()
{
    // The items go while this scene is whole (their groups report to it as views leave), and
    // ask for no frame on the way.
    m_farFrameAsked = true;
    clear();
}

void CanvasScene::syncNodes(const QList<NodeViewInputs> &inputs)
{
    // A scene without views (a brainstorm just opened) has none to lose, and its table of views
    // is made at its size at once instead of growing step by step.
    const bool fresh = m_items.isEmpty();
    QSet<QString> seen;
    if (fresh)
        m_items.reserve(inputs.size());
    else
        seen.reserve(inputs.size());
    qreal z = 0;
    for (const auto &in : inputs) {
        if (!fresh)
            seen.insert(in.node.id);
        NodeItem *item = m_items.value(in.node.id);
        NodeGroup *group = groupAt(qsizetype(z));
        if (!item) {
            item = new NodeItem(m_host, in);
            item->setCaching(m_caching);
            m_items.insert(in.node.id, item);
            item->setParentItem(group);
        } else {
            if (item->parentItem() != group)
                item->setParentItem(group);
            if (!(item->inputs() == in))
                item->setInputs(in);
        }
        if (item->zValue() != z)
            item->setZValue(z);
        ++z;
    }
    for (auto it = m_items.begin(); !fresh && it != m_items.end();) {
        if (!seen.contains(it.key())) {
            NodeItem *gone = it.value();
            it = m_items.erase(it);
            gone->prepareDisposal();
            removeItem(gone);
            delete gone;
        } else {
            ++it;
        }
    }
}

NodeGroup *CanvasScene::groupAt(qsizetype place)
{
    const qsizetype at = place / kGroupSize;
    while (m_groups.size() <= at) {
        auto *group = new NodeGroup(*this);
        group->setFar(m_far);
        group->setZValue(qreal(m_groups.size()));
        addItem(group);
        m_groups.append(group);
    }
    return m_groups.at(at);
}

void CanvasScene::setZoom(double zoom)
{
    const bool far = zoom < kFarNodeZoom;
    if (far != m_far) {
        m_far = far;
        for (NodeGroup *group : std::as_const(m_groups))
            group->setFar(far);
        farBoxesChanged();
    }
    const bool caching = zoom >= 0.5;
    if (caching == m_caching)
        return;
    m_caching = caching;
    for (NodeItem *item : std::as_const(m_items))
        item->setCaching(caching);
}

void CanvasScene::prepareDisposal()
{
    for (NodeItem *item : std::as_const(m_items))
        item->prepareDisposal();
}

void CanvasScene::paintFar(FarBoxPainter &painter)
{
    m_farFrameAsked = false;
    if (!m_far)
        return;
    for (NodeGroup *group : std::as_const(m_groups))
        painter.draw(group->farBoxes());
}

void CanvasScene::prepareFar()
{
    for (NodeGroup *group : std::as_const(m_groups))
        group->prepareBoxes();
}

bool CanvasScene::farPrepared() const
{
    return std::all_of(m_groups.begin(), m_groups.end(),
        [](const NodeGroup *group) { return group->boxesPrepared(); });
}

void CanvasScene::refreshFar()
{
    if (!m_far)
        return;
    for (NodeGroup *group : std::as_const(m_groups))
        group->invalidateBoxes();
    farBoxesChanged();
}

void CanvasScene::farBoxesChanged()
{
    if (m_farFrameAsked)
        return;
    m_farFrameAsked = true;
    emit farLayerChanged();
}

NodeItem *CanvasScene::nodeBodyAt(QPointF scenePoint) const
{
    for (QGraphicsItem *item : items(scenePoint)) {
        auto *node = dynamic_cast<NodeItem *>(item);
        if (node && node->bodyRect().contains(node->mapFromScene(scenePoint)))
            return node;
    }
    return nullptr;
}

// --- The group of views -------------------------------------------------------------------

NodeGroup::NodeGroup(CanvasScene &scene)
    : m_scene(scene)
{
    setFlag(ItemHasNoContents);
    // Only the views take the pointer, also where the canvas draws them.
    setAcceptedMouseButtons(Qt::NoButton);
}

void NodeGroup::setFar(bool far)
{
    if (m_far == far)
        return;
    m_far = far;
    m_stale = true;
    for (QGraphicsItem *child : childItems())
        takeView(static_cast<NodeItem *>(child));
    if (!far)
        m_boxes.clear(); // (the room stays for the next time far out)
}

void NodeGroup::prepareBoxes()
{
    const auto views = size_t(childItems().size());
    if (m_boxes.capacity() >= views)
        return;
    const size_t boxes = m_boxes.size();
    m_boxes.resize(views);
    m_boxes.resize(boxes);
}

bool NodeGroup::boxesPrepared() const
{
    return m_boxes.capacity() >= size_t(childItems().size());
}

void NodeGroup::takeView(NodeItem *view)
{
    view->setDrawnByLayer(m_far && !view->needsOwnPicture());
}

void NodeGroup::viewChanged()
{
    if (!m_far || m_stale)
        return;
    m_stale = true;
    m_scene.farBoxesChanged();
}

void NodeGroup::invalidateBoxes()
{
    m_stale = true;
}

void NodeGroup::viewSelectionChanged(NodeItem *view)
{
    if (!m_far)
        return;
    // The view's box is changed where it lies (a band over thousands of views works none of
    // them out again); the views of a group take consecutive places in the list.
    const auto at = size_t(view->place()) % size_t(kGroupSize);
    if (m_stale || at >= m_boxes.size() || m_boxes[at].view != view || !m_boxes[at].shown) {
        viewChanged();
        return;
    }
    m_boxes[at].selected = view->inputs().isSelected;
    m_scene.farBoxesChanged();
}

void NodeGroup::viewPictureChanged(NodeItem *view)
{
    takeView(view);
    viewChanged();
}

std::span<FarBox> NodeGroup::farBoxes()
{
    if (m_stale) {
        m_stale = false;
        const QList<QGraphicsItem *> views = childItems(); // in stacking order
        m_boxes.resize(size_t(views.size()));
        for (qsizetype i = 0; i < views.size(); ++i)
            m_boxes[size_t(i)] = static_cast<NodeItem *>(views.at(i))->farBox();
    }
    return m_boxes;
}

QVariant NodeGroup::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemChildAddedChange) {
        // A view joining (a new node, or a node that moved in the list) is drawn as its
        // siblings are, unless it needs its own picture.
        takeView(static_cast<NodeItem *>(value.value<QGraphicsItem *>()));
        viewChanged();
    } else if (change == ItemChildRemovedChange) {
        viewChanged(); // (the view may be on its way out: it is not touched)
    }
    return QGraphicsItem::itemChange(change, value);
}

} // namespace tav::brainstorm
