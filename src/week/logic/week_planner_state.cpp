/*
 * Holds the values the planner's views and commands share, and empties them when what they refer
 * to is gone. A raised storage revision leads to forgetProfile(), a change of space to
 * forgetSpace(), which is also the last part of the former. The history and the commands are child
 * objects, so Qt deletes them with this one.
 */
#include "week/logic/week_planner_state.h"

#include "base/clock.h"
#include "model/repositories/stores.h"
#include "week/logic/calendar_days.h"
#include "week/logic/event_undo_history.h"
#include "week/logic/week_commands.h"

namespace tav::week {

WeekPlannerState::WeekPlannerState(model::Stores &stores, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_stores(stores)
    , m_clock(clock)
    , m_weekStart(startOfWeek(today(clock)))
    , m_selectedDate(today(clock))
    , m_history(new EventUndoHistory(stores, this))
    , m_commands(new WeekCommands(*this, this))
{
    connect(
        &m_stores, &model::Stores::storageRevisionRaised, this, &WeekPlannerState::forgetProfile);
    connect(
        &m_stores.currentSpaceId(), &NotifierBase::changed, this, &WeekPlannerState::forgetSpace);
}

WeekPlannerState::~WeekPlannerState() = default;

const DayEventIndex &WeekPlannerState::dayIndex()
{
    // A new list (any change publishes one) makes a new index; the same list keeps it.
    const QList<model::Event> &events = m_stores.events().value();
    if (!m_dayIndex.isOf(events))
        m_dayIndex = DayEventIndex(events);
    return m_dayIndex;
}

void WeekPlannerState::setHoveredEvent(const std::optional<model::Event> &event)
{
    // Two empty values count as the same. The has_value comparison comes first, so that the stored
    // event is dereferenced only when both exist.
    const bool same = event.has_value() == m_hoveredEvent.value().has_value()
        && (!event
            || (event->id == m_hoveredEvent.value()->id && *event == *m_hoveredEvent.value()));
    if (!same)
        m_hoveredEvent.set(event);
}

void WeekPlannerState::setSelection(const QSet<QString> &ids)
{
    if (ids != m_selectedEventIds.value())
        m_selectedEventIds.set(ids);
}

void WeekPlannerState::setDraggedEventIds(const QStringList &ids)
{
    if (ids != m_draggedEventIds.value())
        m_draggedEventIds.set(ids);
}

void WeekPlannerState::forgetSpace()
{
    setSelection({});
    setHoveredEvent(std::nullopt);
    setDraggedEventIds({});
}

void WeekPlannerState::forgetProfile()
{
    m_history->clear();
    // Setting an already empty clipboard would notify its watchers for nothing.
    if (!m_clipboard.value().isEmpty())
        m_clipboard.set({});
    forgetSpace();
}

} // namespace tav::week
