/*
 * Strokes a box's rounded outline, but clips it to a band at the top where a gradient fades it to
 * nothing.
 */
#include "ui/theme/themed_border.h"

#include "ui/theme/colors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tav::ui {

void ThemedBorder::paint(QPainter &painter, const QRectF &box) const
{
    // Written as negations so that NaN sizes are rejected too.
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    // Radius 0 still gets a band of 2; radius 12 on a box 8 high gets 8.
    const double band = std::min(std::max(radius, 2.0), box.height());
    const QRectF bandRect(box.left(), box.top(), box.width(), band);
    QLinearGradient gradient(bandRect.topLeft(), bandRect.bottomLeft());
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, withOpacity(color, 0));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(bandRect, Qt::IntersectClip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(gradient), 1));
    // Half the pen width inwards keeps the stroke inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

ThemedBorder themedBorder(const AppTheme &theme, double radius)
{
    return ThemedBorder {theme.palette.highlight, radius};
}

} // namespace tav::ui
