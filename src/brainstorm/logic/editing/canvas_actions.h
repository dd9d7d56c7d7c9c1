#pragma once

// The single-step node edits of the canvas that combine a rule of this library with one undo step
// and the node list's writes: optimising connections, recolouring or deleting the selected
// connection, and fitting nodes to their text. Each records its undo step only when it changes
// something and returns whether it did.

#include "brainstorm/logic/geometry/connection_rules.h"

#include <QList>
#include <QSet>

namespace tav::model {
class NodeListNotifier;
}

namespace tav::brainstorm {

class CanvasUndoHistory;

// Re-picks the sides of the connections among the canvas nodes (only those touching the
// selection when there is one) and stores the changed nodes. The caller clears the selected
// connection when this returns true.
bool optimizeConnections(CanvasUndoHistory &history, model::NodeListNotifier &nodes,
    const QList<BrainstormNode> &canvasNodes, const QSet<QString> &selection);

// Sets the colour of the selected connection (a negative value removes it) on its source node.
bool setConnectionColor(CanvasUndoHistory &history, model::NodeListNotifier &nodes,
    const QList<BrainstormNode> &canvasNodes, const ConnectionRef &selected, qint64 colorValue);

// Removes the selected connection from its source node.
bool deleteConnection(CanvasUndoHistory &history, model::NodeListNotifier &nodes,
    const QList<BrainstormNode> &canvasNodes, const ConnectionRef &selected);

// Gives each selected node the size that fits its text (image nodes and nodes within half a unit
// of it in both directions are left alone).
bool fitNodesToText(CanvasUndoHistory &history, model::NodeListNotifier &nodes,
    const QList<BrainstormNode> &selectedNodes);

} // namespace tav::brainstorm
