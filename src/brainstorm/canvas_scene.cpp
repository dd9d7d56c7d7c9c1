/*
 * Matches node items to a list of inputs by id and spreads them over groups of 32 by their place
 * in the list. The place is also the stacking value, so a node that moves in the list may change
 * group and z but keeps its item. setZoom changes how groups and items draw, and those made later
 * start in the current mode.
 */
#include "brainstorm/canvas_scene.h"

#include <QPainter>
#include <QSet>

namespace tav::brainstorm {

namespace {

// Places in the list per group of node items: few enough that a frame passes over few views
// off screen in the groups it draws, many enough that the scene has few groups to look through.
constexpr qsizetype kGroupSize = 32;

} // namespace

CanvasScene::CanvasScene(NodeItemHost &host, QObject *parent)
    : QGraphicsScene(parent)
    , m_host(host)
{
    setItemIndexMethod(BspTreeIndex);
}

void CanvasScene::syncNodes(const QList<NodeViewInputs> &inputs)
{
    QSet<QString> seen;
    seen.reserve(inputs.size());
    qreal z = 0;
    for (const auto &in : inputs) {
        // An id listed twice has one item, which ends up with the later inputs and place.
        seen.insert(in.node.id);
        NodeItem *item = m_items.value(in.node.id);
        NodeGroup *group = groupAt(qsizetype(z));
        if (!item) {
            item = new NodeItem(m_host, in);
            item->setCaching(m_caching);
            m_items.insert(in.node.id, item);
            // The group is already in the scene, so its child joins without addItem.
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
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (!seen.contains(it.key())) {
            NodeItem *gone = it.value();
            it = m_items.erase(it);
            // The map has let go of the item before the delete, so no lookup finds a dead one.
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
    // Place 70 gives 70 / 32 = 2, so groups 0 to 2 exist afterwards; emptied groups stay.
    const qsizetype at = place / kGroupSize;
    while (m_groups.size() <= at) {
        auto *group = new NodeGroup;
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

NodeItem *CanvasScene::nodeBodyAt(QPointF scenePoint) const
{
    // items() lists the topmost first, so the first body hit is the one in front.
    for (QGraphicsItem *item : items(scenePoint)) {
        auto *node = dynamic_cast<NodeItem *>(item);
        if (node && node->bodyRect().contains(node->mapFromScene(scenePoint)))
            return node;
    }
    return nullptr;
}

} // namespace tav::brainstorm
