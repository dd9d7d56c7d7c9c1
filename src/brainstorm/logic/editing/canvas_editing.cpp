/*
 * Turns user edits into writes on the node store, with the undo history told beforehand. A typical
 * edit checks the right to edit, pushes a snapshot while the node list still holds the old state,
 * writes inside guarded, and reads the node back from the list before changing it further. Since
 * guarded swallows standard exceptions, methods that need a result carry it out through a captured
 * variable. The single-node and batch store methods push no undo step, so a caller that wants
 * their change to be undoable takes the snapshot before calling them.
 */
#include "brainstorm/logic/editing/canvas_editing.h"

#include "base/log.h"
#include "brainstorm/logic/editing/canvas_clipboard.h"
#include "brainstorm/logic/editing/undo_history.h"
#include "model/repositories/stores.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>

namespace tav::brainstorm {

CanvasEditing::CanvasEditing(model::Stores &stores, CanvasUndoHistory &history)
    : m_stores(stores)
    , m_history(history)
{ }

bool CanvasEditing::canEdit() const
{
    return m_stores.canEdit();
}

// True means only that the write did not throw; a write that returns early without doing anything
// also counts as true. Exceptions not derived from std::exception pass through. The reload has its
// own try block, so a second failure is logged instead of reaching the caller.
bool CanvasEditing::guarded(const QString &action, const std::function<void()> &write)
{
    try {
        write();
        return true;
    } catch (const std::exception &error) {
        logError(QStringLiteral("Canvas: ") + action + QStringLiteral(" failed"), error);
    }
    // The list may show the optimistic change: show what is stored instead.
    try {
        m_stores.nodes().reloadNodes();
    } catch (const std::exception &error) {
        logError(QStringLiteral("Canvas: reloading the nodes failed"), error);
    }
    return false;
}

// --- Undo and redo --------------------------------------------------------------------------

bool CanvasEditing::undo()
{
    if (!canEdit() || !m_history.canUndo())
        return false;
    bool restored = false;
    // The history's answer is captured because guarded would report true even when nothing was
    // restored. If the restore throws, the assignment never happens and false is returned.
    guarded(QStringLiteral("undo"), [&] { restored = m_history.undo(); });
    return restored;
}

bool CanvasEditing::redo()
{
    if (!canEdit() || !m_history.canRedo())
        return false;
    bool restored = false;
    guarded(QStringLiteral("redo"), [&] { restored = m_history.redo(); });
    return restored;
}

// --- Clipboard ------------------------------------------------------------------------------

std::optional<qint64> CanvasEditing::clipboardImageLength()
{
    const std::optional<QByteArray> image = readClipboardImage();
    if (!image)
        return std::nullopt;
    return image->size();
}

void CanvasEditing::copyNodes(const QList<BrainstormNode> &nodes)
{
    // Copying an empty selection keeps the earlier clipboard nodes and their stamp.
    if (nodes.isEmpty())
        return;
    m_clipboardNodes = nodes;
    // Copying images of image nodes to the system clipboard is the image store's part; the
    // stamp tells a later paste whether another program put an image there since.
    m_clipboardImageStamp = clipboardImageLength();
}

PasteSource CanvasEditing::pasteSource() const
{
    const bool haveNodes = !m_clipboardNodes.isEmpty();
    // The system clipboard is read only when nodes were copied; without them the rule answers
    // image whatever the length.
    return brainstorm::pasteSource(
        haveNodes, haveNodes ? clipboardImageLength() : std::nullopt, m_clipboardImageStamp);
}

// --- Creating nodes -------------------------------------------------------------------------

std::optional<BrainstormNode> CanvasEditing::currentNode(const QString &id) const
{
    // Returns a copy of the listed node, so changing the result has no effect until it is passed
    // to storeNode.
    for (const BrainstormNode &n : m_stores.nodes().value())
        if (n.id == id)
            return n;
    return std::nullopt;
}

void CanvasEditing::storeNode(const BrainstormNode &node)
{
    if (!canEdit())
        return;
    guarded(QStringLiteral("storing a node"), [&] { m_stores.nodes().updateMindMapNode(node); });
}

void CanvasEditing::moveNode(const QString &id, double x, double y)
{
    if (!canEdit())
        return;
    guarded(QStringLiteral("moving a node"), [&] { m_stores.nodes().setNodePosition(id, x, y); });
}

void CanvasEditing::changeNode(const QString &id, const model::NodeChanges &changes)
{
    if (!canEdit())
        return;
    // An id that is no longer in the list is ignored, so a late change cannot bring a removed node
    // back.
    if (const auto node = currentNode(id))
        storeNode(node->copyNode(changes));
}

void CanvasEditing::pushUndoFor(const QString &nodeId)
{
    const auto node = currentNode(nodeId);
    // For a node that is not in the list the id is empty, and pushUndo then records nothing.
    m_history.pushUndo(node ? node->mindmapId : QString());
}

std::optional<QString> CanvasEditing::createCopy(
    const BrainstormNode &source, const QString &brainstormId, double x, double y)
{
    std::optional<BrainstormNode> made;
    guarded(QStringLiteral("copying a node"), [&] {
        made = m_stores.nodes().createMindMapNode(copyCreationValues(source, brainstormId, x, y));
    });
    if (!made)
        return std::nullopt;
    // Starts from the record the store returned, so the copy keeps its own new id. That id is
    // returned even if this second write fails, because the node already exists by then.
    storeNode(made->copyNode(copyCompletionChanges(source)));
    return made->id;
}

QStringList CanvasEditing::pasteNodes(
    const QList<BrainstormNode> &nodes, const QString &brainstormId, QPointF topLeft)
{
    if (!canEdit() || nodes.isEmpty() || brainstormId.isEmpty())
        return {};
    // One snapshot before the first create covers the whole paste; createCopy pushes none of its
    // own.
    m_history.pushUndo();
    const QRectF box = groupBounds(nodes);
    QHash<QString, QString> newIds;
    QStringList made;
    for (const BrainstormNode &node : nodes) {
        // Keeps each node's offset within the group: with the box corner at (100, 50) and a target
        // of (400, 300), a node at (120, 80) lands at (420, 330).
        const auto id = createCopy(node, brainstormId, node.x - box.left() + topLeft.x(),
            node.y - box.top() + topLeft.y());
        // A copy that failed is left out of both the result and the id table, so the result can be
        // shorter than the input and connections to that node are dropped below.
        if (!id)
            continue;
        newIds.insert(node.id, *id);
        made.append(*id);
    }
    // Connections need a second pass: a node may point to one later in the list, whose copy has no
    // id until the first pass is done.
    for (const BrainstormNode &node : nodes) {
        const auto id = newIds.constFind(node.id);
        if (node.connections.isEmpty() || id == newIds.constEnd())
            continue;
        const QStringList connections = remapConnections(node.connections, newIds);
        if (connections.isEmpty())
            continue;
        // The copy is read back from the list, so that storing it with its connections keeps the
        // values createCopy has just written.
        if (auto copy = currentNode(*id)) {
            copy->connections = connections;
            storeNode(*copy);
        }
    }
    return made;
}

// The source's connections are not carried over: createCopy sets none, and only pasteNodes adds
// them afterwards.
std::optional<QString> CanvasEditing::duplicateNodeAt(
    const BrainstormNode &node, const QString &brainstormId, double x, double y)
{
    if (!canEdit() || brainstormId.isEmpty())
        return std::nullopt;
    m_history.pushUndo();
    return createCopy(node, brainstormId, x, y);
}

std::optional<QString> CanvasEditing::addNodeAt(const QString &brainstormId, QPointF canvasCentre)
{
    if (!canEdit() || brainstormId.isEmpty())
        return std::nullopt;
    m_history.pushUndo();
    model::NewNode values;
    values.mindmapId = brainstormId;
    values.colorIndex = 0;
    // Shifts the point by half of a 140 by 60 box, so a centre of (200, 100) gives a top-left of
    // (130, 70).
    values.x = canvasCentre.x() - 70;
    values.y = canvasCentre.y() - 30;
    std::optional<BrainstormNode> made;
    guarded(QStringLiteral("adding a node"),
        [&] { made = m_stores.nodes().createMindMapNode(values); });
    if (!made)
        return std::nullopt;
    return made->id;
}

// --- Text commands --------------------------------------------------------------------------

bool CanvasEditing::runNodeSlashCommand(const BrainstormNode &node, const QString &text)
{
    const std::optional<SlashCommand> command = parseSlashCommand(text);
    // Refusals here come before any undo step or write, so the caller can still treat the text as
    // an ordinary label.
    if (!command || !isKnownSlashCommand(command->command) || !canEdit())
        return false;
    if (command->command == QLatin1String("img")) {
        if (!m_pickImage)
            return false;
        // One step for the picture and the label: the picker's dialog may let the label
        // editor's own step close meanwhile.
        const QString group = QStringLiteral("img");
        // Opening the group takes the snapshot; pushes made while it is open are ignored, which
        // joins the picker's writes and the label change into one step.
        m_history.beginUndoGroup(group);
        // The picker stores the image, colour and size it chose; only the label changes on top.
        m_pickImage(node);
        // The node is fetched again because the one passed in predates the picker; storing that
        // one would overwrite the image just chosen.
        if (auto current = currentNode(node.id)) {
            current->label.clear();
            storeNode(*current);
        }
        m_history.endUndoGroup(group);
        return true;
    }
    m_history.pushUndo();
    std::optional<BrainstormNode> current = currentNode(node.id);
    if (!current)
        return false;
    if (command->command == QLatin1String("task")) {
        const QString title = taskTitleOf(*command);
        // The early return for a missing board or an empty column list still makes guarded answer
        // true, so success needs its own flag.
        bool created = false;
        guarded(QStringLiteral("creating a task"), [&] {
            const std::optional<model::Board> board = m_stores.boards().ensureBoardForSpace();
            if (!board || board->columns.isEmpty())
                return;
            // Takes the column with the lowest order, wherever it stands in the list: orders 2, 0,
            // 1 select the second. The emptiness check above makes it valid to dereference the
            // result.
            const auto first = std::min_element(board->columns.begin(), board->columns.end(),
                [](const auto &a, const auto &b) { return a.order < b.order; });
            m_stores.tasks().createTask(board->id, first->id, title);
            created = true;
        });
        // The node is marked as a task only after the task has been created.
        if (!created)
            return false;
        current->label = QStringLiteral("✓ ") + title;
        current->colorIndex = 3;
    } else { // link
        if (command->argument.isEmpty())
            return false;
        // The label shows the shortened address, while the description keeps the full one.
        current->label = linkLabelOf(command->argument);
        current->description = command->argument;
        current->colorIndex = 1;
    }
    storeNode(*current);
    return true;
}

// --- Several nodes at once ------------------------------------------------------------------

void CanvasEditing::storeNodes(const QList<BrainstormNode> &nodes)
{
    // All of them in one write and one reload of the list (a node at a time would reload the
    // whole list once per node); a write that fails brings the stored nodes back.
    QHash<QString, QList<BrainstormNode>> byBrainstorm;
    // Grouped because each replace call takes a single brainstorm id.
    for (const auto &n : nodes)
        byBrainstorm[n.mindmapId].append(n);
    for (auto it = byBrainstorm.cbegin(); it != byBrainstorm.cend(); ++it) {
        // The ids limit the replacement to the given nodes, as this list need not hold the whole
        // brainstorm.
        QSet<QString> ids;
        for (const auto &n : *it)
            ids.insert(n.id);
        try {
            m_stores.nodes().replaceBrainstormNodes(it.key(), *it, ids);
        } catch (const std::exception &error) {
            logError(QStringLiteral("Knoten konnten nicht gespeichert werden"), error);
            reloadStoredNodes();
            // Stops at the first failure: groups written before it stay stored, and the remaining
            // ones are not attempted.
            return;
        }
    }
}

void CanvasEditing::storePositions(
    const QHash<QString, QPointF> &positions, const std::optional<QString> &brainstormId)
{
    if (positions.isEmpty())
        return;
    try {
        m_stores.nodes().setNodePositions(positions, brainstormId);
    } catch (const std::exception &error) {
        logError(QStringLiteral("Knotenpositionen konnten nicht gespeichert werden"), error);
        reloadStoredNodes();
    }
}

// Called from catch blocks, so it handles its own failure instead of throwing out of them.
void CanvasEditing::reloadStoredNodes()
{
    try {
        m_stores.nodes().reloadNodes();
    } catch (const std::exception &error) {
        logError(QStringLiteral("Knoten konnten nicht neu geladen werden"), error);
    }
}

} // namespace tav::brainstorm
