/*
 * Draws an icon button whose colours come from the active flag and a stored copy of the theme. A
 * tap does not flip the flag: the owner does that through setActive, and passes on theme changes
 * through setTheme.
 */
#include "ui/buttons/toggle_icon_button.h"

#include "ui/theme/colors.h"
#include "ui/theme/typography.h"

#include <QPainter>

namespace tav::ui {

ToggleIconButton::ToggleIconButton(char32_t icon, bool active, const AppTheme &theme,
    const QString &tooltip, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_icon(icon)
    , m_active(active)
    , m_theme(theme)
{
    setToolTip(tooltip);
    setFixedSize(ToggleIconButton::sizeHint());
}

void ToggleIconButton::setActive(bool active)
{
    m_active = active;
    update();
}

void ToggleIconButton::setTheme(const AppTheme &theme)
{
    m_theme = theme;
    update();
}

QColor ToggleIconButton::iconColor() const
{
    return m_active ? effectiveAccentColor(m_theme) : m_theme.palette.textSecondary;
}

QColor ToggleIconButton::backgroundColor() const
{
    // Fully transparent while inactive, so paintEvent can draw the background without a case of
    // its own.
    return m_active ? withOpacity(effectiveAccentColor(m_theme), 0.12) : QColor(Qt::transparent);
}

QSize ToggleIconButton::sizeHint() const
{
    return QSize(26, 26);
}

void ToggleIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor());
    painter.drawRoundedRect(rect(), 5, 5);
    // The 16 px glyph is centred in the 26 px button: (26 - 16) / 2 = 5.
    drawGlyph(painter, QRectF(5, 5, 16, 16), m_icon, 16, iconColor());
}

} // namespace tav::ui
