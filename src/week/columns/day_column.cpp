/*
 * Shows one day as a framed column: it paints the panel, header and outline itself and leaves
 * chips and cards to a scrolled body. Its owner sets day, content and editability; user actions go
 * back out through the callbacks in Actions. During a drag it decodes the MIME data, maps the
 * pointer into the body and lets the body find the drop place, then on a drop turns that place
 * into an index and hands it to the planner's commands. The planner's list of dragged ids is
 * shared state, and a change in it recolours the outline.
 */
#include "week/columns/day_column.h"

#include "model/repositories/stores.h"
#include "ui/buttons/add_item_button.h"
#include "ui/presence/item_presence_badge.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"
#include "week/columns/day_column_body.h"
#include "week/logic/calendar_days.h"
#include "week/logic/day_events.h"
#include "week/logic/event_drag.h"
#include "week/logic/week_commands.h"
#include "week/logic/week_planner_state.h"
#include "week/week_icons.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace tav::week {

namespace {

constexpr int kFrameMs = 200;

} // namespace

DayColumn::DayColumn(WeekPlannerState &planner, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_planner(planner)
    , m_actions(std::move(actions))
    , m_scroll(new QScrollArea(this))
    , m_frame(this, kFrameMs)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    DayColumnBody::Actions bodyActions;
    bodyActions.openEvent = m_actions.openEvent;
    bodyActions.openMenu = m_actions.openMenu;
    bodyActions.pressed = m_actions.pressed;
    // m_day is read when the callback runs, so the button and a double click use the day set last
    // by setDay.
    bodyActions.addEvent = [this] {
        if (m_actions.addEvent)
            m_actions.addEvent(m_day);
    };
    // Made without a parent because setWidget takes ownership of it.
    m_body = new DayColumnBody(planner, std::move(bodyActions));
    m_scroll->setWidget(m_body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Has to follow setWidget, which switches the body's background fill on; the panel painted by
    // the column would be covered.
    m_body->setAutoFillBackground(false);
    m_add = new ui::AddItemButton(
        icons::plus, QStringLiteral("New event"),
        [this] {
            if (m_actions.addEvent)
                m_actions.addEvent(m_day);
        },
        this);
    m_add->setFocusPolicy(Qt::NoFocus);
    m_badge = new ui::ItemPresenceBadge(this);
    m_badge->setObjectName(QStringLiteral("presenceBadge"));
    // A drag may start in another column, so the outline and hint follow the planner as well as
    // this column's own drag events.
    connect(&m_planner.draggedEventIds(), &NotifierBase::changed, this, [this] {
        updateFrame();
        updateHint();
    });
    updateFrame(false);
}

// The body receives the day on each call, but the scroll position, drag preview and outline are
// reset only for a real change, so repeating the same day doesn't scroll the user back to the top.
void DayColumn::setDay(const QDate &day, bool isToday)
{
    const bool changed = day != m_day || isToday != m_isToday;
    m_day = day;
    m_isToday = isToday;
    m_body->setDay(day);
    if (changed) {
        m_body->dragLeft();
        m_scroll->verticalScrollBar()->setValue(0);
        updateFrame(false);
        update();
    }
}

void DayColumn::setContent(const QList<Event> &events, const QList<model::Task> &tasksDue,
    const QHash<QString, qint64> &categoryColors, const QDate &today)
{
    m_body->setContent(events, tasksDue, categoryColors, today);
    updateHint();
}

void DayColumn::setEditable(bool editable)
{
    m_editable = editable;
    // Before placeBadge, which asks whether the button is hidden.
    m_add->setVisible(editable);
    m_body->setEditable(editable);
    placeBadge();
    updateHint();
}

void DayColumn::setHintText(const QString &text)
{
    m_hintText = text;
    updateHint();
}

void DayColumn::setCoViewers(const QList<CoViewer> &viewers)
{
    if (viewers == m_badge->viewers())
        return;
    m_badge->setViewers(viewers);
    placeBadge();
}

void DayColumn::placeBadge()
{
    // After the day's name, before the "New event" button (at the header's end without it).
    const int right = m_add->isHidden() ? width() - 8 : m_add->x() - 6;
    // With a column 200 wide and no button, right is 192, and a badge 30 wide starts at 162.
    const QSize size = m_badge->sizeHint();
    m_badge->setGeometry(
        right - size.width(), (kHeaderHeight - size.height()) / 2, size.width(), size.height());
}

// The body combines this with its own state; its showsEmptyHint decides whether the text appears.
void DayColumn::updateHint()
{
    m_body->setEmptyHint(m_hovered, m_hintText);
}

QColor DayColumn::frameColor() const
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    // A drag outranks today: while one runs, today's column loses its accent outline too.
    if (m_body->isDragOver() || !m_planner.draggedEventIds().value().isEmpty())
        return theme.palette.textMuted;
    return m_isToday ? ui::effectiveAccentColor(theme) : theme.palette.border;
}

void DayColumn::updateFrame(bool animate)
{
    m_frame.setTarget(frameColor(), animate);
    update();
}

void DayColumn::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new theme or accent: the outline takes its colour at once.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateFrame(false);
}

void DayColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // One pixel stays free at the left, right and bottom for the outline that paintEvent draws.
    m_scroll->setGeometry(1, kHeaderHeight, width() - 2, std::max(0, height() - kHeaderHeight - 1));
    const QSize add = m_add->sizeHint();
    m_add->setGeometry(
        width() - 8 - add.width(), (kHeaderHeight - add.height()) / 2, add.width(), add.height());
    // Last, since the badge is placed from the button's new x.
    placeBadge();
}

void DayColumn::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    updateHint();
    if (m_actions.hovered)
        m_actions.hovered(m_day, true);
}

void DayColumn::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    updateHint();
    if (m_actions.hovered)
        m_actions.hovered(m_day, false);
}

void DayColumn::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, 10, 10);
    painter.fillPath(path, theme.palette.panel);
    if (m_isToday) {
        QPainterPath header;
        header.addRoundedRect(QRectF(4, 4, width() - 8, kHeaderHeight - 8), 6, 6);
        painter.fillPath(header, ui::accentTint(theme));
    }
    painter.setFont(ui::bodyFont(12, 600));
    painter.setPen(m_isToday ? ui::effectiveAccentColor(theme) : theme.palette.text);
    const double right = m_add->isVisible() ? m_add->x() - 6 : width() - 8;
    painter.drawText(QRectF(12, 0, right - 12, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
        dayHeaderText(m_day));
    m_badge->setRingColor(theme.palette.panel);
    // Until the tween holds a valid colour, the target colour is drawn directly.
    painter.setPen(QPen(m_frame.value().isValid() ? m_frame.value() : frameColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// The planner's ids win over those from the MIME data, which serve when the planner lists none.
// Events are looked up in the whole store because they may come from other days; the result keeps
// the order of the ids and drops ids the store doesn't hold.
QList<Event> DayColumn::movingEvents(const QStringList &dragged) const
{
    const QStringList &ids = m_planner.draggedEventIds().value().isEmpty()
        ? dragged
        : m_planner.draggedEventIds().value();
    QHash<QString, const Event *> byId;
    const QList<Event> &events = m_planner.stores().events().value();
    for (const Event &event : events)
        byId.insert(event.id, &event);
    QList<Event> moving;
    for (const QString &id : ids)
        if (const Event *event = byId.value(id))
            moving.append(*event);
    return moving;
}

void DayColumn::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_editable || !event->mimeData()->hasFormat(QString::fromLatin1(kEventDragMimeType))) {
        event->ignore();
        return;
    }
    const std::optional<EventDragData> data
        = decodeEventDrag(event->mimeData()->data(QString::fromLatin1(kEventDragMimeType)));
    if (!data) {
        event->ignore();
        return;
    }
    // Kept for dragMoveEvent, which doesn't decode the data again.
    m_grabOffsetY = data->grabOffsetY;
    m_dragIds = data->ids;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // An enter event is also a move event, so the preview opens without waiting for the next move.
    dragMoveEvent(event);
}

void DayColumn::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_editable || !event->mimeData()->hasFormat(QString::fromLatin1(kEventDragMimeType))) {
        event->ignore();
        return;
    }
    // mapFrom takes the scroll offset into account: at y 100 in the column, with the body scrolled
    // by 50, the result is 100 - 40 + 50 = 110.
    const QPointF inBody = m_body->mapFrom(this, event->position().toPoint());
    m_body->dragMovedTo(inBody.y(), m_grabOffsetY, movingEvents(m_dragIds));
    updateFrame();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void DayColumn::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_body->dragLeft();
    updateFrame();
    QWidget::dragLeaveEvent(event);
}

void DayColumn::dropEvent(QDropEvent *event)
{
    if (!m_editable || !event->mimeData()->hasFormat(QString::fromLatin1(kEventDragMimeType))) {
        event->ignore();
        return;
    }
    const std::optional<EventDragData> data
        = decodeEventDrag(event->mimeData()->data(QString::fromLatin1(kEventDragMimeType)));
    if (!data) {
        event->ignore();
        return;
    }
    // Without a preview there is no drop index yet, so the pointer's place is worked out here as
    // in a move.
    if (!m_body->isDragOver())
        m_body->dragMovedTo(m_body->mapFrom(this, event->position().toPoint()).y(),
            data->grabOffsetY, movingEvents(data->ids));
    const QList<Event> moving = m_body->movingEvents();
    QStringList ids;
    QSet<QString> idSet;
    for (const Event &e : moving) {
        ids.append(e.id);
        idSet.insert(e.id);
    }
    // The moving events and the index have to be read before dragLeft, which clears both.
    const qsizetype index = untimedDropIndex(m_body->events(), idSet, m_body->dropIndex());
    m_body->dragLeft();
    m_planner.setDraggedEventIds({});
    event->setDropAction(Qt::MoveAction);
    event->accept();
    updateFrame();
    // Comes last, because the change to the events may rebuild the columns and delete this one.
    m_planner.commands().dropOnDay(ids, m_day, index);
}

} // namespace tav::week
