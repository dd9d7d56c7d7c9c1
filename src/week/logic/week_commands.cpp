/*
 * Turns the person's actions in the week planner into calls on the event and category
 * repositories, and keeps selection and clipboard in step with the result. The writing commands
 * pass a lambda to write(), which checks the edit right, puts the call inside an undo step and
 * hands an exception to failed(). Undo and redo do their own check and catch, because the history
 * builds the reverse step itself. Selection and clipboard are held by WeekPlannerState, so this
 * class carries no state of its own beyond the reference to it.
 */
#include "week/logic/week_commands.h"

#include "base/log.h"
#include "model/records/calendar_time.h"
#include "model/repositories/stores.h"
#include "week/logic/day_events.h"
#include "week/logic/event_undo_history.h"
#include "week/logic/week_planner_state.h"

namespace tav::week {

WeekCommands::WeekCommands(WeekPlannerState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{ }

bool WeekCommands::canEdit() const
{
    return m_state.stores().canEdit();
}

// The operation runs before write() returns, so the callers' lambdas may capture locals by
// reference and read their result afterwards.
template <typename Operation> bool WeekCommands::write(Operation &&operation)
{
    if (!canEdit())
        return false;
    EventUndoHistory &history = m_state.undoHistory();
    // The editor's visit keeps its own step open around its writes.
    const bool ownStep = !history.hasOpenStep();
    // While an editor visit holds a step open, a write neither begins nor ends one: three saves in
    // one visit end up in the visit's single step.
    if (ownStep)
        history.beginStep();
    bool ok = true;
    try {
        // Declared inside the try so that it is gone before the catch block runs. The reload done
        // by failed() then happens outside the recording and is not counted among this step's
        // writes.
        EventUndoHistory::Recording recording(history);
        operation();
    } catch (const std::exception &error) {
        ok = false;
        failed(error);
    }
    // Reached after a failure too: the step must not stay open, or the next command would join it,
    // and events written before the exception can still be undone.
    if (ownStep)
        history.endStep();
    return ok;
}

// Called from the catch blocks of write(), undo() and redo(). An error while reloading is logged
// and goes no further, since an exception leaving here would skip the endStep() in write(). The
// notice comes last, after the lists have been read again.
void WeekCommands::failed(const std::exception &error)
{
    logError(QStringLiteral("Änderung an Terminen nicht gespeichert"), error);
    model::Stores &stores = m_state.stores();
    // The lists show what the store holds now; reading may fail too when the profile is gone.
    try {
        stores.events().reloadEvents();
        stores.categories().reloadCategories();
    } catch (const std::exception &reloadError) {
        logError(QStringLiteral("Termine nicht neu gelesen"), reloadError);
    }
    emit notice(QStringLiteral("Change not saved: ") + QString::fromUtf8(error.what()));
}

void WeekCommands::selectByClick(const QString &id, bool shift)
{
    if (!shift) {
        m_state.setSelection({id});
        return;
    }
    QSet<QString> selection = m_state.selectedEventIds().value();
    // QSet::remove tells whether the id was there, so one call both tests and takes out: with {a,
    // b} selected, Shift on b leaves {a}, and Shift on c gives {a, b, c}.
    if (!selection.remove(id))
        selection.insert(id);
    m_state.setSelection(selection);
}

void WeekCommands::selectAllOfWeek()
{
    const DayEventIndex &index = m_state.dayIndex();
    const QDate monday = m_state.weekStart().value();
    QSet<QString> ids;
    for (int i = 0; i < 7; ++i)
        for (const Event &event : index.eventsOf(monday.addDays(i)))
            ids.insert(event.id);
    m_state.setSelection(ids);
}

namespace {

// Walks the event list rather than the set, which has no order. Ids that the list does not hold
// drop out, so the result can be empty although the selection is not.
QList<Event> selectedInDayOrder(const QList<Event> &events, const QSet<QString> &selection)
{
    QList<Event> chosen;
    for (const Event &event : events)
        if (selection.contains(event.id))
            chosen.append(event);
    return orderEventsByDay(chosen);
}

} // namespace

void WeekCommands::copySelectionOrHovered()
{
    const QSet<QString> selection = m_state.selectedEventIds().value();
    QList<Event> copied;
    // A selection takes precedence over the hovered event, even when none of its ids is found in
    // the list.
    if (selection.isEmpty()) {
        if (const auto &hovered = m_state.hoveredEvent().value())
            copied.append(*hovered);
    } else {
        copied = selectedInDayOrder(m_state.stores().events().value(), selection);
    }
    // Returning here keeps the earlier clipboard instead of replacing it with nothing.
    if (copied.isEmpty())
        return;
    m_state.eventClipboard().set(copied);
    emit notice(copied.size() == 1 ? QStringLiteral("Event copied")
                                   : QStringLiteral("%1 copied").arg(copied.size()));
}

void WeekCommands::copyEvent(const Event &event)
{
    m_state.eventClipboard().set({event});
    emit notice(QStringLiteral("Event copied"));
}

QStringList WeekCommands::pasteOnDay(const QDate &day)
{
    const QList<Event> clipboard = m_state.eventClipboard().value();
    if (clipboard.isEmpty() || !day.isValid())
        return {};
    // Stays empty when the write is refused or fails, and the selection is then left as it was.
    QStringList made;
    write([&] {
        made = m_state.stores().events().pasteEvents(
            clipboard, [day](const Event &) { return day; });
    });
    if (!made.isEmpty())
        m_state.setSelection(QSet<QString>(made.begin(), made.end()));
    return made;
}

void WeekCommands::pasteOnCardDay(const Event &card)
{
    const QList<Event> clipboard = m_state.eventClipboard().value();
    if (clipboard.isEmpty())
        return;
    const QDate day = model::localDay(card.startDate);
    QStringList made;
    // Unlike pasteOnDay() this leaves the selection alone and confirms with a notice, so it needs
    // the result of write() as well as the ids.
    const bool ok = write([&] {
        made = m_state.stores().events().pasteEvents(
            clipboard, [day](const Event &) { return day; });
    });
    if (ok && !made.isEmpty())
        emit notice(QStringLiteral("Event pasted"));
}

QStringList WeekCommands::duplicateSelection()
{
    const QSet<QString> selection = m_state.selectedEventIds().value();
    if (selection.isEmpty())
        return {};
    const QList<Event> chosen = selectedInDayOrder(m_state.stores().events().value(), selection);
    if (chosen.isEmpty())
        return {};
    QStringList made;
    // No day is passed here, in contrast to the paste commands, which send all copies to one day.
    write([&] { made = m_state.stores().events().pasteEvents(chosen); });
    if (!made.isEmpty())
        m_state.setSelection(QSet<QString>(made.begin(), made.end()));
    return made;
}

void WeekCommands::deleteEvents(const QStringList &ids, bool emptySelection)
{
    if (ids.isEmpty())
        return;
    // The selection is emptied after a successful write; when it is refused or fails, the events
    // stay selected for another try.
    if (write([&] { m_state.stores().events().deleteEvents(ids); }) && emptySelection)
        m_state.setSelection({});
}

void WeekCommands::togglePin(const QString &id)
{
    write([&] { m_state.stores().events().toggleEventPin(id); });
}

void WeekCommands::dropOnDay(const QStringList &ids, const QDate &day, qsizetype index)
{
    if (ids.isEmpty() || !day.isValid())
        return;
    write([&] { m_state.stores().events().dropEventsOnDay(ids, day, index); });
}

// Does not go through write(), which would open a new step around the undo. A false result
// (nothing to undo) is no failure and passes without a notice.
void WeekCommands::undo()
{
    if (!canEdit())
        return;
    try {
        m_state.undoHistory().undo();
    } catch (const std::exception &error) {
        failed(error);
    }
}

void WeekCommands::redo()
{
    if (!canEdit())
        return;
    try {
        m_state.undoHistory().redo();
    } catch (const std::exception &error) {
        failed(error);
    }
}

// Needs a matching endEditorVisit(). A visit that wrote nothing leaves no step behind, as
// endStep() drops it.
void WeekCommands::beginEditorVisit()
{
    m_state.undoHistory().beginStep();
}

void WeekCommands::endEditorVisit()
{
    m_state.undoHistory().endStep();
}

bool WeekCommands::createEvent(const Event &event)
{
    return write([&] { m_state.stores().events().createEvent(event); });
}

bool WeekCommands::updateEvent(const QString &id, const model::EventEdit &edit)
{
    return write([&] { m_state.stores().events().updateEvent(id, edit); });
}

std::optional<EventCategory> WeekCommands::createCategory(const QString &name, qint64 colorIndex)
{
    std::optional<EventCategory> made;
    // Assigned when the repository call returns, so a refused or failed write gives the caller
    // nullopt.
    write([&] { made = m_state.stores().categories().createCategory(name, colorIndex); });
    return made;
}

bool WeekCommands::updateCategory(const EventCategory &category)
{
    return write([&] { m_state.stores().categories().updateCategory(category); });
}

bool WeekCommands::deleteCategory(const QString &id)
{
    return write([&] { m_state.stores().categories().deleteCategory(id); });
}

} // namespace tav::week
