/*
 * Runs an endless animation from 0 to 360 degrees whose steps request repaints, and paintEvent
 * turns the current angle into the arc's start. The show and hide events start and stop it, so a
 * hidden ring does no work.
 */
#include "ui/buttons/progress_ring.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tav::ui {

ProgressRing::ProgressRing(int size, double stroke, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_stroke(stroke)
    , m_color(color)
    , m_turn(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    // Clicks pass through to the button underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen is centred on the arc, so half the stroke is kept free on each side; otherwise the
    // line would be cut at the edge.
    const double inset = m_stroke / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double angle = m_turn->currentValue().toDouble();
    // Qt counts in sixteenths of a degree, counter-clockwise from three o'clock. Angle 0 starts at
    // twelve and angle 90 at three, so the arc turns clockwise.
    painter.drawArc(box, static_cast<int>((90 - angle) * 16), -270 * 16);
}

} // namespace tav::ui
