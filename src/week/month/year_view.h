#pragma once

// The year view: the twelve months of a year as small month grids (four columns above 900
// pixels, else three), a dot under every day that holds the start of an event that is not
// pinned. A tap on a month's name opens that month; a tap on a day jumps to its week.

#include <QDate>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace tav::week {

class WeekPlannerState;

class YearView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kGap = 12;
    static constexpr double kPadding = 12;
    static constexpr double kTitleHeight = 22;

    struct Actions
    {
        std::function<void(const QDate &)> month; // the first day of the month tapped
        std::function<void(const QDate &)> day;
        std::function<void()> pressed;
    };

    YearView(WeekPlannerState &planner, int year, Actions actions, QWidget *parent = nullptr);

    int year() const { return m_year; }
    int columns() const;
    // The box of month 1 .. 12, its title line and the cell of a day of it.
    QRectF monthRect(int month) const;
    QRectF monthTitleRect(int month) const;
    QRectF dayCellRect(const QDate &day) const;
    const QSet<QDate> &markedDays() const { return m_marked; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void reload();
    // What lies under the point: a month's first day (title) or a day.
    struct Hit
    {
        std::optional<QDate> month;
        std::optional<QDate> day;
    };
    Hit hitAt(const QPointF &point) const;

    WeekPlannerState &m_planner;
    int m_year;
    Actions m_actions;
    QSet<QDate> m_marked;
    Hit m_pressed;
};

} // namespace tav::week
