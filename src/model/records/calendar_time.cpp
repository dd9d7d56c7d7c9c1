/*
 * Converts between instants and local wall-clock readings by way of calendar fields and a day
 * count from 1970-01-01.
 */
#include "model/records/calendar_time.h"

namespace tav::model {

namespace {

constexpr int64_t kMicrosPerDay = 86'400'000'000;

// Rounds down where C++ division truncates toward zero: -1 over kMicrosPerDay gives -1, not 0. b
// must not be zero.
int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

QDate localDay(const DateTime &time)
{
    const DateTime::Fields f = time.toLocal().fields();
    return QDate(static_cast<int>(f.year), f.month, f.day);
}

DateTime localDateTime(const QDate &day, int hour, int minute, int second, int microsecond)
{
    return DateTime::local(day.year(), day.month(), day.day(), hour, minute, second, microsecond);
}

int64_t wallMicroseconds(const DateTime &time)
{
    const DateTime::Fields f = time.toLocal().fields();
    const int64_t days = daysFromCivil(f.year, f.month, f.day);
    // The cast keeps the sum in 64 bits; 23:59:59 is 86399000000 microseconds, too many for a
    // 32-bit int.
    return days * kMicrosPerDay + ((int64_t(f.hour) * 60 + f.minute) * 60 + f.second) * 1'000'000
        + f.microsecond;
}

DateTime fromWallMicroseconds(int64_t wall)
{
    // Floor division keeps rest from going negative before 1970: wall -1 gives day -1 and rest
    // 86399999999, which is 23:59:59.999999 on 1969-12-31.
    const int64_t days = floorDiv(wall, kMicrosPerDay);
    int64_t rest = wall - days * kMicrosPerDay;
    int64_t year = 0;
    int month = 1;
    int day = 1;
    civilFromDays(days, year, month, day);
    const int microsecond = static_cast<int>(rest % 1'000'000);
    rest /= 1'000'000;
    const int second = static_cast<int>(rest % 60);
    rest /= 60;
    const int minute = static_cast<int>(rest % 60);
    const int hour = static_cast<int>(rest / 60);
    return DateTime::local(year, month, day, hour, minute, second, microsecond);
}

} // namespace tav::model
