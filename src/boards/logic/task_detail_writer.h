#pragma once

// Writes the task dialog's changes. Each change reads the task by id from the store when it
// runs, applies its own edit (task_edits.h) and writes the result through the task notifier,
// run by the board page's commands (BoardCommands::taskRunner), so it joins the undo step open
// while the dialog is, and a failing write is caught there. A task no longer stored is not
// written, nor is an edit that changes nothing.

#include "boards/logic/board_commands.h"
#include "boards/logic/task_edits.h"
#include "model/records/space.h"
#include "model/records/task.h"

#include <QString>

#include <functional>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::boards {

// The signed-in account as comments need it.
struct CommentAccount
{
    QString id;
    QString name;
    QString email;
};

// Who a new comment is by: the user's member id in a team space, else the account's id; the
// account's name. Both none without an account.
struct CommentAuthor
{
    std::optional<QString> id;
    std::optional<QString> name;
    friend bool operator==(const CommentAuthor &, const CommentAuthor &) = default;
};
CommentAuthor commentAuthor(
    const std::optional<model::Space> &space, const std::optional<CommentAccount> &account);

class TaskDetailWriter
{
public:
    TaskDetailWriter(model::Stores &stores, QString taskId, WriteRunner run = {});

    const QString &taskId() const { return m_taskId; }
    // The task as stored now, none when it is gone.
    std::optional<model::Task> storedTask() const;
    // Applies the edit to the stored task and writes the result; false when nothing was written
    // (the task is gone, the edit changed nothing or the write failed).
    bool apply(const std::function<TaskEditResult(const model::Task &)> &edit);

    // A new comment with the trimmed text, the author, the current time and the mentioned
    // members of the current space; false for an empty text or a task that is gone.
    bool addComment(const QString &typed, const std::optional<CommentAccount> &account);
    // The comment's new trimmed text with its mentions recomputed; an empty text changes nothing.
    bool editComment(const QString &commentId, const QString &typed);

private:
    model::Stores &m_stores;
    QString m_taskId;
    WriteRunner m_run;
};

} // namespace tav::boards
