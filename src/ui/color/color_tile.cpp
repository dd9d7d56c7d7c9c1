/*
 * Paints one picker tile, as a filled square or a colour wheel, and passes hover changes on to an
 * optional callback. Tapping and the hover and pressed states come from TapTarget; each setter
 * that affects the look schedules a repaint.
 */
#include "ui/color/color_tile.h"

#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QConicalGradient>
#include <QPainter>

namespace tav::ui {

ColorTile::ColorTile(
    const QColor &fill, bool selected, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_fill(fill)
    , m_selected(selected)
{
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
}

void ColorTile::hoverChanged()
{
    update();
    if (m_onHover)
        m_onHover(isHovered());
}

void ColorTile::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = m_selected ? 2 : 1;
    const QPen pen(m_selected ? theme.palette.text : theme.palette.border, border);
    // Insets by half the pen width so that the border stays inside the tile: 1 px when selected,
    // 0.5 px otherwise.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    if (m_shape == Shape::wheel) {
        // Qt's conical gradient turns counter-clockwise from 3 o'clock; the stops run backwards
        // so the colours go round clockwise.
        QConicalGradient wheel(box.center(), 0);
        const quint32 stops[]
            = {0xFFFF0000, 0xFFFF00FF, 0xFF0000FF, 0xFF00FFFF, 0xFF00FF00, 0xFFFFFF00, 0xFFFF0000};
        // Seven stops at sixths of the turn; red is both first and last, so the wheel has no seam.
        for (int i = 0; i < 7; ++i)
            wheel.setColorAt(i / 6.0, argb(stops[i]));
        painter.setBrush(wheel);
        painter.setPen(pen);
        painter.drawEllipse(box);
        // The wheel gets neither the hover overlay nor a glyph.
        return;
    }
    painter.setBrush(m_fill);
    painter.setPen(pen);
    painter.drawRoundedRect(box, 5, 5);
    if (isHovered() || isPressed()) {
        painter.setPen(Qt::NoPen);
        // Pressed wins over hovered, as a pressed tile is usually hovered too.
        painter.setBrush(withOpacity(theme.palette.text, isPressed() ? 0.16 : 0.08));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    if (m_glyph)
        drawGlyph(painter, QRectF(rect()), m_glyph, 14, theme.palette.textMuted);
}

} // namespace tav::ui
