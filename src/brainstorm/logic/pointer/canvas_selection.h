#pragma once

// The selection of the canvas: the selected nodes and the selected connection of the brainstorm
// on screen, the request to edit a new node's label, and what each other brainstorm had selected
// when it was left, for when it comes back. A selection belongs to the brainstorm it was made
// in: nothing of it reaches the commands of another. The selection's set and its places among
// the shown nodes are kept until either changes (a rubber band over 10,000 nodes is looked up,
// not searched for, and only once per rebuild).

#include "brainstorm/logic/geometry/connection_rules.h"
#include "model/records/brainstorm_node.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tav::brainstorm {

class ShownNodes;

// Those of the ids whose nodes the list holds in the brainstorm, in their order.
QStringList idsStoredIn(const QList<BrainstormNode> &stored, const QStringList &ids,
    const std::optional<QString> &brainstormId);

class CanvasSelection
{
public:
    // `changed` runs after every change that the canvas shows.
    CanvasSelection(const ShownNodes &shown, std::function<void()> changed);

    const QStringList &ids() const { return m_ids; }
    // The ids become the selected nodes, each once, in their order.
    void setIds(const QStringList &ids);
    // The same, and no connection stays selected.
    void selectNodes(const QStringList &ids);
    void selectOnly(const QString &id) { setIds({id}); }
    // Selects a new node and asks its view to edit its label.
    void selectNew(const QString &id);
    // No node stays selected; the connection does.
    void clearNodes();
    // Neither nodes nor a connection stay selected.
    void clear();

    const std::optional<ConnectionRef> &connection() const { return m_connection; }
    void setConnection(const std::optional<ConnectionRef> &ref);

    // The node whose label editing was asked for and not yet taken by its view.
    const std::optional<QString> &editRequestId() const { return m_editRequestId; }
    void editRequestTaken(const QString &id);

    // Another brainstorm is shown: the previous one keeps its selection for when it comes back,
    // and the next one's comes back with only what is still stored in it (`stored`, the node
    // list). No edit request carries over.
    void switchBrainstorm(const std::optional<QString> &previous,
        const std::optional<QString> &next, const QList<BrainstormNode> &stored);

    // The selected ids as a set.
    const QSet<QString> &set() const;
    // Where the selected shown nodes stand among the shown nodes, in list order.
    const QList<qsizetype> &positions() const;
    // Those nodes (the shown list itself, shared, when every shown node is selected).
    QList<BrainstormNode> shownNodes() const;

private:
    QList<qsizetype> positionsOf(const QSet<QString> &selected) const;

    const ShownNodes &m_shown;
    std::function<void()> m_changed;
    QStringList m_ids;
    std::optional<ConnectionRef> m_connection;
    std::optional<QString> m_editRequestId;
    struct Memo
    {
        QStringList nodes;
        std::optional<ConnectionRef> connection;
    };
    QHash<QString, Memo> m_memos; // of the brainstorms not shown
    mutable QStringList m_setOf; // the selection set() was made of
    mutable QSet<QString> m_set;
    mutable bool m_setMade = false;
    mutable QList<qsizetype> m_positions; // of the selection m_positionsOf, in the shown nodes
    mutable QStringList m_positionsOf;
    mutable quint64 m_positionsGeneration = 0;
    mutable bool m_positionsMade = false;
};

} // namespace tav::brainstorm
