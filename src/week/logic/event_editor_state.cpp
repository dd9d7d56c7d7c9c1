/*
 * Holds the working values of an open event editor and converts them from and to event records. A
 * state starts either from a date or from an existing event, and the kept original is what tells
 * an edit from a new event. Input then changes the values, and saving reads them out as a complete
 * event or as a set of changed fields. Absent optional values become plain defaults on the way in
 * and are turned back for a new event.
 */
#include "week/logic/event_editor_state.h"

#include "model/records/calendar_time.h"

#include <algorithm>

namespace tav::week {

EventEditorState EventEditorState::forNewEvent(const DateTime &start)
{
    EventEditorState state;
    state.startDate = start;
    state.endDate = start;
    return state;
}

EventEditorState EventEditorState::forEvent(const Event &event)
{
    EventEditorState state;
    state.m_edited = event;
    state.title = event.title;
    state.description = event.description.value_or(QString());
    state.startDate = event.startDate;
    state.endDate = event.endDate;
    state.startTime = event.startTime;
    state.endTime = event.endTime;
    state.category = event.category;
    state.colorIndex = event.colorIndex;
    state.reminder = event.reminder.value_or(QStringLiteral("none"));
    state.isPinned = event.isPinned;
    return state;
}

QString EventEditorState::saveLabel() const
{
    return isNew() ? QStringLiteral("save event") : QStringLiteral("update event");
}

QString EventEditorState::dateText() const
{
    return model::localDay(startDate).toString(QStringLiteral("MM/dd/yyyy"));
}

QString EventEditorState::timeText() const
{
    return startTime.value_or(QStringLiteral("--:--"));
}

void EventEditorState::setDate(const QDate &day)
{
    if (!day.isValid())
        return;
    // Measured before startDate is overwritten, since the end has to move by the same number of
    // days.
    const qint64 days = model::localDay(startDate).daysTo(day);
    startDate = model::startOfLocalDay(day);
    const DateTime::Fields end = endDate.toLocal().fields();
    // Rebuilt from calendar day and clock time, so a daylight saving change does not shift the
    // hour. Moving the start from 10 to 14 March takes an end on 11 March at 15:00 to 15 March at
    // 15:00.
    endDate = model::localDateTime(
        model::localDay(endDate).addDays(days), end.hour, end.minute, end.second, end.microsecond);
    if (endDate.isBefore(startDate))
        endDate = startDate;
}

void EventEditorState::setTime(const QTime &time)
{
    // Zero-padded, as in "09:05", because a day's events are ordered by comparing this text. An
    // invalid time leaves the old one in place.
    if (time.isValid())
        startTime = time.toString(QStringLiteral("HH:mm"));
}

QDate EventEditorState::pickerFirstDay() const
{
    // The range widens so that the current start can be picked: an event in 2018 moves the first
    // day back to its own date.
    return std::min(QDate(2020, 1, 1), model::localDay(startDate));
}

QDate EventEditorState::pickerLastDay() const
{
    return std::max(QDate(2030, 1, 1), model::localDay(startDate));
}

void EventEditorState::chooseCategory(const EventCategory &chosen)
{
    // The colour is copied along with the id, so a later recolouring has to be passed on through
    // categoryRecoloured.
    category = chosen.id;
    colorIndex = chosen.colorIndex;
}

bool EventEditorState::chooseFirstCategory(const QList<EventCategory> &categories)
{
    if (category || categories.isEmpty())
        return false;
    chooseCategory(categories.first());
    return true;
}

void EventEditorState::categoryDeleted(const QString &id, const QList<EventCategory> &listBefore)
{
    if (category != id)
        return;
    for (const EventCategory &remaining : listBefore) {
        // The list dates from before the deletion and can still hold the deleted category, so it
        // is skipped.
        if (remaining.id != id) {
            chooseCategory(remaining);
            return;
        }
    }
    // Only the id is cleared; colorIndex keeps its value, and saving falls back to "personal".
    category.reset();
}

void EventEditorState::categoryRecoloured(const QString &id, qint64 newColorIndex)
{
    if (category == id)
        colorIndex = newColorIndex;
}

std::optional<QString> EventEditorState::newCategoryTrimmed() const
{
    const QString name = newCategoryName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

Event EventEditorState::newEvent() const
{
    Event event;
    event.title = title;
    if (!description.isEmpty())
        event.description = description;
    event.startDate = startDate;
    event.endDate = endDate;
    event.startTime = startTime;
    event.endTime = endTime;
    event.category = category.value_or(QStringLiteral("personal"));
    event.colorIndex = colorIndex;
    // Mirrors forEvent, where a missing reminder was read as "none": the word itself is not
    // stored.
    if (reminder != QLatin1String("none"))
        event.reminder = reminder;
    event.isPinned = isPinned;
    if (isPinned)
        event.pinnedWeekday = model::weekdayOf(model::localDay(startDate));
    return event;
}

model::EventEdit EventEditorState::edit() const
{
    model::EventEdit out;
    out.title = title;
    out.startDate = startDate;
    out.endDate = endDate;
    out.startTime = startTime;
    out.category = category.value_or(QStringLiteral("personal"));
    out.colorIndex = colorIndex;
    out.isPinned = isPinned;
    if (isPinned) {
        // An event that was already pinned keeps its weekday even if setDate moved the start to
        // another one. A newly pinned event takes the weekday of its start.
        if (m_edited && m_edited->isPinned && m_edited->pinnedWeekday)
            out.pinnedWeekday = m_edited->pinnedWeekday;
        else
            out.pinnedWeekday = model::weekdayOf(model::localDay(startDate));
    }
    return out;
}

} // namespace tav::week
