#pragma once

// The canvas's node edits on the store: undo and redo, copy, paste and duplicate through the
// canvas clipboard, a new node at a point, a copy of one node, the label's text commands, a
// node's changes written onto it as stored, and several nodes or positions written at once.
// Every edit checks the edit right first (a viewer's edit starts nothing), records one undo step,
// and writes through the node list; the writes of several nodes or positions leave both to their
// caller.
//
// A write that fails is logged and the node list is reloaded from the store, so the screen never
// keeps showing a change that was not stored.

#include "brainstorm/logic/editing/canvas_edit_rules.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

class CanvasUndoHistory;

class CanvasEditing
{
public:
    CanvasEditing(model::Stores &stores, CanvasUndoHistory &history);

    bool canEdit() const;

    // Undo and redo of the selected brainstorm; false when nothing was restored (empty stack, no
    // brainstorm, no edit right).
    bool undo();
    bool redo();

    // Keeps copies of the nodes and notes the length of the system clipboard's image now.
    void copyNodes(const QList<BrainstormNode> &nodes);
    const QList<BrainstormNode> &clipboardNodes() const { return m_clipboardNodes; }
    std::optional<qint64> clipboardImageStamp() const { return m_clipboardImageStamp; }
    // What a paste pastes now.
    PasteSource pasteSource() const;
    // The byte length of the image on the system clipboard; none when there is none.
    static std::optional<qint64> clipboardImageLength();

    // Copies of the nodes in the brainstorm with the group's top-left at the point (canvas
    // units), connections among the copies kept; the copies' ids in order (empty when refused).
    QStringList pasteNodes(
        const QList<BrainstormNode> &nodes, const QString &brainstormId, QPointF topLeft);
    // One copy of the node at (x, y); none when refused.
    std::optional<QString> duplicateNodeAt(
        const BrainstormNode &node, const QString &brainstormId, double x, double y);
    // An empty default node whose middle lies at the canvas point; none when refused.
    std::optional<QString> addNodeAt(const QString &brainstormId, QPointF canvasCentre);

    // A label that starts with "/": runs "/task", "/img" or "/link" on the node. False when the
    // text is no command, the command is unknown or cannot run (then nothing is stored).
    bool runNodeSlashCommand(const BrainstormNode &node, const QString &text);
    // Picks an image for the node and stores it (the image store's part); false when nothing was
    // picked. Until an image store is attached, "/img" answers false.
    using ImagePicker = std::function<bool(const BrainstormNode &node)>;
    void setImagePicker(ImagePicker picker) { m_pickImage = std::move(picker); }

    // Stores the node (it must exist in the node list) / moves it; refused without the right.
    void storeNode(const BrainstormNode &node);
    void moveNode(const QString &id, double x, double y);
    // The node as the node list holds it now.
    std::optional<BrainstormNode> currentNode(const QString &id) const;
    // Writes the changes onto the node as the node list holds it now, so that a resize followed by
    // its move commit keeps the new size; refused without the right.
    void changeNode(const QString &id, const model::NodeChanges &changes);
    // An undo step of the node's own brainstorm, before a change of the node is written (a label
    // committed while another brainstorm is being opened is still the previous one's).
    void pushUndoFor(const QString &nodeId);

    // The nodes, each as a whole, in one write per brainstorm and one reload of the list.
    void storeNodes(const QList<BrainstormNode> &nodes);
    // New positions of nodes of the brainstorm in one write.
    void storePositions(
        const QHash<QString, QPointF> &positions, const std::optional<QString> &brainstormId);

    // Runs a write; a failure is logged under the action's name and the node list reloaded.
    // Answers whether the write went through.
    bool guarded(const QString &action, const std::function<void()> &write);

private:
    // The list shows what is stored again; when even that cannot be read, it stays as it is.
    void reloadStoredNodes();
    std::optional<QString> createCopy(
        const BrainstormNode &source, const QString &brainstormId, double x, double y);

    model::Stores &m_stores;
    CanvasUndoHistory &m_history;
    QList<BrainstormNode> m_clipboardNodes;
    std::optional<qint64> m_clipboardImageStamp;
    ImagePicker m_pickImage;
};

} // namespace tav::brainstorm
