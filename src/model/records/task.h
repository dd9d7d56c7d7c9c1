#pragma once

#include "base/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::model {

// An item of a checklist, or of a task's legacy subtasks.
struct Subtask
{
    QString id {};
    QString title {};
    bool isCompleted = false;

    friend bool operator==(const Subtask &, const Subtask &) = default;
};

struct ChecklistChanges
{
    std::optional<QString> title {};
    std::optional<QList<Subtask>> items {};
};

// A checklist of a task (embedded in Task::checklists).
struct Checklist
{
    QString id {};
    QString title {};
    QList<Subtask> items {};

    Checklist copyChecklist(const ChecklistChanges &changes = {}) const;

    friend bool operator==(const Checklist &, const Checklist &) = default;
};

// A comment on a task (embedded in Task::comments).
struct Comment
{
    QString id {};
    QString text {};
    DateTime createdAt {};
    std::optional<QString> authorId {};
    std::optional<QString> authorName {};
    QStringList mentions {}; // ids of mentioned members

    friend bool operator==(const Comment &, const Comment &) = default;
};

// The changeable fields of a task. A field left out (or none given) keeps its value; the clear
// flags remove a field whatever else is given.
struct TaskChanges
{
    std::optional<QString> title {};
    std::optional<QString> description {};
    bool clearDescription = false;
    std::optional<QString> columnId {};
    std::optional<QString> priority {};
    std::optional<DateTime> deadline {};
    bool clearDeadline = false;
    std::optional<DateTime> completedAt {};
    bool clearCompletedAt = false;
    std::optional<QStringList> tags {};
    std::optional<QList<Subtask>> subtasks {};
    std::optional<qint64> order {};
    std::optional<QList<Comment>> comments {};
    std::optional<QList<Checklist>> checklists {};
    std::optional<QString> previousColumnId {};
    bool clearPreviousColumnId = false;
};

// A card on a board.
struct Task
{
    QString id {};
    QString title {};
    std::optional<QString> description {};
    QString boardId {};
    QString columnId {};
    QString priority {}; // "low", "medium" or "high"
    std::optional<DateTime> deadline {};
    DateTime createdAt {};
    std::optional<DateTime> completedAt {}; // when the card reached the done column
    QStringList tags {}; // ids of labels
    QList<Subtask> subtasks {}; // legacy items from before checklists existed
    qint64 order = 0; // position within the column
    QList<Comment> comments {};
    QList<Checklist> checklists {};
    std::optional<QString> previousColumnId {}; // column before the card reached the done column

    Task copyTask(const TaskChanges &changes = {}) const;

    friend bool operator==(const Task &, const Task &) = default;
};

// The values of a card about to be made; id, creation time and order are given when it is made.
struct NewTask
{
    QString boardId {};
    QString columnId {};
    QString title {};
    std::optional<DateTime> deadline {};
    QString priority = QStringLiteral("medium");
    std::optional<QString> description {};
    QStringList tags {};
};

} // namespace tav::model
