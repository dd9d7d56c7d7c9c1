/*
 * Paints a selection mark directly from one flag and the current theme, with no animation. It
 * handles no input; the owner calls setSelected, which repaints only on a real change.
 */
#include "ui/inputs/radio_mark.h"

#include "ui/theme/colors.h"
#include "ui/theme/view_context.h"

#include <QPainter>

namespace tav::ui {

RadioMark::RadioMark(bool selected, QWidget *parent)
    : QWidget(parent)
    , m_selected(selected)
{
    setFixedSize(16, 16);
    // Clicks pass through to the widget beneath, so a whole row can act as the target.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RadioMark::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void RadioMark::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the 1.5 px pen on each side keeps the ring within the 16 px square.
    const QRectF ring = QRectF(0, 0, 16, 16).adjusted(0.75, 0.75, -0.75, -0.75);
    if (!m_selected) {
        painter.setPen(QPen(theme.palette.border, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
        return;
    }
    const QColor accent = effectiveAccentColor(theme);
    painter.setPen(QPen(accent, 1.5));
    painter.setBrush(accent);
    painter.drawEllipse(ring);
    painter.setPen(Qt::NoPen);
    painter.setBrush(readableTextColor(accent));
    // (16 - 6) / 2 = 5 centres the dot.
    painter.drawEllipse(QRectF(5, 5, 6, 6));
}

} // namespace tav::ui
