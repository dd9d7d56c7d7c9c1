/*
 * Keeps an undo and a redo stack of node snapshots for each brainstorm. pushUndo has to run before
 * a change is written, since it copies the list as it stands; the ids reported by later writes are
 * then added to that step as touched. Undo and redo exchange the current state for a stored one
 * and carry the touched ids across. An open group suppresses further pushes, so a whole gesture
 * makes one step, and m_restoring keeps the history's own writes from counting as edits.
 */
#include "brainstorm/logic/editing/undo_history.h"

#include "model/forms/record_json.h"
#include "model/repositories/stores.h"

namespace tav::brainstorm {

CanvasUndoHistory::CanvasUndoHistory(model::Stores &stores, QObject *parent)
    : QObject(parent)
    , m_stores(stores)
{
    connect(&m_stores.nodes(), &model::NodeListNotifier::nodesWritten, this,
        &CanvasUndoHistory::onNodesWritten);
    // Another brainstorm shows its own stacks.
    connect(&m_stores.selectedBrainstormId(), &NotifierBase::changed, this,
        &CanvasUndoHistory::historyChanged);
}

QString CanvasUndoHistory::selectedBrainstorm() const
{
    return m_stores.selectedBrainstormId().value().value_or(QString());
}

QList<BrainstormNode> CanvasUndoHistory::snapshotOf(const QString &brainstormId) const
{
    QList<BrainstormNode> out;
    if (brainstormId.isEmpty())
        return out;
    for (const BrainstormNode &node : m_stores.nodes().value())
        if (node.mindmapId == brainstormId)
            out.append(node);
    return out;
}

QList<BrainstormNode> CanvasUndoHistory::nodeSnapshot() const
{
    return snapshotOf(selectedBrainstorm());
}

// Serves as an equality test for snapshots. Node order matters: the same nodes in another order
// give a different text.
QString CanvasUndoHistory::snapshotText(const QList<BrainstormNode> &nodes)
{
    QString text;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('|');
        text += QString::fromStdString(model::nodeToJson(nodes[i]).dump());
    }
    return text;
}

void CanvasUndoHistory::pushUndo()
{
    pushUndo(selectedBrainstorm());
}

void CanvasUndoHistory::pushUndo(const QString &brainstormId)
{
    // The group's first key has already taken the snapshot for everything inside it.
    if (!m_openGroups.isEmpty())
        return;
    // Without a brainstorm the snapshot is empty and belongs nowhere: undoing it could only
    // write into a brainstorm it was never taken from.
    if (brainstormId.isEmpty())
        return;
    // Remembered so that onNodesWritten credits later writes to this brainstorm even if another
    // one is selected meanwhile.
    m_lastPushed = brainstormId;
    Stacks &stacks = m_stacks[brainstormId];
    stacks.undo.append(Step {snapshotOf(brainstormId), {}});
    while (stacks.undo.size() > kCap)
        stacks.undo.removeFirst();
    // The redo states followed from a state that the new edit is about to replace.
    stacks.redo.clear();
    emit historyChanged();
}

void CanvasUndoHistory::beginUndoGroup(const QString &key)
{
    if (m_openGroups.contains(key))
        return;
    if (m_openGroups.isEmpty()) {
        pushUndo();
        // Fixed for the life of the group, so changing the selection during a gesture does not
        // redirect its writes or its closing comparison.
        m_groupBrainstorm = selectedBrainstorm();
    }
    m_openGroups.insert(key);
}

void CanvasUndoHistory::endUndoGroup(const QString &key)
{
    // With two keys open, ending the first only removes it; the comparison below waits for the
    // last. An unknown key does nothing.
    if (!m_openGroups.remove(key) || !m_openGroups.isEmpty())
        return;
    const QString brainstormId = m_groupBrainstorm;
    m_groupBrainstorm.clear();
    auto stacks = m_stacks.find(brainstormId);
    if (stacks == m_stacks.end() || stacks->undo.isEmpty())
        return;
    // A gesture that changed nothing leaves no step behind, so undo never appears to do nothing
    // because of it.
    if (snapshotText(stacks->undo.last().nodes) == snapshotText(snapshotOf(brainstormId))) {
        stacks->undo.removeLast();
        emit historyChanged();
    }
}

// In a personal space, or without one, the whole snapshot is put back. Otherwise only touched
// nodes are, which leaves other people's changes to the remaining nodes in place.
bool CanvasUndoHistory::restoresEverything() const
{
    const std::optional<model::Space> &space = m_stores.currentSpace().value();
    return !space || space->isPersonal;
}

void CanvasUndoHistory::restore(const QString &brainstormId, const Step &step)
{
    // A failing write leaves the flag as it was before.
    struct Restoring
    {
        bool &flag;
        ~Restoring() { flag = false; }
    } restoring {m_restoring};
    // Set before the write, so that onNodesWritten ignores the ids this write reports.
    m_restoring = true;
    const std::optional<QSet<QString>> only
        = restoresEverything() ? std::nullopt : std::optional<QSet<QString>>(step.touched);
    m_stores.nodes().replaceBrainstormNodes(brainstormId, step.nodes, only);
}

bool CanvasUndoHistory::undo()
{
    const QString brainstormId = selectedBrainstorm();
    auto stacks = m_stacks.find(brainstormId);
    if (brainstormId.isEmpty() || stacks == m_stacks.end() || stacks->undo.isEmpty())
        return false;
    // The stacks change only once the snapshot is written back: a failing write keeps the step.
    const Step step = stacks->undo.last();
    // Must be taken before the restore overwrites the list, as it becomes the redo step.
    const QList<BrainstormNode> current = snapshotOf(brainstormId);
    restore(brainstormId, step);
    // Looked up again because handlers run by the write could change m_stacks and leave the
    // earlier iterator stale.
    Stacks &after = m_stacks[brainstormId];
    after.undo.removeLast();
    // With undo steps A, B and current state C, undoing restores B and leaves A to undo and C to
    // redo; redoing then restores C and puts B back.
    after.redo.append(Step {current, step.touched});
    emit historyChanged();
    return true;
}

bool CanvasUndoHistory::redo()
{
    const QString brainstormId = selectedBrainstorm();
    auto stacks = m_stacks.find(brainstormId);
    if (brainstormId.isEmpty() || stacks == m_stacks.end() || stacks->redo.isEmpty())
        return false;
    const Step step = stacks->redo.last();
    const QList<BrainstormNode> current = snapshotOf(brainstormId);
    restore(brainstormId, step);
    Stacks &after = m_stacks[brainstormId];
    after.redo.removeLast();
    // Appended directly, because pushUndo would clear the redo steps that remain.
    after.undo.append(Step {current, step.touched});
    emit historyChanged();
    return true;
}

void CanvasUndoHistory::onNodesWritten(const QSet<QString> &ids)
{
    if (m_restoring)
        return;
    // The write belongs to the step whose snapshot was taken last: the open gesture's, or the
    // newest one pushed.
    const QString brainstormId = m_openGroups.isEmpty() ? m_lastPushed : m_groupBrainstorm;
    auto stacks = m_stacks.find(brainstormId);
    if (stacks == m_stacks.end() || stacks->undo.isEmpty())
        return;
    // Several writes after one push all add to the same step, so its touched set grows until the
    // next push.
    stacks->undo.last().touched.unite(ids);
}

bool CanvasUndoHistory::canUndo() const
{
    return undoCount(selectedBrainstorm()) > 0;
}

bool CanvasUndoHistory::canRedo() const
{
    return redoCount(selectedBrainstorm()) > 0;
}

int CanvasUndoHistory::undoCount(const QString &brainstormId) const
{
    // constFind leaves the map unchanged, so asking about an unknown brainstorm creates no empty
    // stacks.
    const auto stacks = m_stacks.constFind(brainstormId);
    return stacks == m_stacks.constEnd() ? 0 : int(stacks->undo.size());
}

int CanvasUndoHistory::redoCount(const QString &brainstormId) const
{
    const auto stacks = m_stacks.constFind(brainstormId);
    return stacks == m_stacks.constEnd() ? 0 : int(stacks->redo.size());
}

QList<QList<BrainstormNode>> CanvasUndoHistory::undoSnapshots(const QString &brainstormId) const
{
    // The snapshots come out oldest first, in the order they were pushed.
    QList<QList<BrainstormNode>> out;
    const auto stacks = m_stacks.constFind(brainstormId);
    if (stacks != m_stacks.constEnd())
        for (const Step &step : stacks->undo)
            out.append(step.nodes);
    return out;
}

} // namespace tav::brainstorm
