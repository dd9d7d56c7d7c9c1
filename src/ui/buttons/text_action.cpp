/*
 * Draws a bare word as a button and sizes the widget to exactly that word. Both sizeHint and
 * paintEvent take font and colour from look, which asks for the theme anew each time, so measured
 * and drawn text agree and no theme is stored.
 */
#include "ui/buttons/text_action.h"

#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tav::ui {

TextActionLook textActionLook(const AppTheme &theme, bool primary)
{
    if (primary)
        return {headingFont(12, 600), effectiveAccentColor(theme)};
    return {headingFont(12, 400), theme.palette.textMuted};
}

TextAction::TextAction(
    const QString &label, bool primary, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_label(label)
    , m_primary(primary)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextAction::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    // With a Fixed size policy the layout follows sizeHint, so it has to be told that the width
    // changed.
    updateGeometry();
    update();
}

void TextAction::setPrimary(bool primary)
{
    if (primary == m_primary)
        return;
    m_primary = primary;
    // Primary also changes the weight from 400 to 600, and with it the width of the text.
    updateGeometry();
    update();
}

TextActionLook TextAction::look() const
{
    return textActionLook(appThemeOf(this), m_primary);
}

QSize TextAction::sizeHint() const
{
    const QFontMetricsF metrics(look().font, this);
    // Rounded up so the last glyph is not cut: an advance of 30.2 gives 31.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_label))),
        static_cast<int>(std::ceil(metrics.height())));
}

void TextAction::paintEvent(QPaintEvent *)
{
    const TextActionLook shown = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(shown.font);
    painter.setPen(shown.color);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

} // namespace tav::ui
