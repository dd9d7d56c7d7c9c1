/*
 * Draws a horizontal slider and turns a left-button drag into values. Press, move and release run
 * as one slide: onSlideStart, then onChanged for the press and each move, then onSlideEnd.
 * thumbX() and valueAt() are each other's inverse over the same track, so the thumb sits under the
 * pointer while it is dragged.
 */
#include "brainstorm/panels/panel_slider.h"

#include "ui/theme/colors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tav::brainstorm {

PanelSlider::PanelSlider(double value, double minimum, double maximum, const Look &look,
    Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_min(minimum)
    , m_max(maximum)
    , m_look(look)
    , m_callbacks(std::move(callbacks))
    , m_theme(ui::defaultAppTheme())
{
    // High enough for the whole halo, which is wider than the track.
    setMinimumHeight(static_cast<int>(std::ceil(2 * look.haloRadius)));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Does not call onChanged, so an owner can write a value back from that callback without a loop.
void PanelSlider::setValue(double value)
{
    if (m_value == value)
        return;
    m_value = value;
    update();
}

void PanelSlider::setRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = maximum;
    update();
}

void PanelSlider::setTheme(const ui::AppTheme &theme)
{
    m_theme = theme;
    update();
}

// Locking the slider in mid-drag ends the slide, so onSlideEnd still follows onSlideStart; the
// later moves and release then do nothing.
void PanelSlider::setEditable(bool editable)
{
    m_editable = editable;
    setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!editable)
        finishSlide();
    update();
}

double PanelSlider::thumbX() const
{
    // The track runs between the halo's reach at both ends.
    const double left = m_look.haloRadius;
    // At least 1, so a very narrow widget gives no zero or negative span. With a halo of 12 and a
    // width of 124 the span is 100: in a range of 0 to 50, the value 10 lies at 12 + 0.2 × 100 =
    // 32.
    const double span = std::max(1.0, width() - 2 * m_look.haloRadius);
    // Only the drawn position is limited to the range; m_value keeps what was set. A value that is
    // not finite is drawn at the minimum.
    const double shown = std::isfinite(m_value) ? std::clamp(m_value, m_min, m_max) : m_min;
    const double t = m_max > m_min ? (shown - m_min) / (m_max - m_min) : 0.0;
    return left + t * span;
}

// Positions beyond the track give the nearest end, so a drag may leave the widget. An x of 32 in
// the example of thumbX() gives 10 again.
double PanelSlider::valueAt(double x) const
{
    const double span = std::max(1.0, width() - 2 * m_look.haloRadius);
    const double t = std::clamp((x - m_look.haloRadius) / span, 0.0, 1.0);
    return m_min + t * (m_max - m_min);
}

void PanelSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ui::effectiveAccentColor(m_theme);
    const QColor activeColor = m_editable ? accent : ui::withOpacity(accent, 0.4);
    const double cy = height() / 2.0;
    const double h = m_look.trackHeight;
    const double left = m_look.haloRadius;
    const double right = width() - m_look.haloRadius;
    const double tx = thumbX();
    p.setPen(Qt::NoPen);
    p.setBrush(m_theme.palette.inputFill);
    p.drawRoundedRect(QRectF(tx, cy - h / 2, std::max(0.0, right - tx), h), h / 2, h / 2);
    p.setBrush(activeColor);
    p.drawRoundedRect(QRectF(left, cy - h / 2, std::max(0.0, tx - left), h), h / 2, h / 2);
    if (m_editable && (m_hovered || m_sliding)) {
        p.setBrush(ui::withOpacity(accent, m_sliding ? 0.12 : 0.08));
        p.drawEllipse(QPointF(tx, cy), m_look.haloRadius, m_look.haloRadius);
    }
    // The thumb's raise: a soft dark ring below it, deeper while pressed.
    const double r = m_look.thumbRadius;
    const double lift = m_sliding ? 2.0 : 0.5;
    p.setBrush(ui::withOpacity(Qt::black, m_sliding ? 0.22 : 0.18));
    p.drawEllipse(QPointF(tx, cy + lift), r + (m_sliding ? 1.0 : 0.5), r + (m_sliding ? 1.0 : 0.5));
    p.setBrush(activeColor);
    p.drawEllipse(QPointF(tx, cy), r, r);
}

// Stores the value before reporting it, so the thumb follows the pointer even if the owner sets
// nothing back.
void PanelSlider::slideTo(double x)
{
    const double v = valueAt(x);
    m_value = v;
    update();
    if (m_callbacks.onChanged)
        m_callbacks.onChanged(v);
}

void PanelSlider::finishSlide()
{
    if (!m_sliding)
        return;
    // Cleared before the callback, so a call to finishSlide() from within it returns early and the
    // end is reported once.
    m_sliding = false;
    update();
    if (m_callbacks.onSlideEnd)
        m_callbacks.onSlideEnd();
}

void PanelSlider::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_editable || event->button() != Qt::LeftButton)
        return;
    // The start is reported before the first value, and a plain click already sets one.
    m_sliding = true;
    if (m_callbacks.onSlideStart)
        m_callbacks.onSlideStart();
    slideTo(event->position().x());
}

void PanelSlider::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_sliding)
        slideTo(event->position().x());
}

void PanelSlider::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (m_sliding && event->button() == Qt::LeftButton)
        finishSlide();
}

void PanelSlider::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void PanelSlider::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

} // namespace tav::brainstorm
