#pragma once

// Calendar days of the week planner: weeks run Monday to Sunday, and every step counts calendar
// days, never 24-hour durations, so that a week keeps its seven days across clock changes.

#include <QDate>
#include <QList>
#include <QString>

namespace tav {
class Clock;
}

namespace tav::week {

// The Monday on or before the day.
QDate startOfWeek(const QDate &day);
// The first day of the day's month.
QDate firstOfMonth(const QDate &day);
// The day the clock reads now.
QDate today(const Clock &clock);

// "tag:" and the day as YYYY-MM-DD: the day's link for live presence.
QString dayLink(const QDate &day);

// "Mon" .. "Sun" for weekdays 1 .. 7.
QString weekdayAbbreviation(int weekday);
// The column header of a day: "Tue 14".
QString dayHeaderText(const QDate &day);
// "September 2026": the full English month name and the year.
QString monthYearTitle(const QDate &day);
// "September".
QString monthName(int month);

// The 42 days of a month grid: six weeks from the Monday on or before the month's first day.
QList<QDate> monthGridDays(const QDate &month);

} // namespace tav::week
