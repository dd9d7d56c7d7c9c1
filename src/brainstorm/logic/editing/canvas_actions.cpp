/*
 * Applies single edits to canvas nodes: rerouting, recolouring or removing connections, and
 * resizing to text. Each function first works out the changed nodes from the list it is given,
 * returns false if there are none, and otherwise calls pushUndo once before its first write. That
 * order keeps edits without effect out of the undo history.
 */
#include "brainstorm/logic/editing/canvas_actions.h"

#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/logic/geometry/node_size.h"
#include "brainstorm/logic/layout/connection_optimizer.h"
#include "model/repositories/list_notifiers.h"

#include <cmath>

namespace tav::brainstorm {

namespace {

// The result points into the given list, so it is valid only while that list lives unchanged.
const BrainstormNode *findNode(const QList<BrainstormNode> &nodes, const QString &id)
{
    for (const BrainstormNode &node : nodes)
        if (node.id == id)
            return &node;
    return nullptr;
}

bool storeConnections(CanvasUndoHistory &history, model::NodeListNotifier &nodes,
    const BrainstormNode &source, const QStringList &connections)
{
    // An edit that leaves the list equal, such as setting the colour a connection already has,
    // ends here without an undo step.
    if (connections == source.connections)
        return false;
    history.pushUndo();
    BrainstormNode changed = source;
    changed.connections = connections;
    nodes.updateMindMapNode(changed);
    return true;
}

} // namespace

bool optimizeConnections(CanvasUndoHistory &history, model::NodeListNotifier &nodes,
    const QList<BrainstormNode> &canvasNodes, const QSet<QString> &selection)
{
    const QList<BrainstormNode> changed = rerouteConnections(canvasNodes, selection);
    if (changed.isEmpty())
        return false;
    history.pushUndo();
    // One step was pushed for the whole batch, so these writes belong together however many nodes
    // changed.
    for (const BrainstormNode &node : changed)
        nodes.updateMindMapNode(node);
    return true;
}

bool setConnectionColor(CanvasUndoHistory &history, model::NodeListNotifier &nodes,
    const QList<BrainstormNode> &canvasNodes, const ConnectionRef &selected, qint64 colorValue)
{
    const BrainstormNode *source = findNode(canvasNodes, selected.sourceId);
    // The selection refers to its source by id, and that node may no longer be in the list.
    if (!source)
        return false;
    return storeConnections(history, nodes, *source,
        recolorConnection(source->connections, connectionKeyOf(selected), colorValue));
}

bool deleteConnection(CanvasUndoHistory &history, model::NodeListNotifier &nodes,
    const QList<BrainstormNode> &canvasNodes, const ConnectionRef &selected)
{
    const BrainstormNode *source = findNode(canvasNodes, selected.sourceId);
    if (!source)
        return false;
    return storeConnections(
        history, nodes, *source, removeConnection(source->connections, connectionKeyOf(selected)));
}

bool fitNodesToText(CanvasUndoHistory &history, model::NodeListNotifier &nodes,
    const QList<BrainstormNode> &selectedNodes)
{
    QList<BrainstormNode> changed;
    for (const BrainstormNode &node : selectedNodes) {
        const std::optional<QSizeF> size = nodeAutoSize(node);
        if (!size)
            continue;
        // Both directions must be close to skip. A 100 x 40 node is left alone for a fit of 100.3
        // x 40.2, but for 100.3 x 40.6 it takes both new values.
        if (std::abs(node.width - size->width()) < 0.5
            && std::abs(node.height - size->height()) < 0.5)
            continue;
        BrainstormNode fitted = node;
        fitted.width = size->width();
        fitted.height = size->height();
        changed.append(fitted);
    }
    if (changed.isEmpty())
        return false;
    history.pushUndo();
    for (const BrainstormNode &node : changed)
        nodes.updateMindMapNode(node);
    return true;
}

} // namespace tav::brainstorm
