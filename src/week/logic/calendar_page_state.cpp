/*
 * Keeps the zoom and period of the week planner page in step with scrolling, date picks and
 * sidebar requests. The week start and selected date are written through to the planner, while the
 * zoom and the shown month stay here, so week zoom reads its period from the planner and the other
 * two read m_shownMonth. Leaving week zoom derives the shown month from the planner's week, so the
 * order of writes matters where both change.
 */
#include "week/logic/calendar_page_state.h"

#include "base/clock.h"
#include "week/logic/calendar_days.h"
#include "week/logic/week_planner_state.h"

#include <algorithm>
#include <cmath>

namespace tav::week {

using model::CalendarZoom;

ScrollInput scrollInputOf(
    double angleDx, double angleDy, double pixelDx, double pixelDy, bool shift)
{
    ScrollInput input;
    input.shift = shift;
    // A pixel delta on either axis wins over both angles. One wheel notch with angleDy 120 gives
    // dy -40, exactly one kZoomStep.
    if (pixelDx != 0 || pixelDy != 0) {
        input.dx = -pixelDx;
        input.dy = -pixelDy;
    } else {
        input.dx = -angleDx / 120.0 * CalendarPageState::kZoomStep;
        input.dy = -angleDy / 120.0 * CalendarPageState::kZoomStep;
    }
    return input;
}

CalendarPageState::CalendarPageState(WeekPlannerState &planner, QObject *parent)
    : QObject(parent)
    , m_planner(planner)
    , m_shownMonth(firstOfMonth(today(planner.clock())))
    , m_lastZoomChange(DateTime::local(2000, 1, 1))
{ }

void CalendarPageState::setCalendarZoom(CalendarZoom zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoomingOut = int(m_zoom) < int(zoom);
    // The fourth day decides for a week that spans two months: a week starting on 29 June looks at
    // 2 July and shows July.
    if (m_zoom == CalendarZoom::week)
        m_shownMonth = firstOfMonth(m_planner.weekStart().value().addDays(3));
    m_zoom = zoom;
    emit changed();
}

void CalendarPageState::setSelectedDate(const QDate &day)
{
    m_planner.selectedDate().set(day);
}

void CalendarPageState::jumpToDate(const QDate &day)
{
    m_planner.weekStart().set(startOfWeek(day));
    setSelectedDate(day);
    setCalendarZoom(CalendarZoom::week);
    // Needed when the page is already in week zoom, where setCalendarZoom returns without
    // emitting.
    emit changed();
}

void CalendarPageState::openMonth(const QDate &day)
{
    setSelectedDate(day);
    // The fields are set directly because setCalendarZoom, coming from week zoom, would replace
    // this day's month with that of the planner's week.
    m_zoomingOut = false;
    m_shownMonth = firstOfMonth(day);
    m_zoom = CalendarZoom::month;
    emit changed();
}

void CalendarPageState::stepPeriod(int delta)
{
    switch (m_zoom) {
    case CalendarZoom::year:
        m_shownMonth = m_shownMonth.addYears(delta);
        break;
    case CalendarZoom::month:
        m_shownMonth = firstOfMonth(m_shownMonth).addMonths(delta);
        break;
    case CalendarZoom::week: {
        m_planner.weekStart().set(m_planner.weekStart().value().addDays(qint64(7) * delta));
        setSelectedDate(m_planner.selectedDate().value().addDays(qint64(7) * delta));
        break;
    }
    }
    emit changed();
}

void CalendarPageState::goToToday()
{
    const QDate day = today(m_planner.clock());
    m_planner.weekStart().set(startOfWeek(day));
    setSelectedDate(day);
    m_shownMonth = firstOfMonth(day);
    setCalendarZoom(CalendarZoom::week);
    emit changed();
}

bool CalendarPageState::zoomByScroll(const ScrollInput &input)
{
    if (!input.isScroll || !input.shift)
        return false;
    // Summed before the lock is checked, so scrolling during the lock still counts towards the
    // next step. Some platforms turn Shift + wheel sideways, hence dx when dy is zero.
    m_scrollAccumulator += input.dy != 0 ? input.dy : input.dx;
    const DateTime now = m_planner.clock().now();
    if (now.microsecondsSinceEpoch() - m_lastZoomChange.microsecondsSinceEpoch() < kZoomLockMicros)
        return false;
    if (std::abs(m_scrollAccumulator) < kZoomStep)
        return false;
    const bool outwards = m_scrollAccumulator > 0;
    // Anything beyond one step is dropped: a sum of 100 gives one zoom step, not two. The sum is
    // also cleared at either end of the range, where no lock starts.
    m_scrollAccumulator = 0;
    const int target = std::clamp(int(m_zoom) + (outwards ? 1 : -1), 0, 2);
    if (target == int(m_zoom))
        return false;
    m_lastZoomChange = now;
    setCalendarZoom(CalendarZoom(target));
    return true;
}

bool CalendarPageState::takePendingZoom()
{
    const std::optional<int> pending = m_planner.pendingCalendarZoom().value();
    if (!pending)
        return false;
    // Cleared before the zoom is applied, so a slot run by changed() does not find the same
    // request again.
    m_planner.pendingCalendarZoom().set(std::nullopt);
    setCalendarZoom(CalendarZoom(std::clamp(*pending, 0, 2)));
    return true;
}

QString CalendarPageState::breadcrumbKey() const
{
    switch (m_zoom) {
    case CalendarZoom::week:
        return QStringLiteral("weekplan");
    case CalendarZoom::month:
        return QStringLiteral("weekplan/month");
    case CalendarZoom::year:
        return QStringLiteral("weekplan/year");
    }
    return {};
}

QString CalendarPageState::title() const
{
    switch (m_zoom) {
    case CalendarZoom::week:
        return monthYearTitle(m_planner.weekStart().value());
    case CalendarZoom::month:
        return monthYearTitle(m_shownMonth);
    case CalendarZoom::year:
        return QString::number(m_shownMonth.year());
    }
    return {};
}

QString CalendarPageState::viewKey() const
{
    switch (m_zoom) {
    case CalendarZoom::week:
        return QStringLiteral("week");
    case CalendarZoom::month:
        return QStringLiteral("month-%1-%2").arg(m_shownMonth.year()).arg(m_shownMonth.month());
    case CalendarZoom::year:
        return QStringLiteral("year-%1").arg(m_shownMonth.year());
    }
    return {};
}

} // namespace tav::week
