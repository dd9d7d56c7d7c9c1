#pragma once

// The nodes the canvas shows: those of the selected brainstorm as the node list holds them, with
// co-workers' drafts and the nodes of a running multi-selection edit in their place, the
// connections among them resolved, and what is looked up in them (each node's place by id, the
// pen strokes, the reach of each connection), each made when first asked for after the shown
// nodes changed. A rubber band over 10,000 nodes looks nodes up here instead of searching.

#include "brainstorm/logic/editing/node_drafts.h"
#include "brainstorm/logic/geometry/connection_geometry.h"
#include "model/records/brainstorm_node.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

// The brainstorm the canvas shows: the selected one, when it exists in the current space.
std::optional<QString> shownBrainstormId(model::Stores &stores);

class ShownNodes
{
public:
    // Takes the brainstorm's nodes from the node list again, drafts and edited nodes applied,
    // when the list, the brainstorm or the drafts changed since they were last taken.
    void take(const QList<BrainstormNode> &all, const std::optional<QString> &brainstormId);

    const QList<BrainstormNode> &nodes() const { return m_nodes; }
    const ConnectionIndex &connections() const { return m_connections; }
    // Counts the changes of the shown nodes.
    quint64 generation() const { return m_generation; }
    // Every node view's inputs change (the edit right changed): a change of its own.
    void markChanged() { ++m_generation; }

    // Where each shown node stands in nodes() (the first of equal ids).
    const QHash<QString, qsizetype> &index() const;
    // The shown node with the id (null: not shown).
    const BrainstormNode *node(const QString &id) const;
    // The shown pen strokes in list order.
    const QList<BrainstormNode> &penNodes() const;
    // The reach of the shown connections (connectionReach).
    const QList<QRectF> &reach() const;

    // Co-workers' drafts, applied when the nodes are next taken.
    void setDrafts(const QHash<QString, NodeDraft> &drafts);
    const QHash<QString, NodeDraft> &drafts() const { return m_drafts; }
    // Co-workers' drafts applied at once to the nodes taken from this node list and brainstorm:
    // only the drafted nodes' entries change, and the connections' reach is worked out again for
    // theirs alone (20 co-workers dragging nodes hand new places many times a second). The ids of
    // the shown nodes that changed or started or stopped following a draft; none when the nodes
    // must be taken again instead (they were not taken from this list, an id is shown twice, or a
    // pen stroke is drafted).
    std::optional<QStringList> moveDrafts(const QHash<QString, NodeDraft> &drafts,
        const QList<BrainstormNode> &all, const std::optional<QString> &brainstormId);

    // A multi-selection edit shows its nodes in place of the shown ones with the same ids; a
    // take in between keeps them. Only the replaced nodes' entries change, and the connections'
    // reach is worked out again for theirs alone (a drag of 100 among 10,000 nodes, every frame).
    void replace(const QList<BrainstormNode> &nodes);
    const QHash<QString, BrainstormNode> &replaced() const { return m_replaced; }
    // The edit ended: the next take shows the node list again.
    void clearReplaced();
    // Whether the node is shown as a draft or an edit has it, not as stored.
    bool followsDraft(const QString &id) const
    {
        return m_drafts.contains(id) || m_replaced.contains(id);
    }

private:
    QList<BrainstormNode> withReplaced(QList<BrainstormNode> nodes) const;

    QList<BrainstormNode> m_nodes;
    ConnectionIndex m_connections;
    quint64 m_generation = 0;
    QHash<QString, NodeDraft> m_drafts;
    QHash<QString, BrainstormNode> m_replaced;
    // The node list and brainstorm the nodes were taken from (false: take them again).
    QList<BrainstormNode> m_takenFrom;
    std::optional<QString> m_takenFromId;
    QList<qsizetype> m_sourceAt; // each shown node's place in the node list taken from
    bool m_taken = false;
    mutable QHash<QString, qsizetype> m_index; // made when first needed
    mutable QList<BrainstormNode> m_penNodes; // made when first needed
    mutable std::optional<quint64> m_penNodesGeneration;
    mutable QList<QRectF> m_reach; // made when first needed
    mutable std::optional<quint64> m_reachGeneration;
};

} // namespace tav::brainstorm
