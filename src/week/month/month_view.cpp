/*
 * Paints a month as 42 day cells in six rows of seven, with the events as chips, and turns mouse
 * input into hover, tap and double tap. The grid is painted into a pixmap and repainted when its
 * key (size, ratio, theme, today, generation, hovered cell) differs; reload() raises the
 * generation for new events or categories. While a hover fade runs, the grid is painted straight
 * to the widget. Presence badges are child widgets placed over the cells, and finished pixmaps
 * pass from one view to another through the shared spares list.
 */
#include "week/month/month_view.h"

#include "model/repositories/stores.h"
#include "ui/presence/item_presence_badge.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"
#include "week/cards/event_card_painter.h"
#include "week/logic/calendar_days.h"
#include "week/logic/calendar_layout.h"
#include "week/logic/week_planner_state.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <QPainterPath>
#include <algorithm>

#include <cmath>

namespace tav::week {

namespace {

// Chips follow one another at 15 + 3 = 18 pixels; the first starts 18 + 4 = 22 pixels below the
// padded top of its cell.
constexpr double kChipHeight = 15;
constexpr double kChipGap = 3;
constexpr double kTopLine = 18;
constexpr double kTopGap = 4;

// Names a cell's fade in m_hover. setHovered() and paintGrid() must build the key the same way, or
// the fade would not reach the cell.
QString cellKey(int index)
{
    return QString::number(index);
}

} // namespace

MonthView::MonthView(WeekPlannerState &planner, const QDate &month, Actions actions,
    QWidget *parent, SparePictures spares)
    : QWidget(parent)
    , m_planner(planner)
    , m_month(firstOfMonth(month))
    , m_actions(std::move(actions))
    , m_days(monthGridDays(month))
    , m_hover(this, 120, QEasingCurve::Linear)
    , m_spares(std::move(spares))
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // Qt does not clear the background of such a widget, so paintEvent() has to cover the whole
    // area in each of its branches.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_tapTimer.setSingleShot(true);
    connect(&m_tapTimer, &QTimer::timeout, this, [this] {
        const QDate day = m_pendingTap;
        // Cleared before the action runs, so that a tap noted during the action is not wiped
        // afterwards.
        m_pendingTap = {};
        if (day.isValid() && m_actions.tap)
            m_actions.tap(day);
    });
    model::Stores &stores = planner.stores();
    connect(&stores.events(), &NotifierBase::changed, this, &MonthView::reload);
    connect(&stores.categories(), &NotifierBase::changed, this, &MonthView::reload);
    for (int i = 0; i < 42; ++i) {
        auto *badge = new ui::ItemPresenceBadge(this);
        badge->setObjectName(QStringLiteral("presenceBadge"));
        m_badges.append(badge);
    }
    // The signals connected above bring later changes; this call fills the index and the colours
    // for the first paint.
    reload();
}

MonthView::~MonthView()
{
    // Two are enough: the view going and the one coming.
    if (m_spares && !m_picture.isNull()) {
        // The newest picture goes to the end and the surplus leaves from the front: with two in
        // the list, the third pushes out the oldest.
        m_spares->append(std::move(m_picture));
        while (m_spares->size() > 2)
            m_spares->removeFirst();
    }
}

void MonthView::reload()
{
    // The generation is part of the picture's key. Without a new one, update() would show the old
    // picture again, as size and theme are unchanged.
    ++m_generation;
    m_index = m_planner.dayIndex();
    m_categoryColors = categoryColorIndex(m_planner.stores().categories().value());
    update();
}

void MonthView::setCoViewers(const DayCoViewers &viewers)
{
    m_coViewers = viewers;
    placeBadges();
}

void MonthView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBadges();
}

void MonthView::placeBadges()
{
    // At the right end of the cell's top line, beside the day's number.
    for (int i = 0; i < int(m_badges.size()) && i < int(m_days.size()); ++i) {
        ui::ItemPresenceBadge *badge = m_badges[i];
        const QList<CoViewer> viewers = m_coViewers.value(dayLink(m_days[i]));
        if (viewers != badge->viewers())
            badge->setViewers(viewers);
        const QRectF inner
            = cellRect(i).adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding);
        // Read after setViewers(), since the viewers may alter the size the badge asks for. A
        // badge 12 pixels high sits (18 - 12) / 2 = 3 pixels below the padded top.
        const QSize size = badge->sizeHint();
        badge->setGeometry(int(std::round(inner.right() - size.width())),
            int(std::round(inner.top() + (kTopLine - size.height()) / 2)), size.width(),
            size.height());
    }
}

// The outer frame of a cell, the one source of geometry for painting, badges and hit tests. In a
// view 700 pixels wide, index 9 is row 1, column 2 and starts at x = 200 before the margin is
// taken off. Sizes stay fractional, so the seven columns fill the width without a remainder.
QRectF MonthView::cellRect(int index) const
{
    const double cellWidth = width() / 7.0;
    const double cellHeight = (height() - kHeaderHeight) / 6.0;
    const int row = index / 7;
    const int column = index % 7;
    return QRectF(column * cellWidth, kHeaderHeight + row * cellHeight, cellWidth, cellHeight)
        .adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
}

// Points in the header or in the margins between cells belong to no day and give -1.
int MonthView::indexAt(const QPointF &point) const
{
    for (int i = 0; i < 42; ++i)
        if (cellRect(i).contains(point))
            return i;
    return -1;
}

std::optional<QDate> MonthView::dayAt(const QPointF &point) const
{
    const int index = indexAt(point);
    if (index < 0)
        return std::nullopt;
    return m_days[index];
}

// Splits a day's events into those that fit and a count of the rest: with room for 3 chips and 5
// events, chips holds the first 3 and more is 2.
MonthView::CellContent MonthView::cellContent(int index) const
{
    CellContent content;
    const QList<Event> events = m_index.eventsOf(m_days[index]);
    const double inner = cellRect(index).height() - 2 * kCellPadding;
    const int shown = std::min<qsizetype>(monthChipCount(inner), events.size());
    content.chips = events.mid(0, shown);
    content.more = int(events.size() - shown);
    return content;
}

void MonthView::setHovered(int index)
{
    // Moving within one cell must not restart its fade or set the cursor again.
    if (index == m_hovered)
        return;
    // The old cell fades out while the new one fades in, each under its own key, so two cells can
    // be between colours at once.
    if (m_hovered >= 0)
        m_hover.set(cellKey(m_hovered), false);
    m_hovered = index;
    if (index >= 0)
        m_hover.set(cellKey(index), true);
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MonthView::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(indexAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void MonthView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(-1);
}

void MonthView::mousePressEvent(QMouseEvent *event)
{
    if (m_actions.pressed)
        m_actions.pressed();
    // Another button stores -1, which the release handler cannot match, so it starts no tap.
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position()) : -1;
    event->accept();
}

void MonthView::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position());
    // Press and release must fall in the same cell; a press dragged to another day is no tap.
    if (event->button() == Qt::LeftButton && index >= 0 && index == m_pressed) {
        // A tap waits until it cannot become a double tap.
        m_pendingTap = m_days[index];
        m_tapTimer.start(QApplication::doubleClickInterval());
    }
    m_pressed = -1;
    event->accept();
}

void MonthView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends press, release, double click, release. The first release has already started the
    // timer, so the waiting tap is called off here.
    m_tapTimer.stop();
    m_pendingTap = {};
    // With -1 stored, the release that follows the double click does not start another tap.
    m_pressed = -1;
    if (const std::optional<QDate> day = dayAt(event->position()); day && m_actions.doubleTap)
        m_actions.doubleTap(*day);
    event->accept();
}

void MonthView::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QDate now = today(m_planner.clock());
    if (theme.palette.panel != m_badgeRing) {
        // The dots' rings take the cells' colour.
        m_badgeRing = theme.palette.panel;
        for (ui::ItemPresenceBadge *badge : std::as_const(m_badges))
            badge->setRingColor(m_badgeRing);
    }
    // The grid is opaque: it lies on the page's own colour, so that its picture can stand for it.
    QPainter painter(this);
    if (m_hover.isRunning()) {
        // A cell fading in or out of its hover look changes every frame: painted as it is.
        m_pictureKey.reset();
        painter.fillRect(rect(), theme.palette.page);
        paintGrid(painter, theme, now);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The hovered cell belongs to the key because it keeps its hover colour after the fade, and
    // the date because the accent border and number move to another cell after midnight.
    const PictureKey key {size(), ratio, theme, now, m_generation, m_hovered};
    if (key != m_pictureKey) {
        // A picture that already has the right size is painted over. Sizes are compared in device
        // pixels: a view of 700 by 600 at ratio 1.5 needs a pixmap of 1050 by 900.
        if (m_picture.size() != size() * ratio || m_picture.devicePixelRatio() != ratio) {
            m_picture = {};
            // Without a spares list the iterator is only a placeholder; the check of m_spares
            // below comes first, so it is not compared.
            const auto spare = !m_spares
                ? QList<QPixmap>::iterator {}
                : std::find_if(m_spares->begin(), m_spares->end(), [&](const QPixmap &picture) {
                      return picture.size() == size() * ratio
                          && picture.devicePixelRatio() == ratio;
                  });
            if (m_spares && spare != m_spares->end()) {
                m_picture = std::move(*spare);
                m_spares->erase(spare);
            } else {
                m_picture = QPixmap(size() * ratio);
                m_picture.setDevicePixelRatio(ratio);
            }
        }
        // A spare may still show the grid of another month. The margins between cells and the
        // dimmed cells at 0.4 opacity would let it through if it were not filled first.
        m_picture.fill(theme.palette.page);
        // This painter ends with the enclosing block, before the pixmap is drawn to the widget.
        QPainter grid(&m_picture);
        paintGrid(grid, theme, now);
        m_pictureKey = key;
    }
    painter.drawPixmap(0, 0, m_picture);
    if (m_spares && m_spares->isEmpty())
        makeSpareSoon();
}

void MonthView::makeSpareSoon()
{
    // The next month's view finds a picture of this size to paint into: made while idle after
    // this frame, so that the first step after the month is shown does not make one.
    if (m_spareScheduled)
        return;
    m_spareScheduled = true;
    // With this as the context object, Qt drops the call when the view is deleted first.
    QTimer::singleShot(0, this, [this] {
        m_spareScheduled = false;
        // Checked again because, between the paint and this call, the view may have been hidden or
        // the list filled by another view.
        if (!isVisible() || !m_spares || !m_spares->isEmpty() || m_picture.isNull())
            return;
        QPixmap spare(m_picture.size());
        spare.setDevicePixelRatio(m_picture.devicePixelRatio());
        spare.fill(Qt::transparent);
        m_spares->append(std::move(spare));
    });
}

// Serves both the widget's painter and the picture's. The coordinates are logical ones in either
// case, as the pixmap carries its device pixel ratio.
void MonthView::paintGrid(QPainter &painter, const ui::AppTheme &theme, const QDate &now)
{
    const QColor accent = ui::effectiveAccentColor(theme);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setFont(ui::bodyFont(11));
    painter.setPen(theme.palette.textMuted);
    const double cellWidth = width() / 7.0;
    for (int c = 0; c < 7; ++c)
        painter.drawText(QRectF(c * cellWidth, 0, cellWidth, kHeaderHeight), Qt::AlignCenter,
            weekdayAbbreviation(c + 1));

    // The cells of the month and the dimmed ones of its neighbours are painted in two passes,
    // and each pass fills and strokes its shapes of one colour as one path (one opacity change
    // and one fill per colour instead of a saved state and two paths per cell). The shapes never
    // overlap, so the pixels are those of painting them one by one. The raster engine still
    // hands a fill's spans to its worker threads 64 at a time, however the paths are grouped.
    const QFont dayFont = ui::bodyFont(12, 500);
    const QFont todayFont = ui::bodyFont(12, 700);
    const QFont chipFont = ui::bodyFont(10);
    const QFontMetricsF chipMetrics(chipFont);
    // Worked out once per cell, since the chips are walked twice below, for the faces and for the
    // bars and texts.
    QList<CellContent> contents;
    contents.reserve(42);
    for (int i = 0; i < 42; ++i)
        contents.append(cellContent(i));
    for (const bool inMonth : {true, false}) {
        QList<int> cells;
        // Comparing the month number without the year is enough: 42 days in a row cannot reach the
        // same month of another year.
        for (int i = 0; i < 42; ++i)
            if ((m_days[i].month() == m_month.month()) == inMonth)
                cells.append(i);
        if (cells.isEmpty())
            continue;
        painter.save();
        painter.setOpacity(inMonth ? 1.0 : 0.4);

        // The frames, by fill and by border colour (hover and today differ).
        QList<std::pair<QColor, QPainterPath>> fills;
        QList<std::pair<QColor, QPainterPath>> borders;
        // Finds the path of a colour or adds an empty one. The reference points into the list and
        // a later append may move it, so it is to be used at once and not kept.
        const auto pathOf = [](QList<std::pair<QColor, QPainterPath>> &paths,
                                const QColor &color) -> QPainterPath & {
            for (auto &[c, path] : paths)
                if (c == color)
                    return path;
            paths.append({color, QPainterPath()});
            return paths.last().second;
        };
        for (const int i : std::as_const(cells)) {
            // Half a pixel inward puts the centre of the one-pixel border on the middle of a
            // pixel: with an edge at x = 10 the line runs at 10.5 and fills pixel 10 instead of
            // blurring over two.
            const QRectF frame = cellRect(i).adjusted(0.5, 0.5, -0.5, -0.5);
            pathOf(fills,
                ui::mix(theme.palette.panel, theme.palette.hover, m_hover.progress(cellKey(i))))
                .addRoundedRect(frame, 8, 8);
            pathOf(borders, m_days[i] == now ? accent : theme.palette.border)
                .addRoundedRect(frame, 8, 8);
        }
        for (const auto &[color, path] : std::as_const(fills))
            painter.fillPath(path, color);
        // drawPath() also fills with the current brush, which would cover the faces just painted.
        painter.setBrush(Qt::NoBrush);
        for (const auto &[color, path] : std::as_const(borders)) {
            painter.setPen(QPen(color, 1));
            painter.drawPath(path);
        }

        // The day numbers.
        for (const int i : std::as_const(cells)) {
            const bool isToday = m_days[i] == now;
            const QRectF inner
                = cellRect(i).adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding);
            painter.setFont(isToday ? todayFont : dayFont);
            painter.setPen(isToday ? accent : theme.palette.text);
            painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), kTopLine),
                Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_days[i].day()));
        }

        // The chips: their faces as one path, then their category bars and texts.
        QPainterPath chipFaces;
        for (const int i : std::as_const(cells)) {
            const QRectF inner
                = cellRect(i).adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding);
            // The loop further down starts at the same y and takes the same steps; both must
            // change together, or bars and texts would slip off their faces.
            double y = inner.top() + kTopLine + kTopGap;
            for (qsizetype k = 0; k < contents[i].chips.size(); ++k) {
                chipFaces.addRoundedRect(QRectF(inner.left(), y, inner.width(), kChipHeight), 3, 3);
                y += kChipHeight + kChipGap;
            }
        }
        painter.fillPath(chipFaces, theme.palette.card);
        painter.setFont(chipFont);
        for (const int i : std::as_const(cells)) {
            const QRectF inner
                = cellRect(i).adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding);
            double y = inner.top() + kTopLine + kTopGap;
            for (const Event &event : std::as_const(contents[i].chips)) {
                const QRectF chip(inner.left(), y, inner.width(), kChipHeight);
                painter.fillRect(QRectF(chip.left(), chip.top(), 2, chip.height()),
                    eventCategoryColor(event, m_categoryColors, theme));
                // An event without a start time shows its title alone; with "9:30" and "Call" the
                // chip reads "9:30 Call".
                const QString text = event.startTime
                    ? *event.startTime + QLatin1Char(' ') + event.title
                    : event.title;
                // Leaves 6 pixels on the left, of which the bar takes 2, and 3 on the right: a
                // chip 100 pixels wide has 91 for its text, and longer text is elided to that
                // width.
                const QRectF textBox = chip.adjusted(6, 0, -3, 0);
                painter.setPen(theme.palette.text);
                painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    chipMetrics.elidedText(text, Qt::ElideRight, textBox.width()));
                y += kChipHeight + kChipGap;
            }
            // After the loop y stands where the next chip would begin, so the count takes that
            // place: 22 + 3 * 18 = 76 pixels below the padded top after three chips.
            if (contents[i].more > 0) {
                painter.setPen(theme.palette.textMuted);
                painter.drawText(QRectF(inner.left(), y, inner.width(), kChipHeight),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QStringLiteral("+%1").arg(contents[i].more));
            }
        }
        // Takes back the pass's opacity, font, pen and brush, so that nothing of the full-strength
        // pass carries over into the dimmed one.
        painter.restore();
    }
}

} // namespace tav::week
