#include "brainstorm/logic/pointer/canvas_selection.h"

#include "brainstorm/logic/view/shown_nodes.h"

#include <algorithm>
#include <numeric>

namespace tav::brainstorm {

QStringList idsStoredIn(const QList<BrainstormNode> &stored, const QStringList &ids,
    const std::optional<QString> &brainstormId)
{
    QStringList out;
    if (!brainstormId || ids.isEmpty())
        return out;
    const QSet<QString> asked(ids.begin(), ids.end());
    QSet<QString> present;
    for (const auto &n : stored)
        if (n.mindmapId == *brainstormId && asked.contains(n.id))
            present.insert(n.id);
    for (const QString &id : ids)
        if (present.contains(id))
            out.append(id);
    return out;
}

CanvasSelection::CanvasSelection(const ShownNodes &shown, std::function<void()> changed)
    : m_shown(shown)
    , m_changed(std::move(changed))
{ }

void CanvasSelection::setIds(const QStringList &ids)
{
    // A rubber band can select thousands of nodes: no quadratic look-ups.
    QStringList unique;
    unique.reserve(ids.size());
    QSet<QString> seen;
    seen.reserve(ids.size());
    for (const QString &id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    m_ids = unique;
    // The set made on the way is the selection's set (a band over 10,000 nodes makes it once).
    m_set = std::move(seen);
    m_setOf = m_ids;
    m_setMade = true;
    m_changed();
}

void CanvasSelection::selectNodes(const QStringList &ids)
{
    m_connection.reset();
    setIds(ids);
}

void CanvasSelection::selectNew(const QString &id)
{
    m_editRequestId = id;
    setIds({id});
}

void CanvasSelection::clearNodes()
{
    m_ids.clear();
    m_changed();
}

void CanvasSelection::clear()
{
    m_ids.clear();
    m_connection.reset();
    m_changed();
}

void CanvasSelection::setConnection(const std::optional<ConnectionRef> &ref)
{
    m_connection = ref;
    m_changed();
}

void CanvasSelection::editRequestTaken(const QString &id)
{
    if (m_editRequestId == id)
        m_editRequestId.reset();
}

void CanvasSelection::switchBrainstorm(const std::optional<QString> &previous,
    const std::optional<QString> &next, const QList<BrainstormNode> &stored)
{
    if (previous)
        m_memos.insert(*previous, {m_ids, m_connection});
    const Memo memo = next ? m_memos.take(*next) : Memo {};
    m_ids = idsStoredIn(stored, memo.nodes, next);
    m_connection = memo.connection;
    if (m_connection && idsStoredIn(stored, {m_connection->sourceId}, next).isEmpty())
        m_connection.reset();
    m_setMade = false;
    m_editRequestId.reset();
}

const QSet<QString> &CanvasSelection::set() const
{
    // A list shared with the one the set was made of is that list unchanged.
    if (!m_setMade || !m_ids.isSharedWith(m_setOf)) {
        m_set = QSet<QString>(m_ids.begin(), m_ids.end());
        m_setOf = m_ids;
        m_setMade = true;
    }
    return m_set;
}

const QList<qsizetype> &CanvasSelection::positions() const
{
    // Kept while the selection list and the shown nodes stay the same (the panels and the
    // selection overlays of one rebuild ask for it in turn).
    if (!m_positionsMade || !m_ids.isSharedWith(m_positionsOf)
        || m_positionsGeneration != m_shown.generation()) {
        m_positions = positionsOf(set());
        m_positionsOf = m_ids;
        m_positionsGeneration = m_shown.generation();
        m_positionsMade = true;
    }
    return m_positions;
}

QList<qsizetype> CanvasSelection::positionsOf(const QSet<QString> &selected) const
{
    QList<qsizetype> at;
    if (selected.isEmpty())
        return at;
    const QList<BrainstormNode> &nodes = m_shown.nodes();
    const auto &index = m_shown.index();
    if (index.size() != nodes.size()) {
        // An id shown twice: the index knows only the first, so the list is walked.
        for (qsizetype i = 0; i < nodes.size(); ++i)
            if (selected.contains(nodes.at(i).id))
                at.append(i);
        return at;
    }
    at.reserve(std::min(selected.size(), nodes.size()));
    for (const QString &id : selected)
        if (const auto it = index.constFind(id); it != index.constEnd())
            at.append(*it);
    if (at.size() == nodes.size())
        std::iota(at.begin(), at.end(), qsizetype(0)); // every place, each once: no sort
    else
        std::sort(at.begin(), at.end());
    return at;
}

QList<BrainstormNode> CanvasSelection::shownNodes() const
{
    const QList<qsizetype> &at = positions();
    const QList<BrainstormNode> &nodes = m_shown.nodes();
    if (at.size() == nodes.size())
        return nodes;
    QList<BrainstormNode> out;
    out.reserve(at.size());
    for (const qsizetype i : at)
        out.append(nodes.at(i));
    return out;
}

} // namespace tav::brainstorm
