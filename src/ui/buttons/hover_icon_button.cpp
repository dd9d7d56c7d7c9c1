/*
 * Draws an icon on a rounded background and fades their colours as the hover state changes.
 * iconColor() and backgroundColor() give the colours for the current state, updateTargets() hands
 * them to the two tweens, and painting uses only what the tweens hold. A change of state or theme
 * therefore shows only after updateTargets().
 */
#include "ui/buttons/hover_icon_button.h"

#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QPainter>

namespace tav::ui {

HoverIconButton::HoverIconButton(char32_t icon, const QString &tooltip, std::function<void()> onTap,
    bool destructive, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_icon(icon)
    , m_destructive(destructive)
    , m_iconTween(this, 150)
    , m_backgroundTween(this, 150)
{
    setToolTip(tooltip);
    setFixedSize(HoverIconButton::sizeHint());
    updateTargets(false);
}

QColor HoverIconButton::iconColor() const
{
    const AppTheme theme = appThemeOf(this);
    if (m_destructive)
        return argb(0xFFEF4444);
    return isHovered() ? theme.palette.text : theme.palette.textSecondary;
}

QColor HoverIconButton::backgroundColor() const
{
    if (!isHovered())
        return Qt::transparent;
    return m_destructive ? argb(0x1AEF4444) : appThemeOf(this).palette.hover;
}

QSize HoverIconButton::sizeHint() const
{
    return QSize(4 + 34, 34); // left margin, padding 8 around the 18 px icon
}

void HoverIconButton::hoverChanged()
{
    updateTargets(true);
}

void HoverIconButton::changeEvent(QEvent *event)
{
    TapTarget::changeEvent(event);
    // The tweens still hold colours of the old theme, so they are given new ones, without a fade.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateTargets(false);
}

void HoverIconButton::updateTargets(bool animate)
{
    m_iconTween.setTarget(iconColor(), animate);
    m_backgroundTween.setTarget(backgroundColor(), animate);
}

void HoverIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The background leaves out the 4 px left margin; the icon starts at x = 4 + 8 = 12 and keeps
    // 34 - 16 = 18 px.
    const QRectF box(4, 0, 34, 34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_backgroundTween.value());
    painter.drawRoundedRect(box, 6, 6);
    drawGlyph(painter, box.adjusted(8, 8, -8, -8), m_icon, 18, m_iconTween.value());
}

} // namespace tav::ui
