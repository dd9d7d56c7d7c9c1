#include "boards/logic/task_undo_history.h"

#include "model/repositories/stores.h"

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
    Recording recording(*this);
    change();
}

TaskUndoHistory::Recording::Recording(TaskUndoHistory &history)
    : m_history(history)
{
    ++m_history.m_recording;
}

TaskUndoHistory::Recording::~Recording()
{
    --m_history.m_recording;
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
    if (m_restoring || !m_open || m_recording == 0)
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

TaskUndoHistory::Restored TaskUndoHistory::restore(const Step &step, bool toBefore)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return Restored::refused;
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
        // and column that still exist: no column would show it otherwise.
        if (target ? !canPlace(*target, step.spaceId)
                   : !(stored && canPlace(*stored, step.spaceId)))
            continue;
        only.insert(id);
        if (target)
            snapshot.append(*target);
    }
    if (only.isEmpty())
        return Restored::nothing;
    struct Restoring
    {
        bool &flag;
        ~Restoring() { flag = false; }
    } restoring {m_restoring};
    m_restoring = true;
    m_stores.tasks().restoreTasks(snapshot, only);
    return Restored::done;
}

bool TaskUndoHistory::step(bool back)
{
    const QString space = currentSpace();
    bool dropped = false;
    const auto finish = [&](bool done) {
        if (done || dropped)
            emit historyChanged();
        return done;
    };
    while (!m_open) {
        auto stacks = m_stacks.find(space);
        if (stacks == m_stacks.end())
            break;
        QList<Step> &from = back ? stacks->undo : stacks->redo;
        if (from.isEmpty())
            break;
        const Step step = from.last();
        const Restored restored = restore(step, back);
        if (restored == Restored::refused)
            return finish(false);
        Stacks &after = m_stacks[space];
        (back ? after.undo : after.redo).removeLast();
        // A step of which nothing can be put back any more (its cards were changed since, or
        // their column or board is gone) is dropped, and the key acts on the step before it:
        // it would otherwise take a key press that shows nothing, and come back on the other
        // list the same way.
        if (restored == Restored::nothing) {
            dropped = true;
            continue;
        }
        (back ? after.redo : after.undo).append(step);
        return finish(true);
    }
    return finish(false);
}

bool TaskUndoHistory::undo()
{
    return step(true);
}

bool TaskUndoHistory::redo()
{
    return step(false);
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
