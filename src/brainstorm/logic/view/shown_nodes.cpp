#include "brainstorm/logic/view/shown_nodes.h"

#include "brainstorm/logic/pen/stroke_geometry.h"
#include "model/repositories/stores.h"

namespace tav::brainstorm {

std::optional<QString> shownBrainstormId(model::Stores &stores)
{
    const auto &id = stores.selectedBrainstormId().value();
    if (!id)
        return std::nullopt;
    for (const auto &b : stores.brainstorms().value())
        if (b.id == *id)
            return id;
    return std::nullopt;
}

void ShownNodes::take(const QList<BrainstormNode> &all, const std::optional<QString> &brainstormId)
{
    // A rebuild for a new selection or gesture state keeps the nodes as they are.
    if (m_taken && all.isSharedWith(m_takenFrom) && m_takenFromId == brainstormId)
        return;
    QList<BrainstormNode> nodes;
    m_sourceAt.clear();
    if (brainstormId) {
        nodes.reserve(all.size());
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all.at(i).mindmapId == *brainstormId) {
                nodes.append(all.at(i));
                m_sourceAt.append(i);
            }
    }
    nodes = applyDrafts(nodes, m_drafts);
    nodes = withReplaced(std::move(nodes));
    if (!(nodes == m_nodes) || m_nodes.isEmpty() != nodes.isEmpty())
        m_connections = indexConnections(nodes);
    m_nodes = nodes;
    ++m_generation;
    m_index.clear(); // made again when asked for
    m_takenFrom = all;
    m_takenFromId = brainstormId;
    m_taken = true;
}

const QHash<QString, qsizetype> &ShownNodes::index() const
{
    if (m_index.isEmpty() && !m_nodes.isEmpty()) {
        m_index.reserve(m_nodes.size());
        for (qsizetype i = 0; i < m_nodes.size(); ++i)
            if (!m_index.contains(m_nodes.at(i).id)) // the first of equal ids, as a search
                m_index.insert(m_nodes.at(i).id, i);
    }
    return m_index;
}

const BrainstormNode *ShownNodes::node(const QString &id) const
{
    const auto &in = index();
    const auto at = in.constFind(id);
    return at == in.constEnd() ? nullptr : &m_nodes.at(*at);
}

const QList<BrainstormNode> &ShownNodes::penNodes() const
{
    if (m_penNodesGeneration != m_generation) {
        m_penNodes.clear();
        for (const auto &n : m_nodes)
            if (isPenNode(n))
                m_penNodes.append(n);
        m_penNodesGeneration = m_generation;
    }
    return m_penNodes;
}

const QList<QRectF> &ShownNodes::reach() const
{
    // (The connection index changes only with the shown nodes.)
    if (m_reachGeneration != m_generation) {
        m_reach = connectionReach(m_nodes, m_connections);
        m_reachGeneration = m_generation;
    }
    return m_reach;
}

void ShownNodes::setDrafts(const QHash<QString, NodeDraft> &drafts)
{
    m_drafts = drafts;
    m_taken = false;
}

std::optional<QStringList> ShownNodes::moveDrafts(const QHash<QString, NodeDraft> &drafts,
    const QList<BrainstormNode> &all, const std::optional<QString> &brainstormId)
{
    if (!m_taken || !all.isSharedWith(m_takenFrom) || m_takenFromId != brainstormId)
        return std::nullopt;
    const QHash<QString, qsizetype> &at = index();
    if (at.size() != m_nodes.size())
        return std::nullopt; // an id shown twice: each of them takes the draft
    // The drafts that came, changed or went, with the nodes they now give.
    QList<std::pair<qsizetype, BrainstormNode>> next;
    QStringList changed; // also a node that starts or stops following a draft in the same place
    const auto look = [&](const QString &id) {
        const auto place = at.constFind(id);
        // (An edit of the user's shows its own nodes in place of the drafted ones.)
        if (place == at.constEnd() || m_replaced.contains(id))
            return true;
        BrainstormNode node = m_takenFrom.at(m_sourceAt.at(*place));
        const auto draft = drafts.constFind(id);
        if (draft != drafts.constEnd())
            applyDraft(node, *draft);
        if (isPenNode(node) || isPenNode(m_nodes.at(*place)))
            return false; // the strokes are kept apart
        if (!(node == m_nodes.at(*place)))
            next.append({*place, std::move(node)});
        else if ((draft != drafts.constEnd()) != m_drafts.contains(id))
            changed.append(id);
        return true;
    };
    for (auto it = drafts.constBegin(); it != drafts.constEnd(); ++it) {
        const auto was = m_drafts.constFind(it.key());
        if ((was == m_drafts.constEnd() || !(*was == *it)) && !look(it.key()))
            return std::nullopt;
    }
    for (auto it = m_drafts.constBegin(); it != m_drafts.constEnd(); ++it)
        if (!drafts.contains(it.key()) && !look(it.key()))
            return std::nullopt;
    m_drafts = drafts;
    if (next.isEmpty())
        return changed;
    const bool reachKept = m_reachGeneration == m_generation;
    const bool strokesKept = m_penNodesGeneration == m_generation;
    QList<bool> moved;
    if (reachKept)
        moved.resize(m_nodes.size(), false);
    for (auto &[place, node] : next) {
        changed.append(node.id);
        m_nodes[place] = std::move(node);
        if (reachKept)
            moved[place] = true;
    }
    ++m_generation;
    if (strokesKept)
        m_penNodesGeneration = m_generation;
    if (reachKept) {
        updateConnectionReach(m_reach, m_nodes, m_connections, moved);
        m_reachGeneration = m_generation;
    }
    return changed;
}

QList<BrainstormNode> ShownNodes::withReplaced(QList<BrainstormNode> nodes) const
{
    if (m_replaced.isEmpty())
        return nodes;
    for (auto &n : nodes)
        if (const auto it = m_replaced.constFind(n.id); it != m_replaced.constEnd())
            n = *it;
    return nodes;
}

void ShownNodes::replace(const QList<BrainstormNode> &nodes)
{
    bool linksChanged = false;
    bool strokesChanged = false;
    // The reach of the connections is worked out again for those of the replaced nodes alone.
    const bool reachKept = m_reachGeneration == m_generation;
    QList<bool> moved;
    if (reachKept)
        moved.resize(m_nodes.size(), false);
    for (const auto &n : nodes) {
        m_replaced.insert(n.id, n);
        const auto at = index().constFind(n.id);
        if (at == m_index.constEnd())
            continue; // gone from the shown list
        linksChanged = linksChanged || m_nodes[*at].connections != n.connections;
        strokesChanged = strokesChanged || isPenNode(m_nodes[*at]) || isPenNode(n);
        if (reachKept)
            moved[*at] = true;
        m_nodes[*at] = n;
    }
    if (linksChanged)
        m_connections = indexConnections(m_nodes);
    // The shown strokes stay as they are when no stroke moved.
    const bool strokesKept = !strokesChanged && m_penNodesGeneration == m_generation;
    ++m_generation;
    if (strokesKept)
        m_penNodesGeneration = m_generation;
    if (reachKept) {
        if (linksChanged)
            m_reach = connectionReach(m_nodes, m_connections);
        else
            updateConnectionReach(m_reach, m_nodes, m_connections, moved);
        m_reachGeneration = m_generation;
    }
}

void ShownNodes::clearReplaced()
{
    m_replaced.clear();
    m_taken = false; // the next take shows the node list again
}

} // namespace tav::brainstorm
