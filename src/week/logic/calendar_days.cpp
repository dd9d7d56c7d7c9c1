/*
 * Derives weeks, month grids, day links and English labels from calendar dates; the month grid
 * builds on the two functions that find the start of a month and of a week.
 */
#include "week/logic/calendar_days.h"

#include "base/clock.h"
#include "model/records/calendar_time.h"

#include <QLocale>

namespace tav::week {

namespace {

const QLocale &englishLocale()
{
    // Fixed, so that month names do not follow the system's language.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

QDate startOfWeek(const QDate &day)
{
    // Qt counts Monday as 1 and Sunday as 7: a Wednesday moves by 1 - 3 = -2 days, a Sunday by -6.
    return day.addDays(1 - day.dayOfWeek());
}

QDate firstOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

QDate today(const Clock &clock)
{
    return model::localDay(clock.now());
}

QString dayLink(const QDate &day)
{
    return QStringLiteral("tag:%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString weekdayAbbreviation(int weekday)
{
    static const char *const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    if (weekday < 1 || weekday > 7)
        return {};
    return QString::fromLatin1(names[weekday - 1]);
}

QString dayHeaderText(const QDate &day)
{
    return weekdayAbbreviation(day.dayOfWeek()) + QLatin1Char(' ') + QString::number(day.day());
}

QString monthYearTitle(const QDate &day)
{
    return englishLocale().toString(day, QStringLiteral("MMMM yyyy"));
}

QString monthName(int month)
{
    return englishLocale().monthName(month, QLocale::LongFormat);
}

QList<QDate> monthGridDays(const QDate &month)
{
    const QDate start = startOfWeek(firstOfMonth(month));
    QList<QDate> days;
    // Up to 6 leading days and 31 of the month make 37, so six weeks hold any month.
    days.reserve(42);
    for (int i = 0; i < 42; ++i)
        days.append(start.addDays(i));
    return days;
}

} // namespace tav::week
