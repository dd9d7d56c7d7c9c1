#pragma once

// The undo history of the week planner, one per space: whole snapshots of the space's event
// list, each step keeping also the events this client's command wrote, as the command left
// them. Undo and redo put back only those events, and only while they are still stored as the
// step left them, so what sync, the local API or a co-worker changed meanwhile stays. A step
// whose command changed nothing is not kept (and leaves the redo list alone).

#include "model/records/event.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::week {

using model::Event;

class EventUndoHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCap = 50;

    explicit EventUndoHistory(model::Stores &stores, QObject *parent = nullptr);

    // A command of the current space begins: the snapshot of its event list is taken. Until
    // endStep the writes reported while a recording runs belong to this step.
    void beginStep();
    // The command is done: the step joins the undo list (the oldest goes beyond 50 and the redo
    // list empties) when the events it wrote differ from the snapshot; otherwise it is dropped.
    void endStep();
    bool hasOpenStep() const { return m_open.has_value(); }

    // While one lives, the event writes reported belong to the open step. Writes reported
    // outside (sync, the local API) never do.
    class Recording
    {
    public:
        explicit Recording(EventUndoHistory &history);
        ~Recording();
        Recording(const Recording &) = delete;
        Recording &operator=(const Recording &) = delete;

    private:
        EventUndoHistory &m_history;
        bool m_was;
    };

    // Undo and redo of the current space; false when there is nothing to do or the space may
    // not be edited. A failing write is passed on and leaves both lists as they were.
    bool undo();
    bool redo();

    int undoCount(const QString &spaceId) const;
    int redoCount(const QString &spaceId) const;
    // The snapshots of a space's undo list, oldest first.
    QList<QList<Event>> undoSnapshots(const QString &spaceId) const;

    // Forgets every space's steps (a new profile was opened).
    void clear();

signals:
    void historyChanged();

private:
    struct Step
    {
        QList<Event> snapshot;
        // Each event this client wrote, as the write left it (none: deleted).
        QHash<QString, std::optional<Event>> after;
    };
    struct Stacks
    {
        QList<Step> undo;
        QList<Step> redo;
    };
    struct OpenStep
    {
        QString space;
        Step step;
    };

    void onEventsWritten(const QSet<QString> &ids);
    void record(Step &step, const QString &space, const QSet<QString> &ids) const;
    static bool changesSomething(const Step &step);
    bool restore(bool undoing);

    model::Stores &m_stores;
    QHash<QString, Stacks> m_stacks;
    std::optional<OpenStep> m_open;
    bool m_recording = false;
    // The restore running now, which takes the writes it reports for its reverse step.
    Step *m_restoring = nullptr;
    QString m_restoringSpace;
};

} // namespace tav::week
