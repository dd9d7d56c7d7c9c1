/*
 * Lays out, paints and hit-tests twelve month boxes by arithmetic on the widget's size, without
 * child widgets or stored rectangles. Painting and hitAt both take their geometry from monthRect,
 * monthTitleRect and dayCellRect, so what is drawn and what can be tapped stay in step. reload
 * refreshes the set of marked days when the events change. A tap is a press remembered in
 * m_pressed and a release that hits the same title or day, after which the matching action is
 * called.
 */
#include "week/month/year_view.h"

#include "model/repositories/stores.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"
#include "week/logic/calendar_days.h"
#include "week/logic/calendar_layout.h"
#include "week/logic/day_events.h"
#include "week/logic/week_planner_state.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tav::week {

YearView::YearView(WeekPlannerState &planner, int year, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_planner(planner)
    , m_year(year)
    , m_actions(std::move(actions))
{
    // Without tracking, moves arrive just while a button is held, and the cursor would not change
    // on hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    connect(&planner.stores().events(), &NotifierBase::changed, this, &YearView::reload);
    reload();
}

void YearView::reload()
{
    // The namespace is spelled out because the member function markedDays() would hide the free
    // one.
    m_marked = week::markedDays(m_planner.stores().events().value(), m_year);
    update();
}

int YearView::columns() const
{
    return yearColumns(width());
}

QRectF YearView::monthRect(int month) const
{
    const int cols = columns();
    const int rows = 12 / cols;
    const double w = (width() - (cols - 1) * kGap) / cols;
    const double h = (height() - (rows - 1) * kGap) / rows;
    const int index = month - 1;
    const int row = index / cols;
    // In a 936 x 636 view with four columns, w is 225 and h is 204; June has index 5, so column 1
    // and row 1, and its box starts at (237, 216).
    return QRectF((index % cols) * (w + kGap), row * (h + kGap), w, h);
}

QRectF YearView::monthTitleRect(int month) const
{
    const QRectF box = monthRect(month).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    return QRectF(box.left(), box.top(), box.width(), kTitleHeight);
}

QRectF YearView::dayCellRect(const QDate &day) const
{
    // The month lookup below ignores the year, so a day of another year is turned away with an
    // empty rectangle.
    if (day.year() != m_year)
        return {};
    const QRectF box = monthRect(day.month()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QRectF grid(
        box.left(), box.top() + kTitleHeight + 4, box.width(), box.height() - kTitleHeight - 4);
    const QDate start = startOfWeek(QDate(day.year(), day.month(), 1));
    const qint64 index = start.daysTo(day);
    const double cw = grid.width() / 7;
    // Six rows are enough: if the 1st is the last day of its week, its index is 6 and the 31st has
    // index 36, which is row 5.
    const double ch = grid.height() / 6;
    const qint64 row = index / 7;
    return QRectF(grid.left() + (index % 7) * cw, grid.top() + row * ch, cw, ch);
}

YearView::Hit YearView::hitAt(const QPointF &point) const
{
    Hit hit;
    for (int month = 1; month <= 12; ++month) {
        if (!monthRect(month).contains(point))
            continue;
        if (monthTitleRect(month).contains(point)) {
            hit.month = QDate(m_year, month, 1);
            return hit;
        }
        const QDate first(m_year, month, 1);
        for (int d = 0; d < first.daysInMonth(); ++d) {
            const QDate day = first.addDays(d);
            if (dayCellRect(day).contains(point)) {
                hit.day = day;
                return hit;
            }
        }
    }
    // A point in a gap, the padding or a blank cell leaves both fields empty. The month boxes do
    // not overlap, so going on after a miss inside one finds nothing else.
    return hit;
}

void YearView::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position());
    setCursor(hit.month || hit.day ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void YearView::mousePressEvent(QMouseEvent *event)
{
    if (m_actions.pressed)
        m_actions.pressed();
    // A press of another button forgets the hit, so the left button's release then triggers
    // nothing.
    m_pressed = event->button() == Qt::LeftButton ? hitAt(event->position()) : Hit {};
    event->accept();
}

void YearView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitAt(event->position());
    const Hit pressed = m_pressed;
    m_pressed = {};
    if (hit.month && hit.month == pressed.month && m_actions.month)
        m_actions.month(*hit.month);
    else if (hit.day && hit.day == pressed.day && m_actions.day)
        m_actions.day(*hit.day);
    event->accept();
}

void YearView::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QColor accent = ui::effectiveAccentColor(theme);
    const QDate now = today(m_planner.clock());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = ui::bodyFont(12, 600);
    const QFont dayFont = ui::bodyFont(9);
    const QFont todayFont = ui::bodyFont(9, 700);
    for (int month = 1; month <= 12; ++month) {
        const QDate first(m_year, month, 1);
        const bool current = now.year() == m_year && now.month() == month;
        const QRectF box = monthRect(month);
        QPainterPath frame;
        frame.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(frame, theme.palette.panel);
        painter.setPen(QPen(current ? accent : theme.palette.border, 1));
        painter.drawPath(frame);
        painter.setFont(titleFont);
        painter.setPen(current ? accent : theme.palette.text);
        painter.drawText(monthTitleRect(month), Qt::AlignLeft | Qt::AlignVCenter, monthName(month));
        for (int d = 0; d < first.daysInMonth(); ++d) {
            const QDate day = first.addDays(d);
            const QRectF cell = dayCellRect(day);
            const bool isToday = day == now;
            painter.setFont(isToday ? todayFont : dayFont);
            painter.setPen(isToday ? accent : theme.palette.textSecondary);
            // The number ends 5 pixels above the cell's bottom, which leaves room for the 3-pixel
            // dot, drawn from 4 to 1 above the bottom.
            const QRectF number(cell.left(), cell.top(), cell.width(), cell.height() - 5);
            painter.drawText(
                number, Qt::AlignHCenter | Qt::AlignBottom, QString::number(day.day()));
            if (m_marked.contains(day)) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(theme.palette.textSecondary);
                painter.drawEllipse(QRectF(cell.center().x() - 1.5, cell.bottom() - 4, 3, 3));
                // drawPath fills with the current brush, so a leftover one would cover the next
                // month's panel.
                painter.setBrush(Qt::NoBrush);
            }
        }
    }
}

} // namespace tav::week
