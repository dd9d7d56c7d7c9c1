/*
 * Draws a filled button whose label gives way to a progress ring while it is busy. setBusy()
 * drives the whole state: the ring, the cursor, the painting, and the tap check that the base
 * class asks through acceptsTaps().
 */
#include "ui/dialogs/dialog_main_button.h"

#include "ui/buttons/progress_ring.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tav::ui {

DialogMainButton::DialogMainButton(
    const QString &label, bool danger, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_label(label)
    , m_danger(danger)
    , m_ring(new ProgressRing(15, 2, Qt::white, this))
{
    setFixedHeight(38);
    setCursor(Qt::PointingHandCursor);
    m_ring->hide();
}

QSize DialogMainButton::sizeHint() const
{
    const double text = QFontMetricsF(bodyFont(12, 700)).horizontalAdvance(m_label);
    // The 36 leaves 18 on each side of the label. A 61.2 wide text gives 62 + 36 = 98, while a 30
    // wide one is raised to 80. The busy state plays no part, so the button keeps its width.
    return {std::max(80, static_cast<int>(std::ceil(text)) + 36), 38};
}

void DialogMainButton::setBusy(bool busy)
{
    m_busy = busy;
    m_ring->setVisible(busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

QColor DialogMainButton::fillColor() const
{
    return m_danger ? argb(0xFFEF4444) : effectiveAccentColor(appThemeOf(this));
}

void DialogMainButton::resizeEvent(QResizeEvent *)
{
    // The ring is in no layout, so it is centred by hand on every resize.
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void DialogMainButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = fillColor();
    // Pressed is tested first because a pressed button is usually hovered too. While busy neither
    // shade applies.
    if (isPressed() && !m_busy)
        fill = fill.darker(112);
    else if (isHovered() && !m_busy)
        fill = fill.lighter(108);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    if (m_busy)
        return;
    painter.setPen(Qt::white);
    painter.setFont(bodyFont(12, 700));
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

} // namespace tav::ui
