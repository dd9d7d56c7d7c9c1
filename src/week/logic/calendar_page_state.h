#pragma once

// The state of the week planner page while it is shown: the zoom, the direction of its last
// change, the month of the month and year views, the Shift + scroll sum, and the day column
// under the pointer. Made anew every time the page is built; the planner's longer-lived values
// (the week shown, the selected date) live in WeekPlannerState.

#include "base/date_time.h"
#include "model/records/enums.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <optional>

namespace tav::week {

class WeekPlannerState;

// A pointer signal as the page sees it. Deltas count like a scroll offset: positive downwards
// (a wheel turned towards the person), 40 per wheel notch.
struct ScrollInput
{
    bool isScroll = true;
    bool shift = false;
    double dx = 0;
    double dy = 0;
};

// The deltas of a toolkit wheel event: the angle turned around (down is positive), a notch of
// 120 counting 40; a pixel delta, when the device gives one, unscaled and turned the same way.
ScrollInput scrollInputOf(
    double angleDx, double angleDy, double pixelDx, double pixelDy, bool shift);

class CalendarPageState : public QObject
{
    Q_OBJECT
public:
    static constexpr int64_t kZoomLockMicros = 350'000;
    static constexpr double kZoomStep = 40;

    explicit CalendarPageState(WeekPlannerState &planner, QObject *parent = nullptr);

    model::CalendarZoom zoom() const { return m_zoom; }
    bool zoomingOut() const { return m_zoomingOut; }
    QDate shownMonth() const { return m_shownMonth; }
    double scrollAccumulator() const { return m_scrollAccumulator; }
    DateTime lastZoomChange() const { return m_lastZoomChange; }
    std::optional<QDate> hoveredDay() const { return m_hoveredDay; }
    void setHoveredDay(const std::optional<QDate> &day) { m_hoveredDay = day; }

    void setCalendarZoom(model::CalendarZoom zoom);
    void jumpToDate(const QDate &day);
    void openMonth(const QDate &day);
    void stepPeriod(int delta);
    void goToToday();
    void setSelectedDate(const QDate &day);
    // Turns Shift + scroll into zoom steps; true when the zoom changed.
    bool zoomByScroll(const ScrollInput &input);
    // Takes a zoom asked for by the sidebar (clamped to week .. year) and clears the request;
    // false when there was none.
    bool takePendingZoom();

    // "weekplan", "weekplan/month" or "weekplan/year".
    QString breadcrumbKey() const;
    // The month and year shown ("September 2026"), or the year alone in year zoom.
    QString title() const;
    // Changes with the zoom and with month or year steps in those zooms; a change animates.
    QString viewKey() const;

signals:
    // Any value above changed (the hovered day excepted).
    void changed();

private:
    WeekPlannerState &m_planner;
    model::CalendarZoom m_zoom = model::CalendarZoom::week;
    bool m_zoomingOut = true;
    QDate m_shownMonth;
    double m_scrollAccumulator = 0;
    DateTime m_lastZoomChange;
    std::optional<QDate> m_hoveredDay;
};

} // namespace tav::week
