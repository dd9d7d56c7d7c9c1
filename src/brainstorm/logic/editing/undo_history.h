#pragma once

// The undo history of the canvas: whole snapshots of a brainstorm's nodes, kept per brainstorm,
// and undo groups that fold a gesture writing many times into one step (or none, when the
// gesture changed nothing).
//
// Each snapshot belongs to the brainstorm selected when it was taken; undo and redo write only
// into that brainstorm, and a brainstorm's stacks survive switching away and back. Each step
// also keeps the ids of the nodes this client wrote since its snapshot: in a space shared with
// co-workers only those nodes are restored, so co-workers' changes stay; in the personal space
// the whole list is restored.

#include "model/records/brainstorm_node.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

using model::BrainstormNode;

class CanvasUndoHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCap = 50;

    explicit CanvasUndoHistory(model::Stores &stores, QObject *parent = nullptr);

    // Copies of the selected brainstorm's nodes in node-list order; empty when none is selected.
    QList<BrainstormNode> nodeSnapshot() const;

    // Unless a group is open: takes a snapshot of the brainstorm (the selected one when none is
    // named) onto its undo stack (dropping the oldest beyond 50) and empties its redo stack.
    // The writes that follow belong to that step.
    void pushUndo();
    void pushUndo(const QString &brainstormId);
    // The first key of a gesture takes the one snapshot; nested keys add none.
    void beginUndoGroup(const QString &key);
    // Closing the last open key drops the gesture's snapshot when the nodes still equal it.
    void endUndoGroup(const QString &key);
    bool isGroupOpen(const QString &key) const { return m_openGroups.contains(key); }
    bool hasOpenGroup() const { return !m_openGroups.isEmpty(); }

    // Undo and redo of the selected brainstorm; false when its stack was empty or none is
    // selected. The caller clears the selection afterwards.
    bool undo();
    bool redo();

    bool canUndo() const;
    bool canRedo() const;
    int undoCount(const QString &brainstormId) const;
    int redoCount(const QString &brainstormId) const;
    // The snapshots of a brainstorm's stacks, oldest first (for tests and diagnostics).
    QList<QList<BrainstormNode>> undoSnapshots(const QString &brainstormId) const;

    // The text equality of snapshots: each node's JSON map, joined with "|".
    static QString snapshotText(const QList<BrainstormNode> &nodes);

signals:
    // The stacks of the selected brainstorm changed, or another brainstorm was selected (for
    // enabling undo and redo controls).
    void historyChanged();

private:
    struct Step
    {
        QList<BrainstormNode> nodes;
        QSet<QString> touched; // nodes this client wrote since the snapshot was taken
    };
    struct Stacks
    {
        QList<Step> undo;
        QList<Step> redo;
    };

    QString selectedBrainstorm() const;
    QList<BrainstormNode> snapshotOf(const QString &brainstormId) const;
    bool restoresEverything() const;
    void restore(const QString &brainstormId, const Step &step);
    void onNodesWritten(const QSet<QString> &ids);

    model::Stores &m_stores;
    QHash<QString, Stacks> m_stacks;
    QSet<QString> m_openGroups;
    QString m_groupBrainstorm; // where the open gesture's snapshot went
    QString m_lastPushed; // the brainstorm whose step the writes outside a gesture belong to
    bool m_restoring = false;
};

} // namespace tav::brainstorm
