#pragma once

#include "brainstorm/node_item.h"

#include <QGraphicsScene>
#include <QHash>
#include <QList>

namespace tav::brainstorm {

class NodeItemHost;

// The scene of the canvas: one node item per shown node, keyed by node id so that a view keeps
// its live state across rebuilds while its node stays in the list. Scene units are canvas units.
class CanvasScene : public QGraphicsScene
{
    Q_OBJECT
public:
    CanvasScene(NodeItemHost &host, QObject *parent = nullptr);

    // Makes the items match the inputs: new nodes get an item, gone nodes lose theirs, the rest
    // take their new inputs; the list order is the stacking order.
    void syncNodes(const QList<NodeViewInputs> &inputs);
    // Near in, panning copies each node's cached picture instead of drawing it again (the cache
    // is redrawn when the node or the zoom changes); far out, where a zoom step would redraw the
    // cache of thousands of nodes, nodes are drawn directly.
    void setZoom(double zoom);
    // Every item is about to go with the scene.
    void prepareDisposal();
    NodeItem *nodeItem(const QString &id) const { return m_items.value(id); }
    qsizetype nodeItemCount() const { return m_items.size(); }
    // The node item under a scene point whose node body (not its margin) holds the point.
    NodeItem *nodeBodyAt(QPointF scenePoint) const;

private:
    // The group that holds the node item at a place in the list (made when first needed).
    NodeGroup *groupAt(qsizetype place);

    NodeItemHost &m_host;
    QHash<QString, NodeItem *> m_items;
    // The node items in groups of consecutive places in the list, each group stacked above the
    // one before: the scene looks for changed items group by group and passes over those with
    // none changed, so a change to a few of 10,000 nodes is not a walk over all of them.
    QList<NodeGroup *> m_groups;
    bool m_caching = true;
    // Below the far zoom the groups draw their views (see NodeGroup).
    bool m_far = false;
};

} // namespace tav::brainstorm
