#pragma once

// Calendar days and local wall-clock times of records. A day is a calendar date; it becomes an
// instant only where a record needs one, as the first instant of that wall-clock time that
// exists in the local zone (a time skipped by a daylight-saving change lands after the gap).

#include "base/date_time.h"

#include <QDate>

#include <cstdint>

namespace tav::model {

// The local calendar day of an instant.
QDate localDay(const DateTime &time);

// The local date-time of the day at the wall-clock time given; when that time does not exist
// on the day (clocks put forward), the instant after the gap on the same day.
DateTime localDateTime(
    const QDate &day, int hour = 0, int minute = 0, int second = 0, int microsecond = 0);

// The first instant of the day in the local zone.
inline DateTime startOfLocalDay(const QDate &day)
{
    return localDateTime(day);
}

// The local wall-clock reading of an instant in microseconds since 1970-01-01T00:00 of the
// same wall clock, and back (the reverse resolves a skipped time as localDateTime does).
int64_t wallMicroseconds(const DateTime &time);
DateTime fromWallMicroseconds(int64_t wall);

// Monday 1 to Sunday 7.
inline int weekdayOf(const QDate &day)
{
    return day.dayOfWeek();
}

} // namespace tav::model
