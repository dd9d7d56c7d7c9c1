/*
 * Lays out and paints one day's deadline chips and event cards and handles the mouse on them.
 * relayout turns tasks and visible events into rectangles from top to bottom, and painting, hit
 * tests and drop places read those rectangles, so a change of content, width or hidden events has
 * to go through it. A press is only remembered; the release selects, or a long enough move starts
 * a drag. While a drag is over the body, dragMovedTo picks a drop index, and a slot above a card
 * or at the end is animated open for the preview; dragLeft undoes this.
 */
#include "week/columns/day_column_body.h"

#include "model/records/calendar_time.h"
#include "model/repositories/stores.h"
#include "ui/motion/curves.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"
#include "week/cards/event_drag_feedback.h"
#include "week/logic/day_events.h"
#include "week/logic/event_drag.h"
#include "week/logic/week_commands.h"
#include "week/logic/week_planner_state.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tav::week {

namespace {

constexpr int kHoverMs = 140;
constexpr int kSlotMs = 180;
constexpr double kPreviewBox = 28;
constexpr double kPreviewGap = 4;
constexpr double kDividerSpace = 8;

// Chips and cards share one hover animator keyed by string; the prefix, as in "chip:2", keeps chip
// keys apart from event ids.
QString chipKey(int index)
{
    return QStringLiteral("chip:%1").arg(index);
}

} // namespace

DayColumnBody::DayColumnBody(WeekPlannerState &planner, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_planner(planner)
    , m_actions(std::move(actions))
    , m_hover(this, kHoverMs, ui::easeOutCurve())
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    m_slotAnimation.setDuration(kSlotMs);
    m_slotAnimation.setEasingCurve(ui::easeOutCubicCurve());
    m_slotAnimation.setStartValue(0.0);
    m_slotAnimation.setEndValue(1.0);
    // One progress from 0 to 1 drives all slots: a slot going from 10 to 60 stands at 35 when t is
    // 0.5. Slots push the cards below them, hence the layout on each step.
    connect(&m_slotAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        for (auto it = m_slotTarget.begin(); it != m_slotTarget.end(); ++it) {
            const double from = m_slotFrom.value(it.key(), 0);
            m_slotHeight[it.key()] = from + (it.value() - from) * t;
        }
        relayout();
    });
    connect(&m_planner.selectedEventIds(), &NotifierBase::changed, this, [this] { update(); });
    connect(&m_planner.draggedEventIds(), &NotifierBase::changed, this, [this] { relayout(); });
}

// A cached text survives only if the event's id, title and start time are unchanged; other fields
// may change without a new measurement. Each task passed in must carry a deadline, since
// paintEvent dereferences it.
void DayColumnBody::setContent(const QList<Event> &events, const QList<model::Task> &tasksDue,
    const QHash<QString, qint64> &categoryColors, const QDate &today)
{
    // Texts are laid out again for events that changed.
    QHash<QString, CardText> kept;
    for (const Event &event : events) {
        const auto it = m_textCache.constFind(event.id);
        if (it == m_textCache.constEnd())
            continue;
        bool same = false;
        for (const Event &old : m_events)
            if (old.id == event.id) {
                same = old.title == event.title && old.startTime == event.startTime;
                break;
            }
        if (same)
            kept.insert(event.id, *it);
    }
    // The comparison above needs the old m_events, so both are replaced only now.
    m_textCache = kept;
    m_events = events;
    m_tasks = tasksDue;
    m_categoryColors = categoryColors;
    m_today = today;
    if (!m_hoveredCard.isEmpty() && cardRect(m_hoveredCard).isNull())
        m_hoveredCard.clear();
    relayout();
}

void DayColumnBody::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    update();
}

void DayColumnBody::setEmptyHint(bool shown, const QString &text)
{
    if (shown == m_hintWanted && text == m_hintText)
        return;
    m_hintWanted = shown;
    m_hintText = text;
    update();
}

// m_events is tested rather than the visible cards, and a drag in another column suppresses the
// hint too, so it doesn't flash up in a day whose last card is being dragged.
bool DayColumnBody::showsEmptyHint() const
{
    return m_hintWanted && m_editable && m_events.isEmpty() && m_tasks.isEmpty() && !m_dragOver
        && m_planner.draggedEventIds().value().isEmpty();
}

// Takes out both the planner's dragged ids and the events held over this body, because either list
// can be set without the other.
QList<Event> DayColumnBody::visibleEvents() const
{
    const QStringList &dragged = m_planner.draggedEventIds().value();
    QSet<QString> hidden(dragged.begin(), dragged.end());
    for (const Event &event : m_moving)
        hidden.insert(event.id);
    if (hidden.isEmpty())
        return m_events;
    QList<Event> out;
    for (const Event &event : m_events)
        if (!hidden.contains(event.id))
            out.append(event);
    return out;
}

// A null rectangle means the event has no card in the last layout, for example while it is
// dragged.
QRectF DayColumnBody::cardRect(const QString &id) const
{
    for (const CardEntry &card : m_cards)
        if (card.event.id == id)
            return card.rect;
    return {};
}

QSize DayColumnBody::sizeHint() const
{
    return QSize(200, m_contentHeight);
}

QSize DayColumnBody::minimumSizeHint() const
{
    return QSize(0, m_contentHeight);
}

void DayColumnBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void DayColumnBody::relayout()
{
    const double width = std::max(0.0, double(this->width()) - 2 * kPadding);
    // Card texts are measured for one width, so a new width makes every cached text invalid.
    if (width != m_textWidth) {
        m_textWidth = width;
        m_textCache.clear();
    }
    double y = kPadding;
    m_chipBoxes.clear();
    m_chipTexts.clear();
    for (const model::Task &task : m_tasks) {
        DeadlineChipText text = layoutDeadlineChip(task.title, width);
        m_chipBoxes.append(QRectF(kPadding, y, width, text.height));
        y += text.height + kCardGap;
        m_chipTexts.append(std::move(text));
    }
    m_dividerY.reset();
    // Tests m_events, not the visible events, so the divider stays put when the day's last card is
    // dragged.
    if (!m_tasks.isEmpty() && !m_events.isEmpty()) {
        m_dividerY = y;
        y += 1 + kDividerSpace;
    }
    m_cards.clear();
    m_slotTop.clear();
    for (const Event &event : visibleEvents()) {
        // The slot's top is taken before its height is added, so the gap opens above this card and
        // moves it and the rest down.
        m_slotTop.insert(event.id, y);
        y += m_slotHeight.value(event.id, 0);
        auto cached = m_textCache.find(event.id);
        if (cached == m_textCache.end())
            cached = m_textCache.insert(event.id, measureCard(event, width));
        m_cards.append(CardEntry {event, *cached, QRectF(kPadding, y, width, cached->height)});
        y += cached->height + kCardGap;
    }
    m_slotTop.insert(QString::fromLatin1(kEndSlot), y);
    y += m_slotHeight.value(QString::fromLatin1(kEndSlot), 0);
    const int height = int(std::ceil(y + kPadding));
    // The height is stored before setMinimumHeight, which can resize the widget and so call
    // relayout again; that inner call then finds the height unchanged and stops there.
    if (height != m_contentHeight) {
        m_contentHeight = height;
        setMinimumHeight(height);
        updateGeometry();
    }
    update();
}

// Seven moving events give 5 * 28 + 4 * 4 = 156, then a gap and the height of the more line. The
// final kCardGap separates the preview from the card below it.
double DayColumnBody::previewHeight() const
{
    const qsizetype boxes = std::min<qsizetype>(m_moving.size(), kDragFeedbackChips);
    double height = boxes * kPreviewBox + std::max<qsizetype>(0, boxes - 1) * kPreviewGap;
    if (m_moving.size() > kDragFeedbackChips)
        height += kPreviewGap + QFontMetricsF(ui::bodyFont(10)).height();
    return height + kCardGap;
}

// Names the slot by the event it opens above, or by kEndSlot after the last one. Such a key stays
// with its card when the list around it changes, which a plain index wouldn't. Empty while no drag
// is over the body.
std::optional<QString> DayColumnBody::previewSlot() const
{
    if (!m_dragOver || m_moving.isEmpty())
        return std::nullopt;
    const qsizetype index = previewIndex(m_events, m_moving, m_day, m_dropIndex);
    const QList<Event> visible = visibleEvents();
    if (index < visible.size())
        return visible[index].id;
    return QString::fromLatin1(kEndSlot);
}

void DayColumnBody::updateSlotTargets()
{
    QHash<QString, double> targets;
    if (const std::optional<QString> slot = previewSlot())
        targets.insert(*slot, previewHeight());
    // Every slot open now closes, the preview's opens.
    for (auto it = m_slotHeight.begin(); it != m_slotHeight.end(); ++it)
        if (!targets.contains(it.key()))
            targets.insert(it.key(), 0);
    // An unchanged set of targets leaves a running animation alone instead of restarting it.
    if (targets == m_slotTarget)
        return;
    m_slotTarget = targets;
    // Starting from the present heights avoids a jump: a slot caught at 20 on its way to 40 closes
    // from 20.
    m_slotFrom = m_slotHeight;
    m_slotAnimation.stop();
    m_slotAnimation.start();
}

// pointerY is in body coordinates, and grabOffsetY is the distance from the grabbed card's top to
// the pointer. The moving list is taken over on entry or when its size changes; the cards
// concerned then vanish from the layout before the places are read.
void DayColumnBody::dragMovedTo(double pointerY, double grabOffsetY, const QList<Event> &moving)
{
    const bool entered = !m_dragOver;
    m_dragOver = true;
    if (entered || moving.size() != m_moving.size()) {
        m_moving = moving;
        relayout();
    }
    QSet<QString> movingIds;
    for (const Event &event : m_moving)
        movingIds.insert(event.id);
    QList<CardPlace> places;
    for (const Event &event : m_events) {
        CardPlace place;
        place.moving = movingIds.contains(event.id);
        place.slotBefore = m_slotHeight.value(event.id, 0);
        const QRectF rect = cardRect(event.id);
        // The centre of a null rectangle is 0, which would look like a card at the very top, so
        // events without a card are marked.
        place.laidOut = !rect.isNull();
        place.centreY = rect.center().y();
        places.append(place);
    }
    // The point tested lies 20 px below where the grabbed card's top would be: a pointer at 150
    // that holds the card 12 px down gives 158.
    const double threshold = pointerY - grabOffsetY + 20;
    const qsizetype index = dropIndexAt(places, threshold);
    if (entered || m_dropIndex != index) {
        m_dropIndex = index;
        updateSlotTargets();
        update();
    }
}

// Slots shrink back by animation, while the cards return at once unless the planner still lists
// them as dragged. With no drag over the body the call does nothing.
void DayColumnBody::dragLeft()
{
    if (!m_dragOver)
        return;
    m_dragOver = false;
    m_dropIndex.reset();
    m_moving.clear();
    updateSlotTargets();
    relayout();
}

// The pointer leads into m_cards and is valid only until the next relayout, which rebuilds that
// list.
const DayColumnBody::CardEntry *DayColumnBody::cardAt(const QPointF &point) const
{
    for (const CardEntry &card : m_cards)
        if (card.rect.contains(point))
            return &card;
    return nullptr;
}

int DayColumnBody::chipAt(const QPointF &point) const
{
    for (int i = 0; i < m_chipBoxes.size(); ++i)
        if (m_chipBoxes[i].contains(point))
            return i;
    return -1;
}

void DayColumnBody::setHoveredCard(const QString &id)
{
    if (id == m_hoveredCard)
        return;
    if (!m_hoveredCard.isEmpty())
        m_hover.set(m_hoveredCard, false);
    m_hoveredCard = id;
    std::optional<Event> hovered;
    if (!id.isEmpty()) {
        m_hover.set(id, true);
        for (const CardEntry &card : m_cards)
            if (card.event.id == id)
                hovered = card.event;
    }
    m_planner.setHoveredEvent(hovered);
    setCursor(id.isEmpty() ? Qt::ArrowCursor : Qt::OpenHandCursor);
    update();
}

void DayColumnBody::setHoveredChip(int index)
{
    if (index == m_hoveredChip)
        return;
    if (m_hoveredChip >= 0)
        m_hover.set(chipKey(m_hoveredChip), false);
    m_hoveredChip = index;
    if (index >= 0)
        m_hover.set(chipKey(index), true);
}

void DayColumnBody::finishAnimations()
{
    m_hover.finish();
    // Jumping to the end time delivers the final value to the slots; stopping would leave them
    // half open.
    if (m_slotAnimation.state() == QAbstractAnimation::Running)
        m_slotAnimation.setCurrentTime(kSlotMs);
}

void DayColumnBody::mousePressEvent(QMouseEvent *event)
{
    if (m_actions.pressed)
        m_actions.pressed();
    const QPointF point = event->position();
    const CardEntry *card = cardAt(point);
    if (event->button() == Qt::RightButton) {
        if (card && m_actions.openMenu)
            m_actions.openMenu(card->event, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Selecting waits for the release, so a press that turns into a drag leaves the selection
    // intact for startDrag to read.
    m_dragStarted = false;
    m_pressPoint = point;
    m_pressedCard = card ? card->event.id : QString();
    m_pressedEmpty = !card;
    event->accept();
}

void DayColumnBody::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    const CardEntry *card = cardAt(point);
    setHoveredCard(card ? card->event.id : QString());
    setHoveredChip(chipAt(point));
    // Horizontal and vertical travel are added: with a drag distance of 10, 6 px right and 4 px
    // down are enough.
    if ((event->buttons() & Qt::LeftButton) && !m_pressedCard.isEmpty() && !m_dragStarted
        && (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        for (const CardEntry &entry : m_cards) {
            if (entry.event.id != m_pressedCard)
                continue;
            m_dragStarted = true;
            // A copy, because startDrag hides the dragged cards, and the relayout for that empties
            // m_cards.
            const CardEntry pressed = entry;
            m_pressedCard.clear();
            startDrag(pressed, m_pressPoint);
            // The drag may have ended with this widget deleted, so no member is touched after it.
            return;
        }
    }
    QWidget::mouseMoveEvent(event);
}

void DayColumnBody::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPointF point = event->position();
    const CardEntry *card = cardAt(point);
    if (!m_dragStarted) {
        // A click counts only if press and release hit the same card. Clearing the selection needs
        // both off the cards, where a deadline chip counts as empty space.
        if (card && card->event.id == m_pressedCard)
            m_planner.commands().selectByClick(
                card->event.id, event->modifiers().testFlag(Qt::ShiftModifier));
        else if (!card && m_pressedEmpty)
            m_planner.setSelection({});
    }
    m_pressedCard.clear();
    m_pressedEmpty = false;
    event->accept();
}

void DayColumnBody::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (m_actions.pressed)
        m_actions.pressed();
    const CardEntry *card = cardAt(event->position());
    // A second release follows a double click; with both fields cleared it changes no selection.
    m_pressedCard.clear();
    m_pressedEmpty = false;
    if (card) {
        const Event chosen = card->event;
        if (m_actions.openEvent)
            m_actions.openEvent(chosen);
    } else if (chipAt(event->position()) < 0 && m_editable && m_actions.addEvent) {
        m_actions.addEvent();
    }
    event->accept();
}

void DayColumnBody::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHoveredCard(QString());
    setHoveredChip(-1);
}

void DayColumnBody::startDrag(const CardEntry &card, const QPointF &pressPoint)
{
    if (!m_editable)
        return;
    const QList<Event> payload = dragPayload(
        card.event, m_planner.selectedEventIds().value(), m_planner.stores().events().value());
    QStringList ids;
    for (const Event &event : payload)
        ids.append(event.id);
    const QPointF grab = pressPoint - card.rect.topLeft();
    const QPixmap pixmap
        = renderDragFeedback(payload, m_categoryColors, ui::appThemeOf(this), devicePixelRatioF());
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kEventDragMimeType), encodeEventDrag({ids, grab.y()}));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(pixmap);
    // The hot spot is in logical pixels and has to lie on the image: a card wider than 180 grabbed
    // at x 190 gets 179.
    const QSizeF logical = pixmap.deviceIndependentSize();
    drag->setHotSpot(QPoint(int(std::clamp(grab.x(), 0.0, logical.width() - 1)),
        int(std::clamp(grab.y(), 0.0, std::max(0.0, logical.height() - 1)))));
    drag->setDragCursor(QPixmap(), Qt::MoveAction);
    WeekPlannerState &planner = m_planner;
    // Set before the drag runs, so that the bodies hide the dragged cards for its whole length.
    planner.setDraggedEventIds(ids);
    QPointer<DayColumnBody> guard(this);
    // A runner stands in for exec(), and then the drag has to be deleted here.
    if (m_dragRunner) {
        m_dragRunner(drag);
        delete drag;
    } else {
        drag->exec(Qt::MoveAction);
    }
    // The planner outlives the columns; a drop may have rebuilt this one.
    planner.setDraggedEventIds({});
    if (guard) {
        guard->m_dragStarted = false;
        guard->setCursor(Qt::ArrowCursor);
    }
}

void DayColumnBody::paintPreview(QPainter &painter, const QRectF &slot) const
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    painter.save();
    // While the slot is still opening, the clip shows just the part of the preview that fits.
    painter.setClipRect(slot);
    const QList<Event> ordered = orderEventsByDay(m_moving);
    const QFont font = ui::bodyFont(12, 500);
    const QFontMetricsF metrics(font);
    double y = slot.top();
    for (qsizetype i = 0; i < ordered.size() && i < kDragFeedbackChips; ++i) {
        const QRectF box(slot.left() + 0.5, y + 0.5, slot.width() - 1, kPreviewBox - 1);
        painter.setPen(QPen(theme.palette.borderStrong, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, kCardRadius, kCardRadius);
        painter.setFont(font);
        painter.setPen(theme.palette.textSecondary);
        const QRectF text = box.adjusted(kCardPadding, 0, -kCardPadding, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            metrics.elidedText(ordered[i].title, Qt::ElideRight, text.width()));
        y += kPreviewBox + kPreviewGap;
    }
    if (ordered.size() > kDragFeedbackChips) {
        painter.setFont(ui::bodyFont(10));
        painter.setPen(theme.palette.textSecondary);
        painter.drawText(QRectF(slot.left(), y, slot.width(), 16),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QStringLiteral("+ %1 more").arg(ordered.size() - kDragFeedbackChips));
    }
    painter.restore();
}

void DayColumnBody::paintEmptyHint(QPainter &painter) const
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    painter.setFont(ui::bodyFont(11));
    painter.setPen(theme.palette.textMuted);
    painter.drawText(QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0),
        Qt::AlignCenter | Qt::TextWordWrap, m_hintText);
}

void DayColumnBody::paintEvent(QPaintEvent *event)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF visible = event->rect();
    for (int i = 0; i < m_chipBoxes.size(); ++i) {
        // The 8 px margin also repaints neighbours: an item ending at y 95 is drawn for an area
        // starting at 100, as 95 is past 92.
        if (!m_chipBoxes[i].intersects(visible.adjusted(-8, -8, 8, 8)))
            continue;
        // relayout makes one box and one text per task, so one index serves all three lists.
        const model::Task &task = m_tasks[i];
        paintDeadlineChip(painter, m_chipBoxes[i], m_chipTexts[i],
            deadlineState(model::localDay(*task.deadline), m_today), m_hover.progress(chipKey(i)),
            theme);
    }
    if (m_dividerY)
        painter.fillRect(
            QRectF(kPadding, *m_dividerY, width() - 2 * kPadding, 1), theme.palette.border);
    const QSet<QString> &selected = m_planner.selectedEventIds().value();
    for (CardEntry &card : m_cards) {
        if (!card.rect.intersects(visible.adjusted(-8, -8, 8, 8)))
            continue;
        // Cards off screen skip this work until they are scrolled in. The finished text goes back
        // to the cache too, or the next relayout would bring the unfinished one back.
        if (card.text.linesPending) {
            // Laid out once, when first shown.
            completeCardText(card.text, card.event, card.rect.width());
            const auto cached = m_textCache.find(card.event.id);
            if (cached != m_textCache.end())
                *cached = card.text;
        }
        CardLook look;
        look.border = eventCategoryColor(card.event, m_categoryColors, theme);
        look.hovered = card.event.id == m_hoveredCard;
        look.selected = selected.contains(card.event.id);
        look.hoverProgress = m_hover.progress(card.event.id);
        paintEventCard(painter, card.rect, card.event, card.text, look, theme);
    }
    // Only the current slot gets a preview; slots that are closing stay blank.
    if (const std::optional<QString> slot = previewSlot()) {
        const double top = m_slotTop.value(*slot, 0);
        const double height = m_slotHeight.value(*slot, 0);
        if (height > 0)
            paintPreview(painter, QRectF(kPadding, top, width() - 2 * kPadding, height));
    }
    if (showsEmptyHint())
        paintEmptyHint(painter);
}

} // namespace tav::week
