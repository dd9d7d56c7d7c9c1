#pragma once

// Tidy: linked nodes laid out as trees (each node's children in a row or column on the side where
// they already lie), unlinked nodes lined up in a row, corners on a 10-unit grid. These
// functions compute the targets; LayoutRunner animates them and hands over to the spread.

#include "model/records/brainstorm_node.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <optional>

namespace tav::brainstorm {

using model::BrainstormNode;

using Positions = QHash<QString, QPointF>;
using LinkedGroups = QHash<QString, int>;

inline constexpr double kTidyGap = 60.0;
inline constexpr double kTidyGrid = 10.0;
inline constexpr int kTidyFrames = 14;

// Each coordinate rounded to a multiple of 10, halves away from zero.
QPointF snapToGrid(QPointF point);
// The connected components of the link graph (connections and parent links) among the nodes,
// numbered in order of discovery; only nodes with a link to another of them appear.
LinkedGroups linkedGroups(const QList<BrainstormNode> &nodes);
// Target positions of linked nodes laid out as trees; a node in rootHint never becomes a child.
Positions layoutBranches(const QList<BrainstormNode> &linked, const QSet<QString> &rootHint);
// Target positions of unlinked nodes in one row sorted by x, on their mean centre line.
Positions lineUpFreeNodes(const QList<BrainstormNode> &free);

// Everything a tidy of a selection decides before its animation.
struct TidyPlan
{
    QSet<QString> tidySet;
    QList<BrainstormNode> nodes; // the nodes to tidy, as they were at the start, in given order
    QList<BrainstormNode> freeNodes;
    LinkedGroups groups;
    QSet<QString> rootHint;
    Positions starts;
    Positions targets;
};
// The plan for the selection among the brainstorm's nodes (one selected node grows to its whole
// branch); none when fewer than two nodes are to be tidied.
std::optional<TidyPlan> planTidy(
    const QList<BrainstormNode> &nodes, const QSet<QString> &selection);

// The timing curve of the tidy animation, cubic (0.645, 0.045, 0.355, 1), at t in 0 … 1.
double tidyEasing(double t);
// Positions of the plan's nodes at animation frame k (1 … 14).
Positions tidyFrame(const TidyPlan &plan, int frame);

// The nodes with the given positions written onto them; nodes without a position stay as they
// are. Used to show layout frames over the current list, so nothing deleted comes back.
QList<BrainstormNode> withPositions(QList<BrainstormNode> nodes, const Positions &positions);

// What the spread after a tidy works on: the current nodes of the tidy set, the linked groups,
// and as pinned ids the root hint, the free nodes and every node that is no one's child.
struct SpreadHandOver
{
    QList<BrainstormNode> nodes;
    LinkedGroups groups;
    QSet<QString> pinned;
};
SpreadHandOver spreadHandOver(const TidyPlan &plan, const QList<BrainstormNode> &currentNodes);

} // namespace tav::brainstorm
