#pragma once

// The week view: seven day columns, Monday to Sunday of the week in the planner's state,
// sharing the width 3 : 2 between today's column and the others, and scrolling sideways when
// the page is narrower than 840 pixels.

#include "model/records/event.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "week/columns/presence_dots.h"
#include "week/logic/day_events.h"

#include <QDate>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>

class QScrollArea;

namespace tav::week {

class DayColumn;
class WeekPlannerState;

class WeekView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QDate &)> addEvent;
        std::function<void(const Event &)> openEvent;
        std::function<void(const Event &, const QPoint &)> openMenu;
        std::function<void(const std::optional<QDate> &)> hoveredDay;
        std::function<void()> pressed;
    };

    WeekView(WeekPlannerState &planner, const ui::ShortcutBindingsNotifier &bindings,
        Actions actions, QWidget *parent = nullptr);

    DayColumn *column(int index) const { return m_columns[size_t(index)]; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The row's width: the view's, or 840 when that is less.
    int rowWidth() const;
    void setCoViewers(const DayCoViewers &viewers);
    // Reads the events, tasks and categories again (on any change of theirs).
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutColumns();
    void updateDays();
    void updateEditable();
    void updateHint();

    WeekPlannerState &m_planner;
    const ui::ShortcutBindingsNotifier &m_bindings;
    Actions m_actions;
    QScrollArea *m_scroll;
    QWidget *m_row;
    std::array<DayColumn *, 7> m_columns {};
    DayCoViewers m_coViewers;
    std::optional<QDate> m_hoveredDay;
};

} // namespace tav::week
