/*
 * Carries edits to one task from the dialog into the store. Comment methods first build their data
 * from the current space, then hand an edit to apply, which reads the stored task, runs the edit
 * and writes the result inside one runWrite call. Only the id is kept between calls, so an edit
 * works on the task as it is then stored.
 */
#include "boards/logic/task_detail_writer.h"

#include "base/clock.h"
#include "boards/logic/mentions.h"
#include "model/repositories/stores.h"

namespace tav::boards {

CommentAuthor commentAuthor(
    const std::optional<model::Space> &space, const std::optional<CommentAccount> &account)
{
    if (!account)
        return {};
    const std::optional<QString> member = currentMemberId(space, account->email);
    return {member.value_or(account->id), account->name};
}

// The stores are held by reference and have to outlive the writer.
TaskDetailWriter::TaskDetailWriter(model::Stores &stores, QString taskId, WriteRunner run)
    : m_stores(stores)
    , m_taskId(std::move(taskId))
    , m_run(std::move(run))
{ }

std::optional<model::Task> TaskDetailWriter::storedTask() const
{
    return m_stores.taskRepository().find(m_taskId);
}

bool TaskDetailWriter::apply(const std::function<TaskEditResult(const model::Task &)> &edit)
{
    // Tells a run that wrote from one that returned early without failing. It is read right after
    // runWrite, so the runner must finish the edit before it returns.
    bool written = false;
    // The read belongs to the write: a store that fails to read is told like one that fails to
    // write.
    const bool ok = runWrite(m_run, [&] {
        const std::optional<model::Task> stored = storedTask();
        if (!stored)
            return;
        const TaskEditResult next = edit(*stored);
        // The test for none comes first because an empty result must not be dereferenced.
        if (!next || *next == *stored)
            return;
        m_stores.tasks().updateTask(*next);
        written = true;
    });
    return ok && written;
}

bool TaskDetailWriter::addComment(
    const QString &typed, const std::optional<CommentAccount> &account)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return false;
    // Read once, so that the author and the mentions come from the same space.
    const std::optional<model::Space> space = m_stores.currentSpace().value();
    const CommentAuthor author = commentAuthor(space, account);
    model::Comment comment;
    comment.id = m_stores.newId();
    comment.text = text;
    comment.createdAt = m_stores.clock().now();
    comment.authorId = author.id;
    comment.authorName = author.name;
    comment.mentions = mentionedMemberIds(text, mentionMembers(space));
    return apply([&](const model::Task &task) { return appendComment(task, comment); });
}

bool TaskDetailWriter::editComment(const QString &commentId, const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return false;
    const QStringList mentions
        = mentionedMemberIds(text, mentionMembers(m_stores.currentSpace().value()));
    // An unknown comment id makes the edit answer none, and the method then returns false.
    return apply([&](const model::Task &task) {
        return replaceCommentText(task, commentId, text, mentions);
    });
}

} // namespace tav::boards
