#pragma once

// One day of the week view: the header ("Tue 14", today in the accent colour, the day's
// co-viewers and the "New event" button), and the scrolling body with the day's deadline chips
// and event cards. The column is the drop target of dragged event cards.

#include "model/records/event.h"
#include "model/records/task.h"
#include "ui/motion/color_tween.h"
#include "week/columns/presence_dots.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace tav::ui {
class AddItemButton;
class ItemPresenceBadge;
} // namespace tav::ui

namespace tav::week {

using model::Event;

class DayColumnBody;
class WeekPlannerState;

class DayColumn : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 40;

    struct Actions
    {
        std::function<void(const QDate &)> addEvent; // the "New event" button, a double click
        std::function<void(const Event &)> openEvent;
        std::function<void(const Event &, const QPoint &)> openMenu;
        std::function<void(const QDate &, bool)> hovered; // entered (true) or left (false)
        std::function<void()> pressed;
    };

    DayColumn(WeekPlannerState &planner, Actions actions, QWidget *parent = nullptr);

    void setDay(const QDate &day, bool isToday);
    QDate day() const { return m_day; }
    bool isToday() const { return m_isToday; }
    void setContent(const QList<Event> &events, const QList<model::Task> &tasksDue,
        const QHash<QString, qint64> &categoryColors, const QDate &today);
    void setEditable(bool editable);
    void setHintText(const QString &text);
    void setCoViewers(const QList<CoViewer> &viewers);

    DayColumnBody *body() const { return m_body; }
    ui::AddItemButton *addButton() const { return m_add; }
    ui::ItemPresenceBadge *presenceBadge() const { return m_badge; }
    QScrollArea *scrollArea() const { return m_scroll; }
    bool isHovered() const { return m_hovered; }
    QColor frameColor() const;
    // The outline as drawn now (between two targets while it fades).
    QColor shownFrameColor() const { return m_frame.value(); }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void placeBadge();
    void updateFrame(bool animate = true);
    void updateHint();
    QList<Event> movingEvents(const QStringList &dragged) const;

    WeekPlannerState &m_planner;
    Actions m_actions;
    QDate m_day;
    bool m_isToday = false;
    bool m_hovered = false;
    bool m_editable = true;
    QString m_hintText;
    double m_grabOffsetY = 0;
    QStringList m_dragIds;
    QScrollArea *m_scroll;
    DayColumnBody *m_body;
    ui::AddItemButton *m_add;
    ui::ItemPresenceBadge *m_badge;
    ui::ColorTween m_frame;
};

} // namespace tav::week
