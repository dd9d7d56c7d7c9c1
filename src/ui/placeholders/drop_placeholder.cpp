/*
 * Paints a rounded outline with a faint fill of the same colour.
 */
#include "ui/placeholders/drop_placeholder.h"

#include "ui/theme/colors.h"

#include <QPainter>

namespace tav::ui {

DropPlaceholder::DropPlaceholder(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DropPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, 1.5));
    painter.setBrush(withOpacity(m_color, 0.08));
    // The inset of half the 1.5 px pen keeps the outline unclipped. The box takes 56 of the 64 px,
    // leaving 8 below.
    painter.drawRoundedRect(QRectF(0.75, 0.75, width() - 1.5, 56 - 1.5), 8, 8);
}

} // namespace tav::ui
