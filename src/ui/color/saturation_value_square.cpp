/*
 * Draws the saturation and value field of one hue and turns mouse positions into colours. A press
 * or left drag goes through pick(), which passes the new colour to the callback and leaves m_color
 * alone, so the marker moves only once the owner calls setColor(). Painting lays two gradients
 * over each other and puts a hollow marker on top; paintPickerMarker() draws the filled variant.
 */
#include "ui/color/saturation_value_square.h"

#include "ui/theme/colors.h"
#include "ui/theme/shadows.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tav::ui {

void paintPickerMarker(QPainter &painter, const QPointF &centre, const QColor &fill)
{
    const QRectF circle(centre.x() - 7, centre.y() - 7, 14, 14);
    QPainterPath ring;
    ring.addEllipse(circle);
    painter.save();
    // Clipping is lifted so that a clip set by the caller cannot cut the marker; restore() brings
    // it back.
    painter.setClipping(false);
    paintBoxShadows(painter, circle, 7, {BoxShadow {argb(0x61000000), QPointF(0, 0), 3, 0}});
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill);
    painter.setPen(QPen(Qt::white, 2));
    // The pen is 2 wide and centred on the path, so insetting by 1 makes the ring cover radius 5
    // to 7 and end exactly at the 14 wide circle.
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    painter.restore();
}

SaturationValueSquare::SaturationValueSquare(
    const HsvColor &color, std::function<void(const HsvColor &)> onChange, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_onChange(std::move(onChange))
{
    setFixedHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::CrossCursor);
}

void SaturationValueSquare::setColor(const HsvColor &color)
{
    m_color = color;
    update();
}

void SaturationValueSquare::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    QPainterPath clip;
    clip.addRoundedRect(area, 6, 6);
    painter.setClipPath(clip);
    QLinearGradient across(area.topLeft(), area.topRight());
    across.setColorAt(0, Qt::white);
    // Only the hue of the current colour enters here. Saturation and value are fixed at 1, because
    // the white start and the black layer below supply them.
    across.setColorAt(1, HsvColor {1, m_color.hue, 1, 1}.toColor());
    painter.fillRect(area, across);
    QLinearGradient down(area.topLeft(), area.bottomLeft());
    down.setColorAt(0, QColor(0, 0, 0, 0));
    down.setColorAt(1, QColor(0, 0, 0, 255));
    painter.fillRect(area, down);
    painter.setClipping(false);
    // Value grows upwards, hence the 1 - value. With a width of 248, saturation 0.25 and value
    // 0.75 put the centre at (62, 30).
    const QPointF centre(m_color.saturation * width(), (1 - m_color.value) * 120);
    // The marker is an unfilled ring.
    const QRectF circle(centre.x() - 7, centre.y() - 7, 14, 14);
    paintBoxShadows(painter, circle, 7, {BoxShadow {argb(0x61000000), QPointF(0, 0), 3, 0}});
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Cut the shadow out of the ring's inside by repainting the square there.
    painter.save();
    QPainterPath inside;
    inside.addEllipse(circle.adjusted(2, 2, -2, -2));
    // The intersection with the rounded outline keeps this repaint from filling the square's cut
    // corners when the marker sits near one.
    painter.setClipPath(inside.intersected(clip));
    painter.fillRect(area, across);
    painter.fillRect(area, down);
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
}

void SaturationValueSquare::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pick(event->position());
}

void SaturationValueSquare::mouseMoveEvent(QMouseEvent *event)
{
    // Move events carry no single button, so the held ones are tested. The pointer can leave the
    // widget during a drag, so pick() may get negative or too large coordinates.
    if (event->buttons() & Qt::LeftButton)
        pick(event->position());
}

void SaturationValueSquare::pick(const QPointF &point)
{
    const HsvColor color = withSquarePoint(m_color, point.x(), point.y(), width(), 120);
    if (m_onChange)
        m_onChange(color);
}

} // namespace tav::ui
