/*
 * Carries out the canvas commands as changes to the node store, the undo history and the
 * selection. Commands that change nodes work from the stored records rather than the shown ones,
 * so co-workers' drafts are not written back by accident. Where this code records the undo step
 * itself, it does so before the write, and it adjusts the selection afterwards. Moving or scaling
 * several nodes is the exception to direct writing: beginMultiEdit() keeps the starting nodes, the
 * move and resize calls only show nodes derived from them, and endMultiEdit() stores the result
 * and closes the undo group.
 */
#include "brainstorm/canvas/canvas_commands.h"

#include "brainstorm/canvas/canvas_images.h"
#include "brainstorm/canvas/canvas_pointer_input.h"
#include "brainstorm/canvas/canvas_viewport_control.h"
#include "brainstorm/logic/editing/canvas_actions.h"
#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/logic/layout/layout_runner.h"
#include "brainstorm/logic/pointer/canvas_selection.h"
#include "brainstorm/logic/pointer/multi_selection_rules.h"
#include "brainstorm/logic/view/shown_nodes.h"
#include "brainstorm/scene/canvas_scene.h"
#include "brainstorm/scene/node/node_item.h"
#include "model/repositories/stores.h"

#include <QHash>
#include <QSet>

namespace tav::brainstorm {

// The editing helper is built from m_canvas, which is declared before it and therefore initialised
// first. Canvas holds references, so the stores, history and other objects behind them must
// outlive the commands.
CanvasCommands::CanvasCommands(Canvas canvas)
    : m_canvas(std::move(canvas))
    , m_editing(m_canvas.stores, m_canvas.undo)
{ }

bool CanvasCommands::canEdit() const
{
    return m_canvas.stores.canEdit();
}

std::optional<QString> CanvasCommands::shownBrainstorm() const
{
    return shownBrainstormId(m_canvas.stores);
}

QList<BrainstormNode> CanvasCommands::storedCanvasNodes() const
{
    QList<BrainstormNode> out;
    const auto brainstorm = shownBrainstorm();
    if (!brainstorm)
        return out;
    // The store's list can hold nodes of several brainstorms, so each is matched by its mindmapId.
    // The result is a copy that later store changes do not touch.
    for (const auto &n : m_canvas.stores.nodes().value())
        if (n.mindmapId == *brainstorm)
            out.append(n);
    return out;
}

// The result follows the order of the store, not the order of selection, and leaves out selected
// ids that are not stored in the brainstorm shown.
QList<BrainstormNode> CanvasCommands::selectedStoredNodes() const
{
    const QStringList &ids = m_canvas.selection.ids();
    const QSet<QString> selected(ids.begin(), ids.end());
    QList<BrainstormNode> out;
    for (const auto &n : storedCanvasNodes())
        if (selected.contains(n.id))
            out.append(n);
    return out;
}

std::optional<BrainstormNode> CanvasCommands::shownStoredNode(const QString &id) const
{
    const auto brainstorm = shownBrainstorm();
    const auto node = brainstorm ? m_editing.currentNode(id) : std::nullopt;
    // The brainstorm is dereferenced only when a node was found, and a node is looked up only when
    // there is a brainstorm.
    return node && node->mindmapId == *brainstorm ? node : std::nullopt;
}

// --- Deleting and connections ---------------------------------------------------------------

void CanvasCommands::deleteSelectedNodes()
{
    const auto brainstorm = shownBrainstorm();
    const QStringList &selected = m_canvas.selection.ids();
    if (selected.isEmpty() || !canEdit() || !brainstorm)
        return;
    // Only what is on screen goes: the selected nodes stored in the brainstorm shown.
    const QStringList doomed = idsStoredIn(m_canvas.stores.nodes().value(), selected, brainstorm);
    // When none of the selected ids is stored here any more, no undo step is recorded, so undo
    // never meets a step that changed nothing.
    if (!doomed.isEmpty()) {
        m_canvas.undo.pushUndo(*brainstorm);
        m_editing.guarded(QStringLiteral("deleting nodes"),
            [&] { m_canvas.stores.nodes().deleteNodes(*brainstorm, doomed); });
    }
    // The selection is emptied even if nothing was deleted, which drops ids that no longer stand
    // for a node on this canvas.
    m_canvas.selection.clearNodes();
}

void CanvasCommands::deleteSelectedConnection()
{
    // This is a reference into the selection, so the connection may be cleared only after its
    // source and key have been read.
    const auto &selected = m_canvas.selection.connection();
    if (!selected || !canEdit())
        return;
    // A connection is kept in the list of its source node, so deleting it means storing that node
    // with a shorter list.
    if (const auto source = shownStoredNode(selected->sourceId)) {
        m_canvas.undo.pushUndo(source->mindmapId);
        model::NodeChanges c;
        c.connections = removeConnection(source->connections, connectionKeyOf(*selected));
        m_editing.changeNode(source->id, c);
    }
    // Runs also when the source node is gone, so a stale connection does not stay selected.
    m_canvas.selection.setConnection(std::nullopt);
}

void CanvasCommands::setSelectedConnectionColor(qint64 value)
{
    const auto &selected = m_canvas.selection.connection();
    if (!selected || !canEdit())
        return;
    const auto source = shownStoredNode(selected->sourceId);
    if (!source)
        return;
    // The step is recorded once the source is known to exist, and before the change. The
    // connection stays selected, so another colour can be tried on it.
    m_canvas.undo.pushUndo(source->mindmapId);
    model::NodeChanges c;
    c.connections = recolorConnection(source->connections, connectionKeyOf(*selected), value);
    m_editing.changeNode(source->id, c);
}

// --- New nodes, undo and the clipboard ------------------------------------------------------

void CanvasCommands::addNodeAt(std::optional<QPointF> screenPoint)
{
    const auto brainstorm = shownBrainstorm();
    if (!canEdit() || !brainstorm)
        return;
    // The point is in screen coordinates and is turned into canvas coordinates only at the call
    // below, with the viewport as it is then.
    const QPointF p = screenPoint.value_or(m_canvas.pointer.state().lastPointer);
    if (const auto id = m_editing.addNodeAt(*brainstorm, m_canvas.viewport.viewport().toCanvas(p)))
        m_canvas.selection.selectNew(*id);
}

void CanvasCommands::undo()
{
    // The selection is left alone when there was nothing to undo. After a real step it is cleared,
    // as it may name nodes or a connection that the step removed.
    if (!shownBrainstorm() || !m_editing.undo())
        return;
    m_canvas.selection.clear();
}

void CanvasCommands::redo()
{
    if (!shownBrainstorm() || !m_editing.redo())
        return;
    m_canvas.selection.clear();
}

void CanvasCommands::copyNodes()
{
    const QList<BrainstormNode> nodes = selectedStoredNodes();
    // The picture goes first: the copy notes the length of the clipboard's picture after it.
    if (m_images)
        m_images->copyImageToClipboard(nodes);
    m_editing.copyNodes(nodes);
}

// The editing helper decides which clipboard counts. Copied nodes are pasted from its own list; in
// the other case the picture is pasted, or nothing happens when no picture handler was set.
void CanvasCommands::pasteFromClipboard()
{
    if (m_editing.pasteSource() == PasteSource::nodes) {
        pasteNodes(m_editing.clipboardNodes());
        return;
    }
    if (m_images)
        m_images->pasteImageFromClipboard();
}

void CanvasCommands::pasteNodes(
    const QList<BrainstormNode> &nodes, std::optional<QPointF> canvasTopLeft)
{
    // Paste and duplicate both come through here, so this one check of edit right, brainstorm and
    // empty list covers them both.
    const auto brainstorm = shownBrainstorm();
    if (!canEdit() || nodes.isEmpty() || !brainstorm)
        return;
    const QPointF topLeft = pasteTopLeft(nodes, canvasTopLeft, m_canvas.pointer.state().lastPointer,
        m_canvas.viewport.viewportSize(), m_canvas.viewport.viewport());
    const QStringList made = m_editing.pasteNodes(nodes, *brainstorm, topLeft);
    // If no copies were made the earlier selection stays, rather than being replaced by an empty
    // one.
    if (!made.isEmpty())
        m_canvas.selection.setIds(made);
}

void CanvasCommands::duplicateSelection()
{
    const auto nodes = selectedStoredNodes();
    // Passing an explicit corner keeps the copies next to their originals instead of under the
    // pointer. The nodes go straight to pasteNodes(), so the clipboard keeps its content.
    if (const auto topLeft = duplicateTopLeft(nodes))
        pasteNodes(nodes, *topLeft);
}

void CanvasCommands::duplicateNodeAt(const QString &id, double x, double y)
{
    const auto brainstorm = shownBrainstorm();
    const auto source = m_editing.currentNode(id);
    if (!source || !brainstorm)
        return;
    // The copy goes into the brainstorm shown and becomes the selection only when an id comes
    // back.
    if (const auto copy = m_editing.duplicateNodeAt(*source, *brainstorm, x, y))
        m_canvas.selection.setIds({*copy});
}

// The result tells the caller whether the text was handled as a command; a node that is not found
// gives false. Only a handled command asks for a rebuild.
bool CanvasCommands::runNodeSlashCommand(const QString &id, const QString &text)
{
    const auto node = m_editing.currentNode(id);
    if (!node)
        return false;
    const bool handled = m_editing.runNodeSlashCommand(*node, text);
    if (handled)
        m_canvas.rebuild();
    return handled;
}

// Needs no edit right because nothing is written. Without a brainstorm the list is empty and so is
// the selection made from it.
void CanvasCommands::selectAllNodes()
{
    QStringList ids;
    for (const auto &n : storedCanvasNodes())
        ids.append(n.id);
    m_canvas.selection.selectNodes(ids);
}

void CanvasCommands::fitSelectedNodesToText()
{
    if (!canEdit())
        return;
    m_editing.guarded(QStringLiteral("fitting nodes to their text"),
        [&] { fitNodesToText(m_canvas.undo, m_canvas.stores.nodes(), selectedStoredNodes()); });
}

void CanvasCommands::runShortcut(const QString &shortcutId, quint32 nativeKey)
{
    const QString &id = shortcutId;
    CanvasViewportControl &viewport = m_canvas.viewport;
    const QStringList &selected = m_canvas.selection.ids();
    if (id == QLatin1String("brainstorm.addNode")) {
        addNodeAt(m_canvas.pointer.state().lastPointer);
    } else if (id == QLatin1String("brainstorm.fitText")) {
        fitSelectedNodesToText();
    } else if (id == QLatin1String("brainstorm.selectAll")) {
        selectAllNodes();
    } else if (id == QLatin1String("brainstorm.copy")) {
        // Copying with no selection is skipped, so an earlier copy stays on the clipboard.
        if (!selected.isEmpty())
            copyNodes();
    } else if (id == QLatin1String("brainstorm.paste")) {
        pasteFromClipboard();
    } else if (id == QLatin1String("brainstorm.duplicate")) {
        duplicateSelection();
    } else if (id == QLatin1String("brainstorm.undo")) {
        undo();
    } else if (id == QLatin1String("brainstorm.redo")) {
        redo();
    } else if (id == QLatin1String("brainstorm.zoomOut")) {
        viewport.startZoomRepeat(nativeKey, -1);
    } else if (id == QLatin1String("brainstorm.zoomIn")) {
        viewport.startZoomRepeat(nativeKey, +1);
    } else if (id == QLatin1String("brainstorm.zoomReset")) {
        viewport.setZoom(true, 1.0);
    } else if (id == QLatin1String("brainstorm.fit")) {
        // When there is no viewport to fit to, the view stays where it is.
        if (const auto v = brainstorm::fitToView(storedCanvasNodes()))
            viewport.setViewport(*v);
    } else if (id == QLatin1String("brainstorm.resetView")) {
        viewport.resetView();
    } else if (id == QLatin1String("brainstorm.spread")) {
        if (canEdit())
            m_canvas.layout.resolveOverlaps(storedCanvasNodes());
    } else if (id == QLatin1String("brainstorm.tidy")) {
        if (!canEdit())
            return;
        // The layout gets every stored node of the canvas plus the selected ids as a set. Only the
        // noSelection answer is reported to the user; the other answers pass silently.
        const auto started = m_canvas.layout.tidyUp(
            storedCanvasNodes(), QSet<QString>(selected.begin(), selected.end()));
        if (started == LayoutRunner::TidyStart::noSelection)
            m_canvas.showMessage(LayoutRunner::tidyNoSelectionMessage());
    } else if (id == QLatin1String("brainstorm.optimizeConnections")) {
        if (!canEdit())
            return;
        // Starts as false and is set only by the finished call, so an optimisation that throws
        // does not count as a change.
        bool changed = false;
        m_editing.guarded(QStringLiteral("optimising connections"), [&] {
            changed = optimizeConnections(m_canvas.undo, m_canvas.stores.nodes(),
                storedCanvasNodes(), QSet<QString>(selected.begin(), selected.end()));
        });
        // Optimising can alter the connections, so the selected one may no longer match a stored
        // one and is deselected.
        if (changed)
            m_canvas.selection.setConnection(std::nullopt);
    }
    // brainstorm.aiSummarize and brainstorm.aiSettings do nothing.
}

void CanvasCommands::pickImageForNode(const QString &id)
{
    if (m_images && shownStoredNode(id))
        m_images->pickImageForNode(id);
}

void CanvasCommands::storeInspectedNode(const BrainstormNode &node)
{
    // A node deleted while the inspector still showed it is not stored again.
    if (!canEdit() || !m_editing.currentNode(node.id))
        return;
    m_editing.pushUndoFor(node.id);
    m_editing.storeNode(node);
}

void CanvasCommands::applyStyleChange(
    const StyleChange &change, const QList<BrainstormNode> &barNodes)
{
    const auto brainstorm = shownBrainstorm();
    if (!canEdit() || !brainstorm)
        return;
    QSet<QString> ids;
    for (const auto &n : barNodes)
        ids.insert(n.id);
    // Each node as it is stored, never as shown with co-workers' drafts applied, and only the
    // bar's nodes of the brainstorm shown.
    QList<BrainstormNode> changed;
    for (const auto &stored : m_canvas.stores.nodes().value())
        if (stored.mindmapId == *brainstorm && ids.contains(stored.id))
            changed.append(change.applyTo(stored));
    // With no matching node left, no undo step is recorded and nothing is written.
    if (changed.isEmpty())
        return;
    m_canvas.undo.pushUndo(*brainstorm);
    m_editing.storeNodes(changed);
}

// --- Multi-selection move and scale ---------------------------------------------------------

bool CanvasCommands::beginMultiEdit()
{
    // A second start is refused while one runs. It would replace the starting nodes with
    // half-moved ones and open the undo group again.
    if (!canEdit() || !shownBrainstorm() || m_multiEditStart)
        return false;
    m_canvas.undo.beginUndoGroup(QStringLiteral("multi"));
    // The start is taken from the nodes as shown, so the drag begins where the user sees them.
    // endMultiEdit() later copies only geometry from the result.
    m_multiEditStart = selectedAmong(m_canvas.shown.nodes(), m_canvas.selection.ids());
    return true;
}

void CanvasCommands::moveMultiSelection(QPointF screenDelta)
{
    if (!m_multiEditStart)
        return;
    // Each call works from the starting nodes, not from the last position, so screenDelta is the
    // whole distance since the start: 10 and then 25 leaves the nodes moved by 25, not 35.
    m_canvas.showNodes(
        movedNodes(*m_multiEditStart, screenDelta, m_canvas.viewport.viewport().zoom));
}

void CanvasCommands::resizeMultiSelection(double factor)
{
    if (!m_multiEditStart || m_multiEditStart->isEmpty())
        return;
    // The factor is also relative to the start: 1.2 and then 1.5 gives 1.5 times the first size,
    // not 1.8.
    m_canvas.showNodes(scaledNodes(*m_multiEditStart, factor));
}

void CanvasCommands::endMultiEdit()
{
    QSet<QString> ids;
    // Without a running edit the set stays empty, and so nothing is stored below.
    if (m_multiEditStart)
        for (const auto &n : *m_multiEditStart)
            ids.insert(n.id);
    m_multiEditStart.reset();
    // Only the geometry of the drag is stored, onto each node as it is stored now: a node a
    // co-worker deleted meanwhile is not brought back, and their drafts are not written.
    const QHash<QString, BrainstormNode> &replaced = m_canvas.shown.replaced();
    QHash<QString, QPointF> positions;
    QList<BrainstormNode> resized;
    // If the edit right was lost during the drag both lists stay empty, and the rebuild brings the
    // stored geometry back.
    if (canEdit()) {
        for (const auto &stored : m_canvas.stores.nodes().value()) {
            if (!ids.contains(stored.id))
                continue;
            const auto shown = replaced.constFind(stored.id);
            if (shown == replaced.constEnd())
                continue;
            // A node whose size changed is stored as a whole record, one that only moved as a
            // position, and an unchanged one not at all. Stored as 100 by 50 at (10, 10), a node
            // shown as 150 by 75 goes to resized, while one shown at (40, 10) in its old size goes
            // to positions.
            if (shown->width != stored.width || shown->height != stored.height) {
                auto n = stored;
                n.x = shown->x;
                n.y = shown->y;
                n.width = shown->width;
                n.height = shown->height;
                resized.append(n);
            } else if (shown->x != stored.x || shown->y != stored.y) {
                positions.insert(stored.id, QPointF(shown->x, shown->y));
            }
        }
    }
    // The views take their nodes where the drag left them, without gliding.
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it)
        if (NodeItem *item = m_canvas.scene.nodeItem(it.key());
            item && !(item->inputs().node == *it)) {
            NodeViewInputs in = item->inputs();
            in.node = *it;
            in.followsRemoteDraft = true;
            item->setInputs(in);
        }
    // Must come after both loops above, since replaced refers to the very map that is emptied
    // here; positions and resized hold copies.
    m_canvas.shown.clearReplaced(); // the next rebuild shows the node list again
    // Both writes happen before the undo group closes, so moved and resized nodes are undone
    // together in one step.
    m_editing.storePositions(positions, shownBrainstorm());
    m_editing.storeNodes(resized);
    m_canvas.undo.endUndoGroup(QStringLiteral("multi"));
    m_canvas.rebuild();
}

} // namespace tav::brainstorm
