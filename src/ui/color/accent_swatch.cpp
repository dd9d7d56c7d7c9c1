/*
 * Paints a colour swatch in layers: the selection ring, then the fill, then the check mark. A tap
 * does not select it; the owner does so through setSelected.
 */
#include "ui/color/accent_swatch.h"

#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QPainter>

namespace tav::ui {

AccentSwatch::AccentSwatch(
    qint64 value, bool selected, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_value(value)
    , m_selected(selected)
{
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
}

void AccentSwatch::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void AccentSwatch::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        painter.setPen(QPen(theme.palette.text, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on this rectangle, so the ring covers the outer 2 px of the
        // widget and leaves a 2 px gap to the fill.
        painter.drawRoundedRect(QRectF(1, 1, 34, 34), 9, 9);
    }
    // Only the low 32 bits are used as the colour, so the narrowing to quint32 is well defined.
    const QColor color = argb(static_cast<quint32>(m_value & 0xFFFFFFFF));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Inside the 2 px ring's room.
    painter.drawRoundedRect(QRectF(4, 4, 28, 28), 6, 6);
    if (m_selected)
        drawGlyph(painter, QRectF(4, 4, 28, 28), icons::check, 15, readableTextColor(color));
}

} // namespace tav::ui
