#pragma once

// The month view: a header of weekday names over six weeks of day cells from the Monday on or
// before the month's first day. A cell shows its day's number, co-viewers and as many event
// chips as fit, then "+<k>" for the rest; days of the neighbouring months are dimmed. A tap on a
// day (once the double-click time has passed) jumps to its week; a double tap opens the editor
// for a new event there.

#include "model/records/event.h"
#include "ui/motion/item_tweens.h"
#include "ui/theme/app_theme.h"
#include "week/columns/presence_dots.h"
#include "week/logic/day_events.h"

#include <QDate>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tav::week {

class WeekPlannerState;

class MonthView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kHeaderHeight = 24;
    static constexpr double kCellMargin = 3;
    static constexpr double kCellPadding = 6;

    struct Actions
    {
        std::function<void(const QDate &)> tap;
        std::function<void(const QDate &)> doubleTap;
        std::function<void()> pressed;
    };

    // Pictures of month views gone, for the next ones to paint into: a month step makes a new
    // view, and a fresh page-sized picture is faulted in page by page (most of a step's time).
    using SparePictures = std::shared_ptr<QList<QPixmap>>;

    MonthView(WeekPlannerState &planner, const QDate &month, Actions actions,
        QWidget *parent = nullptr, SparePictures spares = {});
    ~MonthView() override;

    QDate month() const { return m_month; }
    const QList<QDate> &days() const { return m_days; }
    // The box of the cell of the grid index 0 .. 41 (without its margin).
    QRectF cellRect(int index) const;
    // The day under a point, none outside the cells.
    std::optional<QDate> dayAt(const QPointF &point) const;
    // The chips and the count behind "+<k>" that the day's cell shows now.
    struct CellContent
    {
        QList<Event> chips;
        int more = 0;
    };
    CellContent cellContent(int index) const;
    void setCoViewers(const DayCoViewers &viewers);
    // The co-viewer badge of the cell of the grid index 0 .. 41 (hidden without co-viewers).
    ui::ItemPresenceBadge *presenceBadge(int index) const { return m_badges.value(index); }
    void finishAnimations() { m_hover.finish(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // What the grid's picture was painted from: while none of it changes, a paint (the live view's,
    // or the zoom switch's picture of it) draws the picture again instead of the 42 cells.
    struct PictureKey
    {
        QSize size;
        qreal ratio = 1;
        ui::AppTheme theme;
        QDate today;
        quint64 generation = 0;
        int hovered = -1;

        friend bool operator==(const PictureKey &, const PictureKey &) = default;
    };

    void paintGrid(QPainter &painter, const ui::AppTheme &theme, const QDate &now);
    void makeSpareSoon();
    void reload();
    void placeBadges();
    int indexAt(const QPointF &point) const;
    void setHovered(int index);

    WeekPlannerState &m_planner;
    QDate m_month;
    Actions m_actions;
    QList<QDate> m_days;
    DayEventIndex m_index;
    QHash<QString, qint64> m_categoryColors;
    DayCoViewers m_coViewers;
    QList<ui::ItemPresenceBadge *> m_badges;
    QColor m_badgeRing;
    int m_hovered = -1;
    int m_pressed = -1;
    QDate m_pendingTap;
    QTimer m_tapTimer;
    ui::ItemTweens m_hover;
    quint64 m_generation = 0; // counts the reloads
    QPixmap m_picture;
    std::optional<PictureKey> m_pictureKey;
    SparePictures m_spares;
    bool m_spareScheduled = false;
};

} // namespace tav::week
