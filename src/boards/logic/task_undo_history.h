#pragma once

// The undo history of the board page. Each step keeps, for every task this client created,
// changed or deleted in it, the task's value before and after; undo writes back the before-values
// and redo the after-values, but only of the tasks that are still stored exactly as the step left
// them and whose board (and column) still exist. Co-workers' changes arriving by sync, changes
// through the local API and this client's changes in other steps are therefore never undone or
// overwritten.
//
// Only the writes made while a Recording lives join a step: the board page's and the task
// dialog's own commands run inside one (BoardCommands). Writes reported outside it (the local
// API, sync, another screen) never do, also while a step is open.
//
// Steps belong to the space that was current when they were recorded; each space keeps its own
// stacks of at most 50 undo steps, and undo and redo act on the current space's. Opening another
// profile empties every stack. A change that wrote nothing (a refused write, a drop in place)
// leaves no step.

#include "model/records/task.h"
#include "model/repositories/list_notifiers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::boards {

class TaskUndoHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCap = 50;

    explicit TaskUndoHistory(model::Stores &stores, QObject *parent = nullptr);

    // Runs a change of the board page inside a Recording; the tasks it writes become one step of
    // the current space. Inside an open step (beginStep) it joins that step. What the change
    // throws is passed on; what it wrote before stays in the step.
    void record(const std::function<void()> &change);
    // Opens a step that the recorded writes join until the matching endStep (the task dialog:
    // everything it changed while open is one step). Steps nest; the outermost one counts.
    void beginStep();
    void endStep();
    bool isStepOpen() const { return m_depth > 0; }

    // While one lives, the task writes reported belong to the open step.
    class Recording
    {
    public:
        explicit Recording(TaskUndoHistory &history);
        ~Recording();
        Recording(const Recording &) = delete;
        Recording &operator=(const Recording &) = delete;

    private:
        TaskUndoHistory &m_history;
    };

    // Undo and redo in the current space; false when there was nothing to do or the space is
    // read-only (the stacks then stay as they are). Steps of which nothing can be put back any
    // more are dropped on the way to the next one that can. A failing write is passed on and
    // leaves the step where it was.
    bool undo();
    bool redo();

    int undoCount(const QString &spaceId) const;
    int redoCount(const QString &spaceId) const;
    int undoCount() const { return undoCount(currentSpace()); }
    int redoCount() const { return redoCount(currentSpace()); }
    void clear();

signals:
    void historyChanged();

private:
    struct Entry
    {
        std::optional<model::Task> before;
        std::optional<model::Task> after;
    };
    struct Step
    {
        QString spaceId;
        QStringList order;
        QHash<QString, Entry> entries;
    };
    struct Stacks
    {
        QList<Step> undo;
        QList<Step> redo;
    };

    QString currentSpace() const;
    void onTasksWritten(const QList<model::TaskWrite> &writes);
    void onSpaceIdChanged();
    void commitOpenStep();
    enum class Restored {
        done,
        nothing, // no task of the step could be put back
        refused, // the space is read-only
    };
    // Writes the step's before-values (undo) or after-values (redo) of the tasks still stored as
    // the other side and whose board and column still exist.
    Restored restore(const Step &step, bool toBefore);
    bool step(bool back);
    bool canPlace(const model::Task &task, const QString &spaceId) const;

    model::Stores &m_stores;
    QHash<QString, Stacks> m_stacks;
    std::optional<Step> m_open;
    int m_depth = 0;
    int m_recording = 0;
    bool m_restoring = false;
    int m_revision;
};

} // namespace tav::boards
