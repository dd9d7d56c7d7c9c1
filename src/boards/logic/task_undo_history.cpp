#include "boards/logic/task_undo_history.h"

#include "model/stores.h"

#include <QSet>

namespace tav::boards {

TaskUndoHistory::TaskUndoHistory(model::Stores &stores, QObject *parent)
    : QObject(parent)
    , m_stores(stores)
    , m_revision(stores.storageRevision())
{
    connect(&stores.tasks(), &model::TaskListNotifier::tasksWritten, this,
        &TaskUndoHistory::onTasksWritten);
    // Opening a profile raises the storage revision and publishes the current space id again.
    connect(
        &stores.currentSpaceId(), &NotifierBase::changed, this, &TaskUndoHistory::onSpaceIdChanged);
}

QString TaskUndoHistory::currentSpace() const
{
    return m_stores.currentSpaceId().value();
}

void TaskUndoHistory::onSpaceIdChanged()
{
    if (m_stores.storageRevision() == m_revision)
        return;
    m_revision = m_stores.storageRevision();
    clear();
}

void TaskUndoHistory::clear()
{
    m_stacks.clear();
    if (m_open)
        m_open = Step {currentSpace(), {}, {}};
    emit historyChanged();
}

void TaskUndoHistory::record(const std::function<void()> &change)
{
    beginStep();
    struct End
    {
        TaskUndoHistory &history;
        ~End() { history.endStep(); }
    } end {*this};
    change();
}

void TaskUndoHistory::beginStep()
{
    if (m_depth++ == 0)
        m_open = Step {currentSpace(), {}, {}};
}

void TaskUndoHistory::endStep()
{
    if (m_depth == 0)
        return;
    if (--m_depth == 0)
        commitOpenStep();
}

void TaskUndoHistory::onTasksWritten(const QList<model::TaskWrite> &writes)
{
    if (m_restoring || !m_open)
        return;
    for (const model::TaskWrite &write : writes) {
        auto entry = m_open->entries.find(write.id);
        if (entry == m_open->entries.end()) {
            m_open->order.append(write.id);
            m_open->entries.insert(write.id, Entry {write.before, write.after});
        } else {
            entry->after = write.after;
        }
    }
}

void TaskUndoHistory::commitOpenStep()
{
    if (!m_open)
        return;
    Step step = std::move(*m_open);
    m_open.reset();
    // Tasks that ended as they began were not changed by the step.
    QStringList kept;
    for (const QString &id : step.order) {
        const Entry &entry = step.entries[id];
        if (entry.before == entry.after)
            step.entries.remove(id);
        else
            kept.append(id);
    }
    step.order = kept;
    if (step.order.isEmpty())
        return;
    Stacks &stacks = m_stacks[step.spaceId];
    stacks.undo.append(std::move(step));
    while (stacks.undo.size() > kCap)
        stacks.undo.removeFirst();
    stacks.redo.clear();
    emit historyChanged();
}

bool TaskUndoHistory::canPlace(const model::Task &task, const QString &spaceId) const
{
    const std::optional<model::Board> board = m_stores.boardRepository().find(task.boardId);
    if (!board || board->spaceId.value_or(model::kPersonalSpaceId) != spaceId)
        return false;
    for (const model::BoardColumn &column : board->columns)
        if (column.id == task.columnId)
            return true;
    return false;
}

bool TaskUndoHistory::restore(const Step &step, bool toBefore)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return false;
    model::TaskRepository &tasks = m_stores.taskRepository();
    QList<model::Task> snapshot;
    QSet<QString> only;
    for (const QString &id : step.order) {
        const Entry &entry = step.entries[id];
        const std::optional<model::Task> &expected = toBefore ? entry.after : entry.before;
        const std::optional<model::Task> &target = toBefore ? entry.before : entry.after;
        const std::optional<model::Task> stored = tasks.find(id);
        // Changed since (by a co-worker, the local API or another step): it stays as stored.
        if (stored != expected)
            continue;
        // Only tasks of the step's space are touched, and a task comes back only onto a board
        // and column that still exist.
        if (target ? !canPlace(*target, step.spaceId)
                   : !(stored && canPlace(*stored, step.spaceId)))
            continue;
        only.insert(id);
        if (target)
            snapshot.append(*target);
    }
    if (only.isEmpty())
        return true;
    struct Restoring
    {
        bool &flag;
        ~Restoring() { flag = false; }
    } restoring {m_restoring};
    m_restoring = true;
    m_stores.tasks().restoreTasks(snapshot, only);
    return true;
}

bool TaskUndoHistory::undo()
{
    const QString space = currentSpace();
    auto stacks = m_stacks.find(space);
    if (m_open || stacks == m_stacks.end() || stacks->undo.isEmpty())
        return false;
    const Step step = stacks->undo.last();
    if (!restore(step, true))
        return false;
    Stacks &after = m_stacks[space];
    after.undo.removeLast();
    after.redo.append(step);
    emit historyChanged();
    return true;
}

bool TaskUndoHistory::redo()
{
    const QString space = currentSpace();
    auto stacks = m_stacks.find(space);
    if (m_open || stacks == m_stacks.end() || stacks->redo.isEmpty())
        return false;
    const Step step = stacks->redo.last();
    if (!restore(step, false))
        return false;
    Stacks &after = m_stacks[space];
    after.redo.removeLast();
    after.undo.append(step);
    emit historyChanged();
    return true;
}

int TaskUndoHistory::undoCount(const QString &spaceId) const
{
    const auto stacks = m_stacks.constFind(spaceId);
    return stacks == m_stacks.constEnd() ? 0 : int(stacks->undo.size());
}

int TaskUndoHistory::redoCount(const QString &spaceId) const
{
    const auto stacks = m_stacks.constFind(spaceId);
    return stacks == m_stacks.constEnd() ? 0 : int(stacks->redo.size());
}

} // namespace tav::boards
