#pragma once

// The commands of the canvas on the brainstorm on screen: delete, undo and redo, copy, paste and
// duplicate through the canvas clipboard, a new node, select all, fit to text, the connection's
// colour and deletion, a style picked on the style toolbar, the node inspector's changes, the
// move and scale of several selected nodes through the selection frame, and the canvas shortcuts
// that run them. Each acts only on nodes stored in the brainstorm shown, does nothing without
// the edit right where it would change nodes, and records one undo step in that brainstorm.

#include "brainstorm/logic/editing/canvas_editing.h"
#include "brainstorm/logic/panels/style_toolbar_rules.h"
#include "model/records/brainstorm_node.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

class CanvasImages;
class CanvasPointerInput;
class CanvasScene;
class CanvasSelection;
class CanvasUndoHistory;
class CanvasViewportControl;
class LayoutRunner;
class ShownNodes;

class CanvasCommands
{
public:
    struct Canvas
    {
        model::Stores &stores;
        CanvasUndoHistory &undo;
        LayoutRunner &layout;
        ShownNodes &shown;
        CanvasSelection &selection;
        CanvasViewportControl &viewport;
        const CanvasPointerInput &pointer;
        CanvasScene &scene;
        // What the commands changed must be shown (at the end of this turn).
        std::function<void()> rebuild;
        // A message floating over the canvas.
        std::function<void(const QString &)> showMessage;
        // Shows the nodes in place of the shown nodes with the same ids; nothing is written.
        std::function<void(const QList<BrainstormNode> &)> showNodes;
    };

    explicit CanvasCommands(Canvas canvas);

    // The writes on the store that the commands make.
    CanvasEditing &editing() { return m_editing; }
    // Pictures: a copy of an image node, a paste of the clipboard's picture, a picked picture.
    void setImages(CanvasImages *images) { m_images = images; }

    void deleteSelectedNodes();
    void deleteSelectedConnection();
    void setSelectedConnectionColor(qint64 value);
    // Adds an empty node centred under the screen point (default: the last pointer).
    void addNodeAt(std::optional<QPointF> screenPoint = std::nullopt);
    void undo();
    void redo();
    // Copies the selected nodes to the canvas clipboard (nothing without a selection); one
    // image node also puts its picture on the system clipboard.
    void copyNodes();
    // Pastes the copied nodes, or the system clipboard's image when it changed since the copy.
    void pasteFromClipboard();
    // Copies of the nodes with the group's top-left at the canvas point; without one the group
    // is centred on the last pointer (or on the middle of the canvas when the pointer is
    // outside). The copies become the selection.
    void pasteNodes(
        const QList<BrainstormNode> &nodes, std::optional<QPointF> canvasTopLeft = std::nullopt);
    // Copies of the selected nodes, 30 units right of and below them.
    void duplicateSelection();
    void duplicateNodeAt(const QString &id, double x, double y);
    bool runNodeSlashCommand(const QString &id, const QString &text);
    void selectAllNodes();
    void fitSelectedNodesToText();
    // Runs the action of a shortcut of the canvas (`brainstorm.*`); nativeKey is the physical key
    // that a held zoom key repeats with. Other ids do nothing.
    void runShortcut(const QString &shortcutId, quint32 nativeKey = 0);
    // The node inspector's "Add image": a picture picked for the node, as one undo step.
    void pickImageForNode(const QString &id);
    // The node inspector's change, as one undo step.
    void storeInspectedNode(const BrainstormNode &node);
    // Stores a pick of the style toolbar on every node of the bar (`barNodes`), as the node is
    // stored, as one undo step; nothing without the edit right.
    void applyStyleChange(const StyleChange &change, const QList<BrainstormNode> &barNodes);

    // A move or scale of every selected node through the selection frame. While it runs the
    // nodes change only on screen (multiEditStart holds the nodes as they were); its end stores
    // the moved or scaled nodes as one undo step. Nothing starts without the edit right.
    bool beginMultiEdit();
    void moveMultiSelection(QPointF screenDelta);
    void resizeMultiSelection(double factor);
    void endMultiEdit();
    const std::optional<QList<BrainstormNode>> &multiEditStart() const { return m_multiEditStart; }

private:
    bool canEdit() const;
    std::optional<QString> shownBrainstorm() const;
    // The nodes of the brainstorm shown as the node list holds them.
    QList<BrainstormNode> storedCanvasNodes() const;
    QList<BrainstormNode> selectedStoredNodes() const;
    // The stored node when it belongs to the brainstorm shown.
    std::optional<BrainstormNode> shownStoredNode(const QString &id) const;

    Canvas m_canvas;
    CanvasEditing m_editing;
    CanvasImages *m_images = nullptr;
    std::optional<QList<BrainstormNode>> m_multiEditStart;
};

} // namespace tav::brainstorm
