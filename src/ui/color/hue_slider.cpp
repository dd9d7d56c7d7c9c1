/*
 * Paints a hue track with a marker and turns left presses and drags into a new colour for the
 * callback. The mouse handlers leave m_color alone, so the marker moves only once the owner calls
 * setColor.
 */
#include "ui/color/hue_slider.h"

#include "ui/color/saturation_value_square.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace tav::ui {

HueSlider::HueSlider(
    const HsvColor &color, std::function<void(const HsvColor &)> onChange, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_onChange(std::move(onChange))
{
    setFixedHeight(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void HueSlider::setColor(const HsvColor &color)
{
    m_color = color;
    update();
}

QRectF HueSlider::track() const
{
    return QRectF(kInset, 0, width() - 2 * kInset, 14);
}

void HueSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = track();
    QLinearGradient hues(area.topLeft(), area.topRight());
    // Seven stops 60 degrees apart; between neighbours only one RGB channel changes, so linear
    // blending gives the true hues.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, HsvColor {1, i * 60.0, 1, 1}.toColor());
    painter.setPen(Qt::NoPen);
    painter.setBrush(hues);
    painter.drawRoundedRect(area, 7, 7);
    // The marker's left edge sits at hue / 360 × track width − 7; the widget reaches 7 px past
    // both ends of the track so the marker is never cut.
    const double centre = area.left() + m_color.hue / 360.0 * area.width();
    paintPickerMarker(painter, QPointF(centre, 7), HsvColor {1, m_color.hue, 1, 1}.toColor());
}

void HueSlider::mousePressEvent(QMouseEvent *event)
{
    // Subtracting the inset makes x relative to the track; presses beyond its ends clamp to 0 or
    // 360.
    if (event->button() == Qt::LeftButton && m_onChange)
        m_onChange(withSliderPoint(m_color, event->position().x() - kInset, track().width()));
}

void HueSlider::mouseMoveEvent(QMouseEvent *event)
{
    // Move events carry no single button, so the held buttons are tested instead.
    if ((event->buttons() & Qt::LeftButton) && m_onChange)
        m_onChange(withSliderPoint(m_color, event->position().x() - kInset, track().width()));
}

} // namespace tav::ui
