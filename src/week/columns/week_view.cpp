/*
 * Shows a week as seven day columns in a sideways scrolling row and keeps them in step with the
 * stores. A change of records or of the week's start runs refresh, which gives the columns their
 * days, then their contents, then their geometry. The role and the shortcut bindings have lighter
 * paths of their own that touch just the editable flag or the hint. The columns are created once
 * and reused for whichever week is shown, so anything tied to a date has to be handed over again
 * when the week moves.
 */
#include "week/columns/week_view.h"

#include "model/repositories/stores.h"
#include "ui/shortcuts/shortcut_binding.h"
#include "week/cards/event_card_painter.h"
#include "week/columns/day_column.h"
#include "week/logic/calendar_days.h"
#include "week/logic/calendar_layout.h"
#include "week/logic/week_planner_state.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace tav::week {

WeekView::WeekView(WeekPlannerState &planner, const ui::ShortcutBindingsNotifier &bindings,
    Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_planner(planner)
    , m_bindings(bindings)
    , m_actions(std::move(actions))
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
{
    setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_row);
    // The row keeps the size layoutColumns gives it, which may be wider than the viewport; a
    // resizable widget would be sized by the scroll area instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    DayColumn::Actions columnActions;
    columnActions.addEvent = m_actions.addEvent;
    columnActions.openEvent = m_actions.openEvent;
    columnActions.openMenu = m_actions.openMenu;
    columnActions.pressed = m_actions.pressed;
    // Leaving clears the hovered day only if it is still that column's: when Tuesday is entered
    // before Monday is left, Tuesday stays.
    columnActions.hovered = [this](const QDate &day, bool entered) {
        // The last column entered is the hovered day; leaving it leaves none.
        if (entered)
            m_hoveredDay = day;
        else if (m_hoveredDay == day)
            m_hoveredDay.reset();
        if (m_actions.hoveredDay)
            m_actions.hoveredDay(m_hoveredDay);
    };
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i] = new DayColumn(planner, columnActions, m_row);

    model::Stores &stores = planner.stores();
    for (NotifierBase *source : std::initializer_list<NotifierBase *> {&stores.events(),
             &stores.tasks(), &stores.boards(), &stores.categories(), &planner.weekStart()})
        connect(source, &NotifierBase::changed, this, &WeekView::refresh);
    connect(&stores.currentSpaceRole(), &NotifierBase::changed, this, &WeekView::updateEditable);
    connect(&m_bindings, &NotifierBase::changed, this, &WeekView::updateHint);
    // The signals report later changes only, so the first fill is done by hand.
    refresh();
    updateEditable();
}

int WeekView::rowWidth() const
{
    return int(weekRowWidth(width()));
}

void WeekView::setCoViewers(const DayCoViewers &viewers)
{
    // Kept as well as passed on, because updateDays looks the viewers up again by day link when
    // the columns change dates. A day without an entry gets an empty list.
    m_coViewers = viewers;
    for (DayColumn *column : m_columns)
        column->setCoViewers(m_coViewers.value(dayLink(column->day())));
}

void WeekView::updateEditable()
{
    const bool editable = m_planner.stores().canEdit();
    for (DayColumn *column : m_columns)
        column->setEditable(editable);
}

void WeekView::updateHint()
{
    QString label;
    const auto it = m_bindings.value().constFind(QStringLiteral("home.addEvent"));
    if (it != m_bindings.value().constEnd())
        label = ui::shortcutLabel(*it);
    for (DayColumn *column : m_columns)
        column->setHintText(QStringLiteral("Double-click\nor ") + label);
}

void WeekView::updateDays()
{
    const QDate monday = m_planner.weekStart().value();
    const QDate now = today(m_planner.clock());
    for (int i = 0; i < 7; ++i) {
        const QDate day = monday.addDays(i);
        m_columns[size_t(i)]->setDay(day, day == now);
        m_columns[size_t(i)]->setCoViewers(m_coViewers.value(dayLink(day)));
    }
}

void WeekView::refresh()
{
    // Has to come first: the loop below asks the columns for their day, and layoutColumns asks
    // which one is today.
    updateDays();
    updateHint();
    model::Stores &stores = m_planner.stores();
    const DayEventIndex &index = m_planner.dayIndex();
    const QSet<QString> boards = boardIdsOf(stores.boards().value());
    const QHash<QString, qint64> colors = categoryColorIndex(stores.categories().value());
    const QList<model::Task> &tasks = stores.tasks().value();
    const QDate now = today(m_planner.clock());
    for (DayColumn *column : m_columns)
        column->setContent(
            index.eventsOf(column->day()), tasksDueOn(tasks, boards, column->day()), colors, now);
    layoutColumns();
}

void WeekView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    layoutColumns();
}

void WeekView::layoutColumns()
{
    // Stays -1 when the week shown does not contain today.
    int todayIndex = -1;
    for (int i = 0; i < 7; ++i)
        if (m_columns[size_t(i)]->isToday())
            todayIndex = i;
    // Below the minimum width the row overflows and a horizontal bar appears, so its height is
    // taken off the columns: a view 700 wide and 600 high with a 14 px bar leaves 586. Without
    // this the bar would cover their lower end.
    const int scrollbar
        = width() < kWeekMinimumWidth ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    const int height = std::max(0, this->height() - scrollbar);
    const QList<ColumnBox> boxes = weekColumnBoxes(width(), todayIndex);
    m_row->resize(rowWidth(), height);
    for (int i = 0; i < 7; ++i)
        m_columns[size_t(i)]->setGeometry(
            int(std::round(boxes[i].x)), 0, int(std::round(boxes[i].width)), height);
}

} // namespace tav::week
