/*
 * Draws a bold label that acts as a link while it has a handler. The handler is kept here and not
 * just in the base, because its presence also decides acceptsTaps and the cursor.
 */
#include "ui/buttons/text_link_button.h"

#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tav::ui {

TextLinkButton::TextLinkButton(const QString &label, std::function<void()> onTap, QWidget *parent)
    : TapTarget({}, parent)
    , m_label(label)
{
    // The base starts with an empty callback, and setHandler then sets up handler, callback and
    // cursor in one place.
    setHandler(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextLinkButton::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    update();
}

void TextLinkButton::setHandler(std::function<void()> onTap)
{
    m_handler = std::move(onTap);
    // The callback looks up the handler at the moment of the tap.
    setOnTap([this] {
        if (m_handler)
            m_handler();
    });
    setCursor(m_handler ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize TextLinkButton::sizeHint() const
{
    const QFontMetricsF metrics(bodyFont(12, 700));
    // The 4 covers the 2 px padding on both sides.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_label))) + 4,
        static_cast<int>(std::ceil(metrics.height())) + 4};
}

void TextLinkButton::setColorRole(std::function<QColor(const AppTheme &)> color)
{
    m_color = std::move(color);
    update();
}

QColor TextLinkButton::labelColor() const
{
    const AppTheme theme = appThemeOf(this);
    // The colour function runs on each call with the current theme, so a custom colour follows
    // theme changes too.
    return m_color ? m_color(theme) : effectiveAccentColor(theme);
}

void TextLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(labelColor());
    painter.setFont(bodyFont(12, 700));
    painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter, m_label);
}

} // namespace tav::ui
