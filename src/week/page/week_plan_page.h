#pragma once

// The page of /home: the breadcrumb header with the zoom switch and the period buttons, and
// under it the view of the current zoom (week, month or year). The page takes the keyboard
// when shown and runs the planner's keys; Shift + scroll over its views steps the zoom.

#include "model/records/event.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "week/columns/presence_dots.h"

#include <QDate>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QKeyEvent;

namespace tav::ui {
class BlurredDialog;
class PageBreadcrumb;
} // namespace tav::ui

namespace tav::week {

class CalendarPageState;
class CalendarZoomSwitch;
class MonthView;
class WeekPlannerState;
class WeekView;
class YearView;
class ZoomSwitcher;
struct EditorTarget;

class WeekPlanPage : public QWidget
{
    Q_OBJECT
public:
    WeekPlanPage(WeekPlannerState &planner, const ui::ShortcutBindingsNotifier &bindings,
        QWidget *parent = nullptr);
    ~WeekPlanPage() override;

    WeekPlannerState &planner() const { return m_planner; }
    CalendarPageState &pageState() const { return *m_page; }
    ui::PageBreadcrumb *breadcrumb() const { return m_breadcrumb; }
    CalendarZoomSwitch *zoomSwitch() const { return m_zoomSwitch; }
    ZoomSwitcher *switcher() const { return m_switcher; }
    WeekView *weekView() const;
    MonthView *monthView() const;
    YearView *yearView() const;

    // Runs the planner's command of a key press; false when the key is none of them.
    bool handleWeekKey(const QKeyEvent &event);
    // Asks before deleting the selected events.
    void deleteSelectedEvents();
    // Opens the editor for a new event on the day or for an event.
    ui::BlurredDialog *openEditor(const EditorTarget &target);
    // The co-viewers of each day, by day link; none until live presence feeds them.
    void setCoViewers(const DayCoViewers &viewers);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void resetPageState();
    void onPageChanged();
    void showView(bool animate);
    void schedulePendingZoom();
    QWidget *buildView();
    void openMenu(const model::Event &event, const QPoint &globalPos);

    WeekPlannerState &m_planner;
    const ui::ShortcutBindingsNotifier &m_bindings;
    std::unique_ptr<CalendarPageState> m_page;
    ui::PageBreadcrumb *m_breadcrumb;
    CalendarZoomSwitch *m_zoomSwitch;
    ZoomSwitcher *m_switcher;
    QString m_viewKey;
    DayCoViewers m_coViewers;
    // Shared with the month views, which outlive the page's own members as its children.
    std::shared_ptr<QList<QPixmap>> m_monthPictures = std::make_shared<QList<QPixmap>>();
    // The wheel event last counted: one that goes on to the parents is counted once.
    const QEvent *m_lastWheel = nullptr;
    ulong m_lastWheelTime = 0;
    bool m_pendingScheduled = false;
    bool m_hiddenByParent = false;
};

} // namespace tav::week
