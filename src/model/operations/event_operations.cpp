// The week planner's changes of events: paste and duplicate, moves onto a day, pinning,
// deletion, the editor's save and the restore of undo steps. Each reports the ids it wrote
// (eventsWritten) before its one reload, also when a failing write ends it early.

#include "model/forms/record_json.h"
#include "model/records/calendar_time.h"
#include "model/repositories/list_notifiers.h"
#include "model/repositories/repositories.h"
#include "model/repositories/stores.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tav::model {

namespace {

// Reports the ids written so far when the operation ends, by return or by a failure.
class WriteReport
{
public:
    explicit WriteReport(EventListNotifier &events)
        : m_events(events)
    { }
    ~WriteReport()
    {
        if (!m_written.isEmpty())
            m_events.reportWritten(m_written);
    }
    WriteReport(const WriteReport &) = delete;
    WriteReport &operator=(const WriteReport &) = delete;

    void add(const Event &written) { m_written.insert(written.id, written); }
    void removed(const QString &id) { m_written.insert(id, std::nullopt); }

private:
    EventListNotifier &m_events;
    QHash<QString, std::optional<Event>> m_written;
};

const Event *findIn(const QList<Event> &events, const QString &id)
{
    for (const Event &event : events)
        if (event.id == id)
            return &event;
    return nullptr;
}

// The event moved to the day: the start takes the day with its own clock time (seconds
// dropped), the end moves by as many calendar days as the start and keeps its clock time, and
// a pinned event takes the day's weekday.
Event movedToDay(const Event &event, const QDate &day)
{
    const DateTime::Fields start = event.startDate.toLocal().fields();
    const qint64 days = localDay(event.startDate).daysTo(day);
    const DateTime::Fields end = event.endDate.toLocal().fields();
    Event moved = event;
    moved.startDate = localDateTime(day, start.hour, start.minute);
    moved.endDate = localDateTime(
        localDay(event.endDate).addDays(days), end.hour, end.minute, end.second, end.microsecond);
    if (event.isPinned)
        moved.pinnedWeekday = weekdayOf(day);
    return moved;
}

} // namespace

void EventListNotifier::reportWritten(const QHash<QString, std::optional<Event>> &records)
{
    m_lastWritten = records;
    emit eventsWritten(QSet<QString>(records.keyBegin(), records.keyEnd()));
}

bool isUntimedEvent(const Event &event)
{
    return !event.isPinned && !event.startTime;
}

QStringList EventListNotifier::pasteEvents(
    const QList<Event> &events, const std::function<QDate(const Event &)> &targetDay)
{
    if (m_stores.isCurrentSpaceReadOnly() || events.isEmpty())
        return {};
    const QString space = m_stores.currentSpaceId().value();
    // The highest sort order of each target day among the events as they were before the paste.
    const QList<Event> before = value();
    QHash<QDate, double> maxOrder;
    for (const Event &event : before) {
        if (std::isnan(event.sortOrder))
            continue;
        const QDate day = localDay(event.startDate);
        auto it = maxOrder.find(day);
        if (it == maxOrder.end())
            maxOrder.insert(day, event.sortOrder);
        else if (event.sortOrder > *it)
            *it = event.sortOrder;
    }
    EventRepository &repository = m_stores.eventRepository();
    QStringList made;
    {
        WriteReport report(*this);
        for (qsizetype i = 0; i < events.size(); ++i) {
            const Event &source = events[i];
            const QDate day = targetDay ? targetDay(source) : localDay(source.startDate);
            if (!day.isValid())
                continue;
            const DateTime::Fields start = source.startDate.toLocal().fields();
            Event copy;
            copy.id = m_stores.newId();
            copy.title = source.title;
            copy.description = source.description;
            copy.startDate = localDateTime(day, start.hour, start.minute);
            // The copy lasts as long on the wall clock as the source, across a clock change too.
            copy.endDate = fromWallMicroseconds(wallMicroseconds(copy.startDate)
                + wallMicroseconds(source.endDate) - wallMicroseconds(source.startDate));
            copy.startTime = source.startTime;
            copy.endTime = source.endTime;
            copy.category = source.category;
            copy.colorIndex = source.colorIndex;
            copy.reminder = source.reminder;
            copy.isAllDay = source.isAllDay;
            copy.recurrence = source.recurrence;
            copy.sortOrder = maxOrder.value(day, -1.0) + 1.0 + double(i);
            // The copies belong where they are pasted and seen, whatever space they came from.
            copy.spaceId = space;
            repository.put(copy);
            report.add(copy);
            made.append(copy.id);
        }
    }
    reloadEvents();
    return made;
}

void EventListNotifier::moveEventToDay(const QString &id, const QDate &day)
{
    if (m_stores.isCurrentSpaceReadOnly() || !day.isValid())
        return;
    const Event *event = findIn(value(), id);
    if (!event)
        return;
    const Event moved = movedToDay(*event, day);
    {
        WriteReport report(*this);
        m_stores.eventRepository().put(moved);
        report.add(moved);
    }
    reloadEvents();
}

void EventListNotifier::dropEventsOnDay(const QStringList &ids, const QDate &day, qsizetype index)
{
    if (m_stores.isCurrentSpaceReadOnly() || !day.isValid())
        return;
    QList<Event> list = value();
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < list.size(); ++i)
        position.insert(list[i].id, i);
    EventRepository &repository = m_stores.eventRepository();
    QSet<QString> resolved;
    QList<Event> moved;
    {
        WriteReport report(*this);
        for (const QString &id : ids) {
            const auto at = position.constFind(id);
            if (at == position.constEnd() || resolved.contains(id))
                continue;
            resolved.insert(id);
            const Event event = movedToDay(list[*at], day);
            repository.put(event);
            report.add(event);
            list[*at] = event;
            if (isUntimedEvent(event))
                moved.append(event);
        }
        if (!moved.isEmpty()) {
            QList<Event> others;
            for (const Event &event : list)
                if (!resolved.contains(event.id) && isUntimedEvent(event)
                    && localDay(event.startDate) == day)
                    others.append(event);
            std::stable_sort(others.begin(), others.end(), [](const Event &a, const Event &b) {
                return sortOrderBefore(a.sortOrder, b.sortOrder);
            });
            const qsizetype k = std::clamp<qsizetype>(index, 0, others.size());
            QList<Event> order = others.mid(0, k);
            order.append(moved);
            order.append(others.mid(k));
            for (qsizetype p = 0; p < order.size(); ++p) {
                Event event = order[p];
                if (event.sortOrder == double(p)) // false for NaN
                    continue;
                event.sortOrder = double(p);
                repository.put(event);
                report.add(event);
            }
        }
    }
    reloadEvents();
}

void EventListNotifier::toggleEventPin(const QString &id)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    const Event *found = findIn(value(), id);
    if (!found)
        return;
    Event event = *found;
    if (event.isPinned) {
        event.isPinned = false;
        event.pinnedWeekday.reset();
    } else {
        event.isPinned = true;
        event.pinnedWeekday = weekdayOf(localDay(event.startDate));
    }
    {
        WriteReport report(*this);
        m_stores.eventRepository().put(event);
        report.add(event);
    }
    reloadEvents();
}

void EventListNotifier::deleteEvent(const QString &id)
{
    deleteEvents({id});
}

void EventListNotifier::deleteEvents(const QStringList &ids)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    // Only events shown in the current space can go.
    QSet<QString> shown;
    for (const Event &event : value())
        shown.insert(event.id);
    bool any = false;
    {
        WriteReport report(*this);
        for (const QString &id : ids) {
            if (!shown.remove(id))
                continue;
            m_stores.eventRepository().remove(id);
            report.removed(id);
            any = true;
        }
    }
    if (any)
        reloadEvents();
}

void EventListNotifier::updateEvent(const QString &id, const EventEdit &edit)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    // The edit lands on the event as it is stored now, so that fields the editor does not show
    // keep what sync or the local API wrote meanwhile; an event deleted meanwhile stays deleted.
    std::optional<Event> stored = m_stores.eventRepository().find(id);
    if (!stored || stored->spaceId.value_or(kPersonalSpaceId) != m_stores.currentSpaceId().value())
        return;
    Event event = *stored;
    event.title = edit.title;
    event.startDate = edit.startDate;
    event.endDate = edit.endDate;
    event.startTime = edit.startTime;
    event.category = edit.category;
    event.colorIndex = edit.colorIndex;
    event.isPinned = edit.isPinned;
    event.pinnedWeekday = edit.pinnedWeekday;
    {
        WriteReport report(*this);
        m_stores.eventRepository().put(event);
        report.add(event);
    }
    reloadEvents();
}

void EventListNotifier::restoreEvents(
    const QList<Event> &snapshot, const QHash<QString, std::optional<Event>> &expected)
{
    if (m_stores.isCurrentSpaceReadOnly() || expected.isEmpty())
        return;
    QHash<QString, const Event *> before;
    for (const Event &event : snapshot)
        before.insert(event.id, &event);
    EventRepository &repository = m_stores.eventRepository();
    {
        WriteReport report(*this);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const std::optional<Event> now = repository.find(it.key());
            // Someone else changed it since: their change stays.
            if (now.has_value() != it->has_value()
                || (now && eventSignature(*now) != eventSignature(**it)))
                continue;
            const Event *old = before.value(it.key());
            if (old) {
                repository.put(*old);
                report.add(*old);
            } else if (now) {
                repository.remove(it.key());
                report.removed(it.key());
            }
        }
    }
    reloadEvents();
}

} // namespace tav::model
