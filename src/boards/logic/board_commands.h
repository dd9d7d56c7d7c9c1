#pragma once

// The one way the board page and the task dialog write. A task change runs inside the undo
// history's recording, so only these writes join an undo step; changes of columns, boards and
// labels record no step. A failing write never leaves a command: it is logged, the lists are
// read again so that the page shows what is stored, and the person is told "Change not saved:
// <message>". The stores themselves refuse changes in a space the user may not edit.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace tav::model {
class Stores;
}

namespace tav::boards {

class TaskUndoHistory;

// Runs a write for a view that does not know the page (the task dialog, the label picker);
// false when the write failed. An empty one runs the write as it is.
using WriteRunner = std::function<bool(const std::function<void()> &write)>;
bool runWrite(const WriteRunner &runner, const std::function<void()> &write);

// Runs a write of a board view outside the page (the sidebar's board list, the new-board
// dialog): a failure is logged, the lists are read again and `tell` gets "Change not saved:
// <message>". False when it failed.
bool writeOrTell(model::Stores &stores, const std::function<void()> &write,
    const std::function<void(const QString &text)> &tell);

class BoardCommands : public QObject
{
    Q_OBJECT
public:
    BoardCommands(model::Stores &stores, TaskUndoHistory &history, QObject *parent = nullptr);

    model::Stores &stores() { return m_stores; }
    TaskUndoHistory &history() { return m_history; }

    // A change of cards: its task writes are one undo step of the current space, or join the
    // step open around it (the task dialog's). False when it failed; what it wrote before the
    // failure stays in the step.
    bool changeTasks(const std::function<void()> &change);
    // A change that records no undo step (columns, boards, folders, labels). False when it
    // failed.
    bool change(const std::function<void()> &change);
    // The same as runners for the task dialog: its task writes, and its label writes.
    WriteRunner taskRunner();
    WriteRunner runner();
    // Undo and redo of the board page; a failing restore keeps the step where it was.
    bool undo();
    bool redo();

signals:
    // A short text for the person (a failure).
    void notice(const QString &text);

private:
    model::Stores &m_stores;
    TaskUndoHistory &m_history;
};

} // namespace tav::boards
