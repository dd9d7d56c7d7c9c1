// Changes of board cards, and the daily count of completed cards.

#include "base/clock.h"
#include "base/log.h"
#include "model/list_notifiers.h"
#include "model/repositories.h"
#include "model/stores.h"

#include <QSet>

#include <algorithm>

namespace tav::model {

// Task repository

Task TaskRepository::insertTask(const NewTask &values, const QString &id, const DateTime &now)
{
    // Orders start at 1 in an empty column. Otherwise the new card goes one past the highest order
    // in use, so gaps are not filled: orders 1, 2 and 5 give 6. The maximum is searched for, so
    // the list need not arrive sorted.
    qint64 order = 1;
    const QList<Task> column = tasksOfColumn(values.boardId, values.columnId);
    if (!column.isEmpty()) {
        const auto highest = std::max_element(column.begin(), column.end(),
            [](const Task &a, const Task &b) { return a.order < b.order; });
        order = highest->order + 1;
    }
    Task task;
    task.id = id;
    task.title = values.title;
    task.description = values.description;
    task.boardId = values.boardId;
    task.columnId = values.columnId;
    task.priority = values.priority;
    task.deadline = values.deadline;
    task.createdAt = now;
    task.tags = values.tags;
    task.order = order;
    put(task);
    return task;
}

void TaskRepository::setTaskColumn(const QString &taskId, const QString &columnId, qint64 order)
{
    const std::optional<Task> task = find(taskId);
    if (!task)
        return;
    // Only the column and the order are named here. The card is written back as a whole, so the
    // stored version has to be read first; an unknown id writes nothing.
    put(task->copyTask({.columnId = columnId, .order = order}));
}

void TaskRepository::removeTasksOfColumn(const QString &boardId, const QString &columnId)
{
    for (const Task &task : tasksOfColumn(boardId, columnId))
        remove(task.id);
}

// Stats repository

QString StatsRepository::statsDayKey(const DateTime &date)
{
    const DateTime::Fields f = date.fields();
    return QStringLiteral("%1-%2-%3").arg(f.year).arg(f.month).arg(f.day);
}

std::optional<DailyStats> StatsRepository::statsForDay(const DateTime &date) const
{
    try {
        const QString key = statsDayKey(date);
        for (const DailyStats &stats : all())
            if (statsDayKey(stats.date) == key)
                return stats;
    } catch (...) { }
    return std::nullopt;
}

// The lookup goes by day key, so any time of day finds the day's record. A new record is dated by
// year, month and day alone and is stored before it is returned; a later call that day then finds
// it instead of making a second one.
DailyStats StatsRepository::statsForDayOrNew(const DateTime &date, const IdGenerator &newId)
{
    if (std::optional<DailyStats> stored = statsForDay(date))
        return *stored;
    const DateTime::Fields f = date.fields();
    DailyStats stats;
    stats.id = newId();
    stats.date = DateTime::local(f.year, f.month, f.day);
    put(stats);
    return stats;
}

// Reads the day's record, or creates it, and stores it again with the count raised by one. The
// first completion of a day therefore writes twice: the new record, then the counted one.
DailyStats StatsRepository::countTaskCompleted(const DateTime &date, const IdGenerator &newId)
{
    const DailyStats stats = statsForDayOrNew(date, newId);
    const DailyStats counted = stats.withTasksCompleted(stats.tasksCompleted + 1);
    put(counted);
    return counted;
}

// Notifier

void TaskListNotifier::createTask(const QString &boardId, const QString &columnId,
    const QString &title, const std::optional<DateTime> &deadline, const QString &priority,
    const std::optional<QString> &description, const QStringList &tags)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    // Counted after the read-only check, so a refused creation does not show up in the usage
    // numbers.
    m_stores.countUsage(QStringLiteral("action.card_create"));
    m_stores.taskRepository().insertTask(
        NewTask {boardId, columnId, title, deadline, priority, description, tags}, m_stores.newId(),
        m_stores.clock().now());
    reloadTasks();
}

void TaskListNotifier::updateTask(const Task &task)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    m_stores.taskRepository().put(task);
    reloadTasks();
}

void TaskListNotifier::removeTask(const QString &taskId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    m_stores.taskRepository().remove(taskId);
    reloadTasks();
}

std::optional<Task> TaskListNotifier::duplicateTask(
    const Task &task, const std::optional<QString> &columnId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    TaskRepository &tasks = m_stores.taskRepository();
    // insertTask gives the copy a new id, a new creation time and the place at the end of the
    // target column, which is the source's own unless columnId is given. The completion is not
    // handed over, so a copy of a finished card starts open.
    Task copy
        = tasks.insertTask(NewTask {task.boardId, columnId.value_or(task.columnId), task.title,
                               task.deadline, task.priority, task.description, task.tags},
            m_stores.newId(), m_stores.clock().now());
    // Ids made from titles would collide for two checklists or items of the same title, so
    // every copied checklist and item gets an id of its own under the copy's id.
    const QString prefix = copy.id + QLatin1Char('-');
    // NewTask carries no checklists, so they are added to the card that insertTask has already
    // stored, and the second put below saves them. Items keep their ticks. With a copy id of "a"
    // and a fresh id of "b", a checklist gets "a-b".
    for (const Checklist &source : task.checklists) {
        Checklist checklist {prefix + m_stores.newId(), source.title, {}};
        for (const Subtask &item : source.items)
            checklist.items.append(
                Subtask {prefix + m_stores.newId(), item.title, item.isCompleted});
        copy.checklists.append(checklist);
    }
    tasks.put(copy);
    reloadTasks();
    return copy;
}

void TaskListNotifier::moveTask(const QString &taskId, const QString &columnId, qint64 order)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    TaskRepository &tasks = m_stores.taskRepository();
    const std::optional<Task> task = tasks.find(taskId);
    if (!task)
        return;
    // Kept from before the move, because afterwards the stored card names only the new column. A
    // change of order within one column skips the completion step, so it neither counts nor stamps
    // the card again.
    const QString oldColumnId = task->columnId;
    tasks.setTaskColumn(taskId, columnId, order);
    if (oldColumnId != columnId)
        stampDoneColumnMove(taskId, oldColumnId, columnId);
    reloadTasks();
}

// The completion that follows a move into or out of the board's done column. The move itself is
// already stored; a failure here is logged and does not undo it.
void TaskListNotifier::stampDoneColumnMove(
    const QString &taskId, const QString &oldColumnId, const QString &newColumnId)
{
    TaskRepository &tasks = m_stores.taskRepository();
    try {
        // Read again after the move: writing a copy of the earlier card would put it back into its
        // old column.
        const std::optional<Task> task = tasks.find(taskId);
        if (!task)
            return;
        const std::optional<Board> board = m_stores.boardRepository().find(task->boardId);
        if (!board)
            return;
        const std::optional<QString> doneColumnId = BoardRepository::doneColumnOf(*board);
        if (!doneColumnId)
            return;
        // Entering the done column counts the completion, stamps the time and remembers where the
        // card came from; leaving it clears both fields. A move between two other columns changes
        // neither.
        if (newColumnId == *doneColumnId) {
            const DateTime now = m_stores.clock().now();
            countCompletion(now);
            tasks.put(task->copyTask({.completedAt = now, .previousColumnId = oldColumnId}));
        } else if (oldColumnId == *doneColumnId) {
            tasks.put(task->copyTask({.clearCompletedAt = true, .clearPreviousColumnId = true}));
        }
    } catch (const std::exception &error) {
        logError(
            QStringLiteral("Erledigt-Status der Aufgabe konnte nicht gespeichert werden"), error);
    }
}

// Raises the day's count of completed tasks. A lost count must not cost the card its
// completion, so a failure is logged and the caller goes on.
void TaskListNotifier::countCompletion(const DateTime &now)
{
    try {
        // The same time serves the count and the caller's stamp, so both fall on the same day even
        // around midnight.
        m_stores.statsRepository().countTaskCompleted(now, [this] { return m_stores.newId(); });
    } catch (const std::exception &error) {
        logError(QStringLiteral("Tagesstatistik konnte nicht gespeichert werden"), error);
    }
}

void TaskListNotifier::toggleTaskDone(const QString &taskId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    TaskRepository &tasks = m_stores.taskRepository();
    const std::optional<Task> task = tasks.find(taskId);
    if (!task)
        return;
    // The presence of completedAt alone decides the direction. The card stays in its column and
    // previousColumnId is not passed. Reopening does not lower the day's count, so finishing the
    // card again counts once more.
    if (!task->completedAt) {
        const DateTime now = m_stores.clock().now();
        countCompletion(now);
        tasks.put(task->copyTask({.completedAt = now}));
    } else {
        tasks.put(task->copyTask({.clearCompletedAt = true}));
    }
    reloadTasks();
}

void TaskListNotifier::deleteColumnTasks(const QString &boardId, const QString &columnId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    m_stores.taskRepository().removeTasksOfColumn(boardId, columnId);
    reloadTasks();
}

// Brings the stored cards back to the snapshot: cards added since are removed, deleted ones return
// under their old ids, and changed ones are overwritten. The snapshot must cover everything
// value() lists, because a listed card missing from it is deleted.
void TaskListNotifier::restoreTasks(const QList<Task> &snapshot)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    QSet<QString> kept;
    for (const Task &task : snapshot)
        kept.insert(task.id);
    TaskRepository &tasks = m_stores.taskRepository();
    // A copy of its own, so the loop does not depend on the notifier's list staying unchanged
    // while cards are removed.
    const QList<Task> current = value();
    for (const Task &task : current)
        if (!kept.contains(task.id))
            tasks.remove(task.id);
    for (const Task &task : snapshot)
        tasks.put(task);
    reloadTasks();
}

} // namespace tav::model
