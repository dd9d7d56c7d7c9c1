/*
 * Decides which events and tasks fall on a calendar day, how a day's events are ordered, and where
 * dragged cards land among them. One ordering serves the day lists, the index, the grouped sets
 * and the drop preview, so a preview slot matches the place the card sorts to. Drop positions are
 * counted over the cards that stay, first as a slot in the whole column and then as an index among
 * the untimed events alone.
 */
#include "week/logic/day_events.h"

#include "model/records/calendar_time.h"

#include <algorithm>

namespace tav::week {

namespace {

// Events with a start time before those without; start times compared as text.
bool startTimeBefore(const Event &a, const Event &b)
{
    // Two events without a time compare as equal, which leaves them in list order under the stable
    // sort. Text order follows clock order only for zero-padded times: "09:30" sorts before
    // "10:00", but "9:30" after it.
    if (!a.startTime || !b.startTime)
        return a.startTime.has_value() && !b.startTime.has_value();
    return *a.startTime < *b.startTime;
}

// The rank that is compared first: pinned 0, timed 1, untimed 2. A pinned event without a start
// time still ranks 0.
int group(const Event &event)
{
    if (event.isPinned)
        return 0;
    return event.startTime ? 1 : 2;
}

} // namespace

bool isUntimed(const Event &event)
{
    return model::isUntimedEvent(event);
}

bool belongsToDay(const Event &event, const QDate &day)
{
    // The start date plays no part for a pinned event; QDate counts weekdays from 1 for Monday to
    // 7 for Sunday.
    if (event.isPinned)
        return event.pinnedWeekday && *event.pinnedWeekday == day.dayOfWeek();
    return model::localDay(event.startDate) == day;
}

QList<Event> orderDayEvents(QList<Event> events)
{
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        const int ga = group(a);
        const int gb = group(b);
        if (ga != gb)
            return ga < gb;
        // Both events are in the same group here, so sortOrder is compared only between untimed
        // events.
        return ga == 2 ? model::sortOrderBefore(a.sortOrder, b.sortOrder) : startTimeBefore(a, b);
    });
    return events;
}

QList<Event> eventsOfDay(const QList<Event> &events, const QDate &day)
{
    QList<Event> out;
    for (const Event &event : events)
        if (belongsToDay(event, day))
            out.append(event);
    return orderDayEvents(std::move(out));
}

QList<Event> orderEventsByDay(const QList<Event> &events)
{
    // QMap iterates in ascending key order, which puts the days in sequence without a separate
    // sort.
    QMap<QDate, QList<Event>> byDay;
    for (const Event &event : events)
        byDay[model::localDay(event.startDate)].append(event);
    QList<Event> out;
    out.reserve(events.size());
    for (auto it = byDay.begin(); it != byDay.end(); ++it)
        out.append(orderDayEvents(*it));
    return out;
}

DayEventIndex::DayEventIndex(const QList<Event> &events)
    : m_events(events)
    , m_built(true)
{
    // Read through a const view: the list shares its events with the caller's, and a
    // non-const access would copy all of them.
    const QList<Event> &list = m_events;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Event &event = list[i];
        if (event.isPinned) {
            // The range check keeps the index inside the array of eight. Slot 0 stays empty, and
            // that is the slot an invalid date reads in eventsOf, since its dayOfWeek() is 0.
            if (event.pinnedWeekday && *event.pinnedWeekday >= 1 && *event.pinnedWeekday <= 7)
                m_pinned[*event.pinnedWeekday].append(i);
        } else {
            // Positions are stored instead of copies of events; they stay valid because m_events
            // is not changed after construction.
            m_byDay[model::localDay(event.startDate)].append(i);
        }
    }
}

QList<Event> DayEventIndex::eventsOf(const QDate &day) const
{
    QList<Event> out;
    // Pinned ones come first whatever the list order, so the two runs keep the list's order
    // within their groups as eventsOfDay does.
    for (qsizetype i : m_pinned[day.dayOfWeek()])
        out.append(m_events.at(i));
    const auto it = m_byDay.constFind(day);
    if (it != m_byDay.constEnd())
        for (qsizetype i : *it)
            out.append(m_events.at(i));
    return orderDayEvents(std::move(out));
}

QSet<QDate> markedDays(const QList<Event> &events, int year)
{
    QSet<QDate> days;
    for (const Event &event : events) {
        if (event.isPinned)
            continue;
        const QDate day = model::localDay(event.startDate);
        if (day.year() == year)
            days.insert(day);
    }
    return days;
}

QSet<QString> boardIdsOf(const QList<model::Board> &boards)
{
    QSet<QString> ids;
    for (const model::Board &board : boards)
        ids.insert(board.id);
    return ids;
}

QList<model::Task> tasksDueOn(
    const QList<model::Task> &tasks, const QSet<QString> &boardIds, const QDate &day)
{
    QList<model::Task> out;
    for (const model::Task &task : tasks) {
        if (!task.deadline || task.completedAt || !boardIds.contains(task.boardId))
            continue;
        if (model::localDay(*task.deadline) == day)
            out.append(task);
    }
    return out;
}

DeadlineState deadlineState(const QDate &deadlineDay, const QDate &today)
{
    // Whole days are compared, so a deadline earlier today still counts as today and not as
    // overdue.
    if (deadlineDay < today)
        return DeadlineState::overdue;
    return deadlineDay == today ? DeadlineState::today : DeadlineState::later;
}

qsizetype untimedDropIndex(
    const QList<Event> &columnEvents, const QSet<QString> &moving, std::optional<qsizetype> index)
{
    qsizetype fixed = 0;
    qsizetype untimed = 0;
    for (const Event &event : columnEvents) {
        if (moving.contains(event.id))
            continue;
        if (isUntimed(event))
            ++untimed;
        else
            ++fixed;
    }
    // With three pinned or timed cards and three untimed ones staying, position 4 becomes 1,
    // position 1 is clamped up to 0, and no position gives 6 - 3 = 3, the end.
    const qsizetype at = index.value_or(fixed + untimed);
    return std::clamp<qsizetype>(at - fixed, 0, untimed);
}

qsizetype previewIndex(const QList<Event> &columnEvents, const QList<Event> &movingEvents,
    const QDate &day, std::optional<qsizetype> index)
{
    QSet<QString> moving;
    for (const Event &event : movingEvents)
        moving.insert(event.id);
    QList<Event> others;
    for (const Event &event : columnEvents)
        if (!moving.contains(event.id))
            others.append(event);
    if (movingEvents.size() == 1 && !isUntimed(movingEvents.first())) {
        Event placed = movingEvents.first();
        if (placed.isPinned)
            placed.pinnedWeekday = day.dayOfWeek();
        QList<Event> all = others;
        // Appended last so that the stable sort puts it after events with the same start time:
        // dropped at 10:00 among 09:00, 10:00 and an untimed event, it takes slot 2.
        all.append(placed);
        const QList<Event> ordered = orderDayEvents(all);
        for (qsizetype i = 0; i < ordered.size(); ++i)
            if (ordered[i].id == placed.id)
                return i;
        return others.size();
    }
    qsizetype fixed = 0;
    for (const Event &event : others)
        if (!isUntimed(event))
            ++fixed;
    // The moving events are already filtered out, hence the empty set. The result lies between the
    // first untimed slot and the end of the column.
    return fixed + untimedDropIndex(others, {}, index);
}

qsizetype dropIndexAt(const QList<CardPlace> &cards, double threshold)
{
    qsizetype count = 0;
    double sum = 0;
    for (const CardPlace &card : cards) {
        if (card.moving)
            continue;
        // Removes the push of open slots, so the preview gap does not alter the count. With a
        // threshold of 70, a card centred at 100 below a slot of 40 counts as 60 and is included.
        // A card that is not laid out still adds its slot.
        sum += card.slotBefore;
        if (card.laidOut && card.centreY - sum < threshold)
            ++count;
    }
    return count;
}

} // namespace tav::week
