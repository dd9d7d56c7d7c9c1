#pragma once

// The changes the task dialog makes, each as a function of the task as stored when the change
// runs. Each touches only its own part of the task (one field, the label ids it adds or removes,
// one checklist or item by id, one comment by id), so that a change arriving meanwhile (a
// co-worker's comment by sync, a second quick tick) is kept. Each gives none when it would write
// nothing: the same value again, an empty text where one is needed, or an id the task no longer
// holds.

#include "base/date_time.h"
#include "model/records/task.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tav::boards {

using TaskEditResult = std::optional<model::Task>;

// The title, trimmed; none when empty or unchanged.
TaskEditResult editTitle(const model::Task &task, const QString &typed);
// The description, trimmed; an empty text clears it.
TaskEditResult editDescription(const model::Task &task, const QString &typed);
TaskEditResult removeDescription(const model::Task &task);
// Stamps the completion at `now` (done) or clears it (not done); none when already so.
TaskEditResult setCompletion(const model::Task &task, bool done, const DateTime &now);
TaskEditResult setDeadline(const model::Task &task, const DateTime &deadline);
TaskEditResult clearDeadline(const model::Task &task);
TaskEditResult setPriority(const model::Task &task, const QString &priority);

// What the label picker changed: ids ticked and ids unticked since its last report.
struct LabelChange
{
    QStringList added;
    QStringList removed;
    friend bool operator==(const LabelChange &, const LabelChange &) = default;
};
// Removes every occurrence of the removed ids, then appends each added id the task does not
// carry yet, in order.
TaskEditResult changeLabels(const model::Task &task, const LabelChange &change);
TaskEditResult removeLabel(const model::Task &task, const QString &labelId);

// A new empty checklist named after the checklists the task holds now.
TaskEditResult addChecklist(const model::Task &task, const QString &newId);
TaskEditResult deleteChecklist(const model::Task &task, const QString &checklistId);
TaskEditResult renameChecklist(
    const model::Task &task, const QString &checklistId, const QString &typed);
TaskEditResult setChecklistItemDone(
    const model::Task &task, const QString &checklistId, const QString &itemId, bool done);
TaskEditResult deleteChecklistItem(
    const model::Task &task, const QString &checklistId, const QString &itemId);
// Appends an item with the trimmed text; none when the text is empty.
TaskEditResult addChecklistItem(const model::Task &task, const QString &checklistId,
    const QString &newItemId, const QString &typed);

// Appends the comment (its text already trimmed and not empty).
TaskEditResult appendComment(const model::Task &task, const model::Comment &comment);
// The comment with that id gets the new text and mentions; id, time and author stay.
TaskEditResult replaceCommentText(const model::Task &task, const QString &commentId,
    const QString &text, const QStringList &mentions);
TaskEditResult removeComment(const model::Task &task, const QString &commentId);

} // namespace tav::boards
