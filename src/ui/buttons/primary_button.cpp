/*
 * Draws an accent button whose busy flag decides everything at once: taps are refused through
 * acceptsTaps, the cursor becomes an arrow, and either the ring or the busy label replaces the
 * usual label. The ring is a child widget that paints itself over the fill, so paintEvent draws
 * just the fill and the text from shownLabel.
 */
#include "ui/buttons/primary_button.h"

#include "ui/buttons/progress_ring.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QPainter>

namespace tav::ui {

PrimaryButton::PrimaryButton(const QString &label, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_label(label)
    , m_ring(new ProgressRing(18, 2, Qt::white, this))
{
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_ring->hide();
}

void PrimaryButton::setLabel(const QString &label)
{
    m_label = label;
    update();
}

void PrimaryButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // The choice between ring and text is made here, so a busy label has to be set before
    // setBusy(true).
    m_ring->setVisible(busy && m_busyLabel.isEmpty());
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void PrimaryButton::resizeEvent(QResizeEvent *)
{
    // For example, at 200 x 44 the 18 px ring lands at (91, 13).
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = effectiveAccentColor(theme);
    // A hover begun before setBusy(true) stays recorded, so the lighter fill is ruled out
    // separately while busy.
    if (isPressed())
        fill = fill.darker(112);
    else if (isHovered() && !m_busy)
        fill = fill.lighter(108);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    painter.setPen(Qt::white);
    painter.setFont(bodyFont(13, 700));
    painter.drawText(rect(), Qt::AlignCenter, shownLabel());
}

QString PrimaryButton::shownLabel() const
{
    if (!m_busy)
        return m_label;
    return m_busyLabel;
}

} // namespace tav::ui
