#pragma once

// Which events and tasks a day shows, and in which order.

#include "model/records/board.h"
#include "model/records/event.h"
#include "model/records/task.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tav::week {

using model::Event;

// Not pinned and without a start time: its place among the day's events is its sortOrder.
bool isUntimed(const Event &event);

// A pinned event belongs to every day of its pinned weekday (none without one); any other
// event to the calendar day of its start.
bool belongsToDay(const Event &event, const QDate &day);

// Pinned events by startTime (those without one last), then timed ones by startTime (compared
// as text), then the untimed ones by sortOrder (NaN last). Ties keep the list's order.
QList<Event> orderDayEvents(QList<Event> events);

// The day's events in display order.
QList<Event> eventsOfDay(const QList<Event> &events, const QDate &day);

// Grouped by the calendar day of their start (pinned ones too), days ascending, each day in
// display order: the order of copied, duplicated and dragged sets.
QList<Event> orderEventsByDay(const QList<Event> &events);

// The events of a list by day, for views that ask for many days: eventsOf(day) equals
// eventsOfDay(list, day).
class DayEventIndex // NOLINT(bugprone-reserved-identifier): clang names a defaulted member so
{
public:
    DayEventIndex() = default;
    explicit DayEventIndex(const QList<Event> &events);

    QList<Event> eventsOf(const QDate &day) const;
    // Calendar days of the start of every event that is not pinned.
    bool hasUnpinnedOn(const QDate &day) const { return m_byDay.contains(day); }
    const QList<Event> &events() const { return m_events; }
    // Whether the index was made from this very list (not a changed copy of it).
    bool isOf(const QList<Event> &events) const { return m_built && m_events.isSharedWith(events); }

private:
    QList<Event> m_events;
    bool m_built = false;
    QHash<QDate, QList<qsizetype>> m_byDay; // unpinned, list order
    QList<qsizetype> m_pinned[8]; // by weekday 1..7, list order
};

// The days of a year that hold the start of an event that is not pinned.
QSet<QDate> markedDays(const QList<Event> &events, int year);

// Tasks with a deadline on the day that are not done, of the boards given (the current space's),
// in the list's order.
QList<model::Task> tasksDueOn(
    const QList<model::Task> &tasks, const QSet<QString> &boardIds, const QDate &day);
QSet<QString> boardIdsOf(const QList<model::Board> &boards);

enum class DeadlineState {
    overdue, // before today
    today,
    later,
};
DeadlineState deadlineState(const QDate &deadlineDay, const QDate &today);

// Where dropped events go among the day's untimed ones: the drop position counted over the
// column's events that do not move, less the pinned and timed ones, clamped to the untimed
// ones; without a position, after them.
qsizetype untimedDropIndex(
    const QList<Event> &columnEvents, const QSet<QString> &moving, std::optional<qsizetype> index);

// The slot the drop preview takes among the column's events that do not move: a single pinned
// or timed event shows at its sorted place, anything else at the untimed drop position.
qsizetype previewIndex(const QList<Event> &columnEvents, const QList<Event> &movingEvents,
    const QDate &day, std::optional<qsizetype> index);

// One card of a column for the drop position: whether it is laid out, its centre, and the height
// of the slot before it.
struct CardPlace
{
    bool moving = false;
    bool laidOut = true;
    double centreY = 0;
    double slotBefore = 0;
};

// The number of cards, in display order and not moving, whose centre less the open slots above
// lies above the threshold (the top of the drag feedback + 20).
qsizetype dropIndexAt(const QList<CardPlace> &cards, double threshold);

} // namespace tav::week
