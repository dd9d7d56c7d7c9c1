/*
 * Turns one user action on a task into a changed copy, or none when nothing would change, which
 * lets the caller skip the write. The given task is left alone: list edits work on a copy of the
 * list, which then goes to copyTask. Edits inside a checklist run through withChecklist. New ids
 * and the completion time are passed in by the caller, so the same arguments give the same result.
 */
#include "boards/logic/task_edits.h"

#include "boards/logic/task_detail_rules.h"

namespace tav::boards {

namespace {

// The task with one checklist changed by `change`, which answers whether it changed anything;
// none when the checklist is gone or nothing changed.
template <typename Change>
TaskEditResult withChecklist(const model::Task &task, const QString &checklistId, Change change)
{
    QList<model::Checklist> checklists = task.checklists;
    for (model::Checklist &checklist : checklists) {
        if (checklist.id != checklistId)
            continue;
        // The change is made on the copied list, so an answer of false drops the copy. The search
        // also ends here: the first checklist with the id is the one that counts.
        if (!change(checklist))
            return std::nullopt;
        return task.copyTask({.checklists = checklists});
    }
    return std::nullopt;
}

} // namespace

TaskEditResult editTitle(const model::Task &task, const QString &typed)
{
    const QString title = typed.trimmed();
    // A blank title is refused and does not clear the old one. Typing "  Plan " over "Plan" is no
    // change, as the trimmed text is compared.
    if (title.isEmpty() || title == task.title)
        return std::nullopt;
    return task.copyTask({.title = title});
}

TaskEditResult editDescription(const model::Task &task, const QString &typed)
{
    const QString text = typed.trimmed();
    // Blank text means removal, which in turn answers none if there was no description.
    if (text.isEmpty())
        return removeDescription(task);
    // An absent description equals no text, so the first one typed counts as a change.
    if (task.description == text)
        return std::nullopt;
    return task.copyTask({.description = text});
}

TaskEditResult removeDescription(const model::Task &task)
{
    if (!task.description)
        return std::nullopt;
    // Clearing has its own flag, because edits of other fields, such as editTitle, leave the
    // description out and must not remove it.
    return task.copyTask({.clearDescription = true});
}

TaskEditResult setCompletion(const model::Task &task, bool done, const DateTime &now)
{
    // Only whether a completion time exists is compared, so marking a done task as done again
    // keeps its first time.
    if (task.completedAt.has_value() == done)
        return std::nullopt;
    return done ? task.copyTask({.completedAt = now}) : task.copyTask({.clearCompletedAt = true});
}

TaskEditResult setDeadline(const model::Task &task, const DateTime &deadline)
{
    if (task.deadline == deadline)
        return std::nullopt;
    return task.copyTask({.deadline = deadline});
}

TaskEditResult clearDeadline(const model::Task &task)
{
    if (!task.deadline)
        return std::nullopt;
    return task.copyTask({.clearDeadline = true});
}

TaskEditResult setPriority(const model::Task &task, const QString &priority)
{
    if (task.priority == priority)
        return std::nullopt;
    return task.copyTask({.priority = priority});
}

TaskEditResult changeLabels(const model::Task &task, const LabelChange &change)
{
    QStringList tags = task.tags;
    // Starts from the task's own tags, so ids the change does not name stay. Removing comes before
    // adding: tags {a, b} with removed {a} and added {a, c} become {b, a, c}, so an id in both
    // lists ends up kept but moved.
    for (const QString &id : change.removed)
        tags.removeAll(id);
    for (const QString &id : change.added)
        if (!tags.contains(id))
            tags << id;
    // The order counts too, so a tag that merely moved is still a change.
    if (tags == task.tags)
        return std::nullopt;
    return task.copyTask({.tags = tags});
}

TaskEditResult removeLabel(const model::Task &task, const QString &labelId)
{
    // The first braces are the added ids, the second the removed ones.
    return changeLabels(task, {{}, {labelId}});
}

TaskEditResult addChecklist(const model::Task &task, const QString &newId)
{
    QList<model::Checklist> checklists = task.checklists;
    // The title is made from the count before the new entry joins: an empty list gives
    // "Checklist", a list of one gives "Checklist 2". This edit has no case that answers none.
    checklists << model::Checklist {newId, newChecklistTitle(int(checklists.size())), {}};
    return task.copyTask({.checklists = checklists});
}

TaskEditResult deleteChecklist(const model::Task &task, const QString &checklistId)
{
    QList<model::Checklist> checklists = task.checklists;
    // Removes each checklist with the id, and the returned count shows whether there was one.
    const auto removed = checklists.removeIf(
        [&](const model::Checklist &checklist) { return checklist.id == checklistId; });
    if (removed == 0)
        return std::nullopt;
    return task.copyTask({.checklists = checklists});
}

TaskEditResult renameChecklist(
    const model::Task &task, const QString &checklistId, const QString &typed)
{
    const QString title = typed.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    return withChecklist(task, checklistId, [&](model::Checklist &checklist) {
        // False makes withChecklist answer none, so an unchanged title causes no write.
        if (checklist.title == title)
            return false;
        checklist = checklist.copyChecklist({.title = title});
        return true;
    });
}

TaskEditResult setChecklistItemDone(
    const model::Task &task, const QString &checklistId, const QString &itemId, bool done)
{
    return withChecklist(task, checklistId, [&](model::Checklist &checklist) {
        bool changed = false;
        for (model::Subtask &item : checklist.items) {
            // The loop runs on after a match, so items sharing the id are all set. Ticking an item
            // that is already done leaves `changed` false.
            if (item.id == itemId && item.isCompleted != done) {
                item.isCompleted = done;
                changed = true;
            }
        }
        return changed;
    });
}

TaskEditResult deleteChecklistItem(
    const model::Task &task, const QString &checklistId, const QString &itemId)
{
    return withChecklist(task, checklistId, [&](model::Checklist &checklist) {
        // Turns the number of removed items into the yes or no that withChecklist expects; an
        // unknown item id gives no.
        return checklist.items.removeIf([&](const model::Subtask &item) {
            return item.id == itemId;
        }) > 0;
    });
}

TaskEditResult addChecklistItem(const model::Task &task, const QString &checklistId,
    const QString &newItemId, const QString &typed)
{
    const QString title = typed.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    return withChecklist(task, checklistId, [&](model::Checklist &checklist) {
        // The item goes to the end, not done. After a title that is not blank, the one way left to
        // none is a missing checklist.
        checklist.items << model::Subtask {newItemId, title, false};
        return true;
    });
}

TaskEditResult appendComment(const model::Task &task, const model::Comment &comment)
{
    QList<model::Comment> comments = task.comments;
    // Added at the end without checks; TaskDetailWriter::addComment has already refused blank
    // text.
    comments << comment;
    return task.copyTask({.comments = comments});
}

TaskEditResult replaceCommentText(const model::Task &task, const QString &commentId,
    const QString &text, const QStringList &mentions)
{
    QList<model::Comment> comments = task.comments;
    bool changed = false;
    for (model::Comment &comment : comments) {
        // Mentions are compared as well, since the same text can name other ids once the members
        // have changed. Author and creation time are left as they were.
        if (comment.id != commentId || (comment.text == text && comment.mentions == mentions))
            continue;
        comment.text = text;
        comment.mentions = mentions;
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    return task.copyTask({.comments = comments});
}

TaskEditResult removeComment(const model::Task &task, const QString &commentId)
{
    QList<model::Comment> comments = task.comments;
    // A count of 0 means the comment was already gone, so there is nothing to write.
    if (comments.removeIf([&](const model::Comment &c) { return c.id == commentId; }) == 0)
        return std::nullopt;
    return task.copyTask({.comments = comments});
}

} // namespace tav::boards
