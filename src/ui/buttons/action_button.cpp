/*
 * Draws the button from its options and the current theme, which is read again at each paint.
 * Hovering changes only the fill, and only on a non-primary button that has a handler.
 */
#include "ui/buttons/action_button.h"

#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tav::ui {

namespace {

constexpr QRgb kDanger = 0xFFEF4444;

} // namespace

ActionButton::ActionButton(Options options, QWidget *parent)
    : TapTarget({}, parent)
    , m_options(std::move(options))
{
    setOnTap([this] {
        if (m_options.onTap)
            m_options.onTap();
    });
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_options.onTap)
        setCursor(Qt::PointingHandCursor);
}

QColor ActionButton::fillColor() const
{
    const AppTheme theme = appThemeOf(this);
    if (m_options.primary)
        return effectiveAccentColor(theme);
    return isHovered() && acceptsTaps() ? theme.palette.hover : theme.palette.bar;
}

QColor ActionButton::labelColor() const
{
    // Tested first, so a button that is both primary and dangerous has a white label.
    if (m_options.primary)
        return Qt::white;
    if (m_options.danger)
        return argb(kDanger);
    return appThemeOf(this).palette.text;
}

void ActionButton::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the 1 px border on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_options.primary ? QPen(Qt::NoPen) : QPen(theme.palette.border, 1));
    painter.setBrush(fillColor());
    painter.drawRoundedRect(box, 8, 8);

    const QFont font = bodyFont(12.5, m_options.primary ? 700 : 500);
    const double labelWidth = QFontMetricsF(font).horizontalAdvance(m_options.label);
    const double iconWidth = m_options.icon ? 15 + 8 : 0;
    // At width 200 with an icon and a label 80 wide, left is (200 - 80 - 23) / 2 = 48.5 and the
    // text starts at 71.5. A label too wide to centre starts from the 14 px margin.
    const double left = std::max(14.0, (width() - labelWidth - iconWidth) / 2);
    if (m_options.icon)
        drawGlyph(painter, QRectF(left, 0, 15, height()), m_options.icon, 15, labelColor());
    painter.setPen(labelColor());
    painter.setFont(font);
    painter.drawText(QRectF(left + iconWidth, 0, width() - left - iconWidth - 14, height()),
        Qt::AlignVCenter | Qt::AlignLeft, m_options.label);
}

} // namespace tav::ui
