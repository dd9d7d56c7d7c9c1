/*
 * Derives changed tasks and checklists from full copies; optional task fields that can be removed
 * go through one helper that decides between clearing, replacing and keeping.
 */
#include "model/records/task.h"

namespace tav::model {

namespace {

// A field with a clear flag: the flag wins, then a given value, else the current one.
template <typename T>
std::optional<T> cleared(bool clear, const std::optional<T> &given, const std::optional<T> &current)
{
    if (clear)
        return std::nullopt;
    // An empty given means no change, which is why removal needs its own flag.
    return given ? given : current;
}

} // namespace

Checklist Checklist::copyChecklist(const ChecklistChanges &changes) const
{
    Checklist c = *this;
    c.title = changes.title.value_or(title);
    if (changes.items)
        c.items = *changes.items;
    return c;
}

// Moving a card through columnId changes that field alone; completedAt, previousColumnId and order
// follow only when the same changes carry them.
Task Task::copyTask(const TaskChanges &changes) const
{
    Task t = *this;
    t.title = changes.title.value_or(title);
    t.description = cleared(changes.clearDescription, changes.description, description);
    t.columnId = changes.columnId.value_or(columnId);
    t.priority = changes.priority.value_or(priority);
    t.deadline = cleared(changes.clearDeadline, changes.deadline, deadline);
    t.completedAt = cleared(changes.clearCompletedAt, changes.completedAt, completedAt);
    // An empty list still counts as given and removes all tags, while an unset one keeps them.
    if (changes.tags)
        t.tags = *changes.tags;
    if (changes.subtasks)
        t.subtasks = *changes.subtasks;
    t.order = changes.order.value_or(order);
    if (changes.comments)
        t.comments = *changes.comments;
    if (changes.checklists)
        t.checklists = *changes.checklists;
    t.previousColumnId
        = cleared(changes.clearPreviousColumnId, changes.previousColumnId, previousColumnId);
    return t;
}

} // namespace tav::model
