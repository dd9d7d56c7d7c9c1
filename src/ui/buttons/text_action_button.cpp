/*
 * Draws a padded text button from a copy of the theme that it holds itself, so the owner has to
 * call setTheme when the theme changes. The primary flag is fixed at construction and selects the
 * fill, the label colour and whether there is a border.
 */
#include "ui/buttons/text_action_button.h"

#include "ui/theme/colors.h"
#include "ui/theme/typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tav::ui {
namespace {

// Shared by sizeHint and paintEvent, so the box is measured with the font it is drawn in.
QFont labelFont()
{
    return bodyFont(12.5, 600);
}

} // namespace

TextActionButton::TextActionButton(const QString &label, const AppTheme &theme,
    std::function<void()> onTap, bool primary, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_label(label)
    , m_theme(theme)
    , m_primary(primary)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextActionButton::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    update();
}

void TextActionButton::setTheme(const AppTheme &theme)
{
    // A repaint is enough, since the size depends on the label and not on the theme.
    m_theme = theme;
    update();
}

QColor TextActionButton::fillColor() const
{
    return m_primary ? effectiveAccentColor(m_theme) : m_theme.palette.bar;
}

QColor TextActionButton::labelColor() const
{
    // The primary label is derived from the accent, so it stays legible whichever accent is
    // chosen.
    return m_primary ? readableTextColor(effectiveAccentColor(m_theme))
                     : m_theme.palette.textSecondary;
}

QSize TextActionButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont(), this);
    // The 28 and 20 are twice the insets of 14 and 10 in paintEvent and must change with them; an
    // advance of 40.3 gives a width of 69.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_label))) + 28,
        static_cast<int>(std::ceil(metrics.height())) + 20);
}

void TextActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on pixel centres, where it is sharp and stays
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_primary ? QPen(Qt::NoPen) : QPen(m_theme.palette.border, 1));
    painter.setBrush(fillColor());
    painter.drawRoundedRect(box, 8, 8);
    // The tap feedback: the label colour over the fill while hovered or pressed.
    if (isPressed() || isHovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(), isPressed() ? 0.12 : 0.06));
        painter.drawRoundedRect(box, 8, 8);
    }
    painter.setFont(labelFont());
    painter.setPen(labelColor());
    painter.drawText(rect().adjusted(14, 10, -14, -10), Qt::AlignCenter, m_label);
}

} // namespace tav::ui
