/*
 * Keeps undo and redo lists of event changes for each space. A step opens with a snapshot of the
 * event list, gathers the records that the store reports as written while a Recording is alive,
 * and is kept on closing only if something really differs. Undo and redo share one path: it hands
 * the snapshot and the written records to the store, and collects the writes this causes into a
 * reverse step for the opposite list.
 */
#include "week/logic/event_undo_history.h"

#include "model/forms/record_json.h"
#include "model/repositories/stores.h"

namespace tav::week {

EventUndoHistory::EventUndoHistory(model::Stores &stores, QObject *parent)
    : QObject(parent)
    , m_stores(stores)
{
    connect(&m_stores.events(), &model::EventListNotifier::eventsWritten, this,
        &EventUndoHistory::onEventsWritten);
}

EventUndoHistory::Recording::Recording(EventUndoHistory &history)
    : m_history(history)
    , m_was(history.m_recording)
{
    m_history.m_recording = true;
}

EventUndoHistory::Recording::~Recording()
{
    // Puts back the earlier value instead of false, so an inner Recording does not stop an outer
    // one.
    m_history.m_recording = m_was;
}

void EventUndoHistory::beginStep()
{
    if (m_open)
        endStep();
    // The space is fixed here, so the step goes to that space's list even if another is current
    // when it ends.
    m_open = OpenStep {m_stores.currentSpaceId().value(), Step {m_stores.events().value(), {}}};
}

bool EventUndoHistory::changesSomething(const Step &step)
{
    // The pointers refer into step.snapshot, which stays unchanged while they are in use.
    QHash<QString, const Event *> before;
    for (const Event &event : step.snapshot)
        before.insert(event.id, &event);
    for (auto it = step.after.begin(); it != step.after.end(); ++it) {
        const Event *old = before.value(it.key());
        // One side exists and the other does not: the event was created or deleted. An event both
        // created and deleted within the step is absent on both sides and counts as no change.
        if (bool(old) != it->has_value())
            return true;
        if (old && model::eventSignature(*old) != model::eventSignature(**it))
            return true;
    }
    return false;
}

void EventUndoHistory::endStep()
{
    if (!m_open)
        return;
    OpenStep open = std::move(*m_open);
    // Closed before the checks below, so a step that changed nothing is discarded too.
    m_open.reset();
    if (!changesSomething(open.step))
        return;
    Stacks &stacks = m_stacks[open.space];
    stacks.undo.append(std::move(open.step));
    while (stacks.undo.size() > kCap)
        stacks.undo.removeFirst();
    // The undone steps started from a state that this new change has replaced.
    stacks.redo.clear();
    emit historyChanged();
}

void EventUndoHistory::record(Step &step, const QString &space, const QSet<QString> &ids) const
{
    QSet<QString> inSnapshot;
    for (const Event &event : step.snapshot)
        inSnapshot.insert(event.id);
    // The records as the writes left them, as reported: nothing is read back from the store,
    // which may be the very thing that failed.
    const QHash<QString, std::optional<Event>> &written = m_stores.events().lastWritten();
    for (const QString &id : ids) {
        const auto it = written.constFind(id);
        if (it == written.constEnd())
            continue;
        const std::optional<Event> &now = *it;
        // Writes into other spaces (a category cleared everywhere) are not this space's step.
        if (now && now->spaceId.value_or(model::kPersonalSpaceId) != space)
            continue;
        // A deleted record no longer tells its space, so the deletion counts only if the event was
        // in the snapshot or was written earlier in this step.
        if (!now && !inSnapshot.contains(id) && !step.after.contains(id))
            continue;
        // A later write to the same event replaces the earlier one, leaving the final state of the
        // step.
        step.after.insert(id, now);
    }
}

void EventUndoHistory::onEventsWritten(const QSet<QString> &ids)
{
    // Checked first so that writes made by undo or redo go to the reverse step and not into a step
    // that happens to be open.
    if (m_restoring) {
        record(*m_restoring, m_restoringSpace, ids);
        return;
    }
    if (m_recording && m_open)
        record(m_open->step, m_open->space, ids);
}

bool EventUndoHistory::restore(bool undoing)
{
    if (!m_stores.canEdit())
        return false;
    const QString space = m_stores.currentSpaceId().value();
    auto stacks = m_stacks.find(space);
    if (stacks == m_stacks.end())
        return false;
    QList<Step> &from = undoing ? stacks->undo : stacks->redo;
    if (from.isEmpty())
        return false;
    const Step step = from.last();
    // The snapshot is taken before the write, so after an undo it holds the state that redo brings
    // back.
    Step reverse {m_stores.events().value(), {}};
    // Clears the pointer when restoreEvents throws as well; otherwise it would outlive the local
    // reverse step it points to.
    struct Restoring
    {
        EventUndoHistory &history;
        ~Restoring() { history.m_restoring = nullptr; }
    } restoring {*this};
    m_restoring = &reverse;
    m_restoringSpace = space;
    // A failing write leaves both lists as they are.
    m_stores.events().restoreEvents(step.snapshot, step.after);
    m_restoring = nullptr;
    // Looked up again because slots run during the write can change the hash, which would
    // invalidate the references taken above.
    Stacks &after = m_stacks[space];
    QList<Step> &source = undoing ? after.undo : after.redo;
    QList<Step> &target = undoing ? after.redo : after.undo;
    source.removeLast();
    target.append(std::move(reverse));
    emit historyChanged();
    return true;
}

bool EventUndoHistory::undo()
{
    return restore(true);
}

bool EventUndoHistory::redo()
{
    return restore(false);
}

int EventUndoHistory::undoCount(const QString &spaceId) const
{
    const auto it = m_stacks.constFind(spaceId);
    return it == m_stacks.constEnd() ? 0 : int(it->undo.size());
}

int EventUndoHistory::redoCount(const QString &spaceId) const
{
    const auto it = m_stacks.constFind(spaceId);
    return it == m_stacks.constEnd() ? 0 : int(it->redo.size());
}

QList<QList<Event>> EventUndoHistory::undoSnapshots(const QString &spaceId) const
{
    QList<QList<Event>> out;
    const auto it = m_stacks.constFind(spaceId);
    if (it != m_stacks.constEnd())
        for (const Step &step : it->undo)
            out.append(step.snapshot);
    return out;
}

void EventUndoHistory::clear()
{
    // Drops the history of every space, and an open step is discarded without being kept.
    m_stacks.clear();
    m_open.reset();
    emit historyChanged();
}

} // namespace tav::week
