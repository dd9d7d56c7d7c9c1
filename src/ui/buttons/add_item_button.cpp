/*
 * Paints one icon whose colour follows the hover state and leaves taps to the handler given to
 * TapTarget.
 */
#include "ui/buttons/add_item_button.h"

#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QPainter>

namespace tav::ui {

AddItemButton::AddItemButton(
    char32_t icon, const QString &tooltip, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_icon(icon)
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(AddItemButton::sizeHint());
}

QColor AddItemButton::iconColor() const
{
    const AppTheme theme = appThemeOf(this);
    return isHovered() ? effectiveAccentColor(theme) : theme.palette.textMuted;
}

QSize AddItemButton::sizeHint() const
{
    return QSize(22, 22);
}

void AddItemButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The 14 px icon sits 4 px in from each edge: 4 + 14 + 4 is the 22 of sizeHint().
    drawGlyph(painter, QRectF(4, 4, 14, 14), m_icon, 14, iconColor());
}

} // namespace tav::ui
