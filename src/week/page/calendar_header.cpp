/*
 * Paints the header's controls and turns clicks on them into callbacks. The zoom switch keeps two
 * states: m_zoom, which decides the emphasised text at once, and m_position, which the slide
 * animation moves towards it for the raised box. A click just reports the chosen zoom through the
 * callback; the owner has to answer with setZoom for the switch to change. The two buttons leave
 * hovering and taps to TapTarget and share one box painter.
 */
#include "week/page/calendar_header.h"

#include "ui/motion/curves.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace tav::week {

namespace {

// The index is both the segment's place and the number of its CalendarZoom value, so the order
// must match the enum's.
const char *const kSegments[] = {"week", "month", "year"};
constexpr double kSegmentWidth = 64;

void paintBorderedBox(QPainter &painter, const QRectF &box, bool hovered, const QWidget *view)
{
    const ui::AppTheme theme = ui::appThemeOf(view);
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel outline on whole pixels and keeps it inside the box.
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, hovered ? theme.palette.hover : theme.palette.panel);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.drawPath(path);
}

} // namespace

CalendarZoomSwitch::CalendarZoomSwitch(
    std::function<void(model::CalendarZoom)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("calendarZoomSwitch"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(CalendarZoomSwitch::sizeHint());
    m_slide.setDuration(150);
    m_slide.setEasingCurve(ui::easeOutCurve());
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toDouble();
        update();
    });
    m_tooltip.setSingleShot(true);
    m_tooltip.setInterval(600);
    connect(&m_tooltip, &QTimer::timeout, this, [this] {
        if (underMouse())
            QToolTip::showText(QCursor::pos(), QStringLiteral("Shift + scroll to zoom"), this);
    });
}

QSize CalendarZoomSwitch::sizeHint() const
{
    return QSize(int(3 * kSegmentWidth + 8), kHeight);
}

QRectF CalendarZoomSwitch::segmentRect(int index) const
{
    // The segments start after a 4-pixel margin: segment 1 covers x from 68 to 132 in the
    // 200-pixel switch.
    return QRectF(4 + index * kSegmentWidth, 4, kSegmentWidth, kHeight - 8);
}

void CalendarZoomSwitch::setZoom(model::CalendarZoom zoom, bool animate)
{
    // During a slide even the same zoom goes on, so that a call with animate false can end the
    // slide at once.
    if (zoom == m_zoom && !m_slide.state())
        return;
    m_zoom = zoom;
    // A slide still running would overwrite m_position at its next step.
    m_slide.stop();
    if (animate && isVisible()) {
        // Starting from the box's present place avoids a jump: a change to week while the box is
        // at 1.2 slides from 1.2 to 0.
        m_slide.setStartValue(m_position);
        m_slide.setEndValue(double(int(zoom)));
        m_slide.start();
    } else {
        m_position = int(zoom);
    }
    update();
}

void CalendarZoomSwitch::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(track, theme.palette.panel);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.drawPath(track);
    // m_position may lie between two segments: at 0.5 the box starts at x = 4 + 32 = 36.
    const QRectF raised = segmentRect(0).translated(m_position * kSegmentWidth, 0);
    QPainterPath box;
    box.addRoundedRect(raised.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(box, theme.palette.card);
    painter.setPen(QPen(theme.palette.borderStrong, 1));
    painter.drawPath(box);
    for (int i = 0; i < 3; ++i) {
        const bool current = i == int(m_zoom);
        painter.setFont(ui::bodyFont(12, current ? 600 : 400));
        painter.setPen(current ? theme.palette.text : theme.palette.textMuted);
        painter.drawText(segmentRect(i), Qt::AlignCenter, QString::fromLatin1(kSegments[i]));
    }
}

void CalendarZoomSwitch::mousePressEvent(QMouseEvent *event)
{
    m_pressed = -1;
    // QRectF counts its edges as inside, so x = 68 lies in segments 0 and 1; the loop runs on and
    // keeps the higher one.
    for (int i = 0; i < 3; ++i)
        if (segmentRect(i).contains(event->position()))
            m_pressed = i;
    event->accept();
}

void CalendarZoomSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // A release away from the pressed segment cancels the click. A click on the current segment is
    // reported too.
    for (int i = 0; i < 3; ++i)
        if (i == m_pressed && segmentRect(i).contains(event->position()) && m_onSelect)
            m_onSelect(model::CalendarZoom(i));
    m_pressed = -1;
    event->accept();
}

void CalendarZoomSwitch::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // The wait counts from entering, not from the last move; leaving earlier stops it.
    m_tooltip.start();
}

void CalendarZoomSwitch::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_tooltip.stop();
}

HeaderIconButton::HeaderIconButton(
    char32_t icon, const QString &tooltip, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_icon(icon)
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(HeaderIconButton::sizeHint());
}

void HeaderIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBorderedBox(painter, rect(), isHovered(), this);
    ui::drawGlyph(painter, rect(), m_icon, 18, ui::appThemeOf(this).palette.text);
}

TodayButton::TodayButton(std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
{
    setObjectName(QStringLiteral("todayButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(TodayButton::sizeHint());
}

QSize TodayButton::sizeHint() const
{
    const QFontMetricsF metrics(ui::bodyFont(12, 500));
    // The font must be the one paintEvent uses, or the text may not fit; the 28 leaves 14 pixels
    // at each side.
    return QSize(qCeil(metrics.horizontalAdvance(QStringLiteral("today")) + 28), 32);
}

void TodayButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBorderedBox(painter, rect(), isHovered(), this);
    painter.setFont(ui::bodyFont(12, 500));
    painter.setPen(ui::appThemeOf(this).palette.text);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("today"));
}

} // namespace tav::week
