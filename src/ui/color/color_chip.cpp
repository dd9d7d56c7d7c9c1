/*
 * Paints one filled bar in a colour that can be replaced at any time.
 */
#include "ui/color/color_chip.h"

#include <QPainter>

namespace tav::ui {

ColorChip::ColorChip(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(28, 6);
}

void ColorChip::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ColorChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // A radius of half the 6 px height makes both ends full semicircles.
    painter.drawRoundedRect(rect(), 3, 3);
}

} // namespace tav::ui
