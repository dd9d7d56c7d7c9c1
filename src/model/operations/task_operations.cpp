// Changes of board cards, and the daily count of completed cards.

#include "base/clock.h"
#include "base/log.h"
#include "model/repositories/list_notifiers.h"
#include "model/repositories/repositories.h"
#include "model/repositories/stores.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tav::model {

namespace {

// The tasks one operation writes: each one's stored value before its first write, and, when the
// operation is done, the stored value after it.
class TaskWriteLog
{
public:
    explicit TaskWriteLog(TaskRepository &tasks)
        : m_tasks(tasks)
    { }

    // Call before writing or deleting the task; the first call keeps its stored value.
    void willWrite(const QString &id) { willWrite(id, m_tasks.find(id)); }
    void willWrite(const QString &id, const std::optional<Task> &stored)
    {
        if (m_before.contains(id))
            return;
        m_order.append(id);
        m_before.insert(id, stored);
    }
    bool isEmpty() const { return m_order.isEmpty(); }

    // The written tasks that changed, as stored now.
    QList<TaskWrite> finish() const
    {
        QList<TaskWrite> out;
        for (const QString &id : m_order) {
            std::optional<Task> after;
            try {
                after = m_tasks.find(id);
            } catch (...) {
                continue;
            }
            const std::optional<Task> &before = m_before.value(id);
            if (before != after)
                out.append(TaskWrite {id, before, after});
        }
        return out;
    }

private:
    TaskRepository &m_tasks;
    QStringList m_order;
    QHash<QString, std::optional<Task>> m_before;
};

// Runs the writes of an operation and reports what they wrote, also when a write fails midway
// (what was written stays written).
template <typename Writes>
void reportWrites(TaskListNotifier &notifier, TaskWriteLog &log, Writes writes)
{
    try {
        writes();
    } catch (...) {
        if (const QList<TaskWrite> written = log.finish(); !written.isEmpty())
            emit notifier.tasksWritten(written);
        throw;
    }
    if (const QList<TaskWrite> written = log.finish(); !written.isEmpty())
        emit notifier.tasksWritten(written);
}

// The column as shown: its cards by order, equal orders keeping the list's order.
void sortShown(QList<Task> &cards)
{
    std::stable_sort(
        cards.begin(), cards.end(), [](const Task &a, const Task &b) { return a.order < b.order; });
}

} // namespace

// Task repository

Task TaskRepository::insertTask(const NewTask &values, const QString &id, const DateTime &now)
{
    Task task = newTask(values, id, now);
    put(task);
    return task;
}

Task TaskRepository::newTask(const NewTask &values, const QString &id, const DateTime &now) const
{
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
    return task;
}

void TaskRepository::setTaskColumn(const QString &taskId, const QString &columnId, qint64 order)
{
    const std::optional<Task> task = find(taskId);
    if (!task)
        return;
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

DailyStats StatsRepository::countTaskCompleted(const DateTime &date, const IdGenerator &newId)
{
    const DailyStats stats = statsForDayOrNew(date, newId);
    const DailyStats counted = stats.withTasksCompleted(stats.tasksCompleted + 1);
    put(counted);
    return counted;
}

// Notifier

std::optional<Task> TaskListNotifier::createTask(const QString &boardId, const QString &columnId,
    const QString &title, const std::optional<DateTime> &deadline, const QString &priority,
    const std::optional<QString> &description, const QStringList &tags)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    m_stores.countUsage(QStringLiteral("action.card_create"));
    TaskRepository &tasks = m_stores.taskRepository();
    TaskWriteLog log(tasks);
    const QString id = m_stores.newId();
    Task task;
    reportWrites(*this, log, [&] {
        log.willWrite(id, std::nullopt);
        task = tasks.insertTask(
            NewTask {boardId, columnId, title, deadline, priority, description, tags}, id,
            m_stores.clock().now());
    });
    reloadTasks();
    return task;
}

void TaskListNotifier::updateTask(const Task &task)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    TaskRepository &tasks = m_stores.taskRepository();
    TaskWriteLog log(tasks);
    reportWrites(*this, log, [&] {
        log.willWrite(task.id);
        tasks.put(task);
    });
    // The one task changes in the list as stored; reading 10,000 tasks back for it would be
    // most of a tick in the task dialog. A task the list lacks (a new one) comes in by a reload,
    // in key order.
    const QList<Task> &list = value();
    const auto at = std::find_if(
        list.cbegin(), list.cend(), [&](const Task &listed) { return listed.id == task.id; });
    if (at == list.cend()) {
        reloadTasks();
        return;
    }
    edit([index = at - list.cbegin(), &task](QList<Task> &tasks) { tasks[index] = task; });
}

void TaskListNotifier::removeTask(const QString &taskId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    TaskRepository &tasks = m_stores.taskRepository();
    TaskWriteLog log(tasks);
    reportWrites(*this, log, [&] {
        log.willWrite(taskId);
        tasks.remove(taskId);
    });
    reloadTasks();
}

std::optional<Task> TaskListNotifier::duplicateTask(
    const Task &task, const std::optional<QString> &columnId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    TaskRepository &tasks = m_stores.taskRepository();
    TaskWriteLog log(tasks);
    const QString id = m_stores.newId();
    Task copy;
    reportWrites(*this, log, [&] {
        log.willWrite(id, std::nullopt);
        copy = tasks.newTask(NewTask {task.boardId, columnId.value_or(task.columnId), task.title,
                                 task.deadline, task.priority, task.description, task.tags},
            id, m_stores.clock().now());
        // Ids made from titles would collide for two checklists or items of the same title, so
        // every copied checklist and item gets an id of its own under the copy's id.
        const QString prefix = copy.id + QLatin1Char('-');
        for (const Checklist &source : task.checklists) {
            Checklist checklist {prefix + m_stores.newId(), source.title, {}};
            for (const Subtask &item : source.items)
                checklist.items.append(
                    Subtask {prefix + m_stores.newId(), item.title, item.isCompleted});
            copy.checklists.append(checklist);
        }
        // One write: the copy is never stored without its checklists.
        tasks.put(copy);
    });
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
    const QString oldColumnId = task->columnId;
    TaskWriteLog log(tasks);
    reportWrites(*this, log, [&] {
        log.willWrite(taskId, task);
        tasks.setTaskColumn(taskId, columnId, order);
        if (oldColumnId != columnId)
            stampDoneColumnMove(taskId, oldColumnId, columnId);
    });
    reloadTasks();
}

void TaskListNotifier::dropTask(const QString &taskId, const QString &columnId, qsizetype index)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    TaskRepository &tasks = m_stores.taskRepository();
    const std::optional<Task> task = tasks.find(taskId);
    if (!task)
        return;
    const std::optional<Board> board = m_stores.boardRepository().find(task->boardId);
    if (!board
        || std::none_of(board->columns.begin(), board->columns.end(),
            [&](const BoardColumn &c) { return c.id == columnId; }))
        return;

    QList<Task> column;
    qsizetype shownAt = -1; // the card's place in its column as shown now, when it stays there
    {
        QList<Task> shown;
        for (const Task &t : tasks.all())
            if (t.boardId == task->boardId && t.columnId == columnId)
                shown.append(t);
        sortShown(shown);
        for (const Task &t : shown) {
            if (t.id == taskId)
                shownAt = column.size();
            else
                column.append(t);
        }
    }
    const qsizetype landing = std::clamp<qsizetype>(index, 0, column.size());
    // Dropped where it stands: nothing to write.
    if (task->columnId == columnId && shownAt == landing)
        return;

    const QString oldColumnId = task->columnId;
    Task moved = task->copyTask({.columnId = columnId});
    std::optional<DateTime> completed;
    if (oldColumnId != columnId) {
        // The completion of a move into or out of the board's done column, in the same write.
        if (const std::optional<QString> done = BoardRepository::doneColumnOf(*board)) {
            if (columnId == *done) {
                const DateTime now = m_stores.clock().now();
                completed = now;
                moved = moved.copyTask({.completedAt = now, .previousColumnId = oldColumnId});
            } else if (oldColumnId == *done) {
                moved = moved.copyTask({.clearCompletedAt = true, .clearPreviousColumnId = true});
            }
        }
    }
    column.insert(landing, moved);

    TaskWriteLog log(tasks);
    reportWrites(*this, log, [&] {
        for (qsizetype i = 0; i < column.size(); ++i) {
            const Task &card = column[i];
            const Task &before = card.id == taskId ? *task : card;
            const Task after = card.copyTask({.order = i});
            if (after == before)
                continue;
            log.willWrite(card.id, before);
            tasks.put(after);
        }
    });
    // Counted once the completed card is stored: a failed write counts nothing.
    if (completed)
        countCompletion(*completed);
    reloadTasks();
}

// The completion that follows a move into or out of the board's done column. The move itself is
// already stored; a failure here is logged and does not undo it.
void TaskListNotifier::stampDoneColumnMove(
    const QString &taskId, const QString &oldColumnId, const QString &newColumnId)
{
    TaskRepository &tasks = m_stores.taskRepository();
    try {
        const std::optional<Task> task = tasks.find(taskId);
        if (!task)
            return;
        const std::optional<Board> board = m_stores.boardRepository().find(task->boardId);
        if (!board)
            return;
        const std::optional<QString> doneColumnId = BoardRepository::doneColumnOf(*board);
        if (!doneColumnId)
            return;
        if (newColumnId == *doneColumnId) {
            const DateTime now = m_stores.clock().now();
            tasks.put(task->copyTask({.completedAt = now, .previousColumnId = oldColumnId}));
            countCompletion(now);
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
    TaskWriteLog log(tasks);
    reportWrites(*this, log, [&] {
        log.willWrite(taskId, task);
        if (!task->completedAt) {
            const DateTime now = m_stores.clock().now();
            tasks.put(task->copyTask({.completedAt = now}));
            countCompletion(now);
        } else {
            tasks.put(task->copyTask({.clearCompletedAt = true}));
        }
    });
    reloadTasks();
}

void TaskListNotifier::deleteColumnTasks(const QString &boardId, const QString &columnId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    TaskRepository &tasks = m_stores.taskRepository();
    TaskWriteLog log(tasks);
    reportWrites(*this, log, [&] {
        for (const Task &task : tasks.tasksOfColumn(boardId, columnId)) {
            log.willWrite(task.id, task);
            tasks.remove(task.id);
        }
    });
    reloadTasks();
}

void TaskListNotifier::restoreTasks(
    const QList<Task> &snapshot, const std::optional<QSet<QString>> &only)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    QHash<QString, qsizetype> kept;
    for (qsizetype i = 0; i < snapshot.size(); ++i)
        kept.insert(snapshot[i].id, i);
    TaskRepository &tasks = m_stores.taskRepository();
    TaskWriteLog log(tasks);
    reportWrites(*this, log, [&] {
        if (only) {
            // Each listed task alone: written back as the snapshot holds it, or deleted.
            for (const QString &id : *only) {
                const std::optional<Task> stored = tasks.find(id);
                log.willWrite(id, stored);
                if (const auto at = kept.constFind(id); at != kept.constEnd())
                    tasks.put(snapshot[*at]);
                else if (stored)
                    tasks.remove(id);
            }
            return;
        }
        const QList<Task> current = value();
        for (const Task &task : current)
            if (!kept.contains(task.id)) {
                log.willWrite(task.id);
                tasks.remove(task.id);
            }
        for (const Task &task : snapshot) {
            log.willWrite(task.id);
            tasks.put(task);
        }
    });
    reloadTasks();
}

} // namespace tav::model
