/*
 * Paints one selectable navigation row and reports its preferred size. Selection or hover brings
 * up the background, while selection alone decides the icon colour and the label's colour and
 * weight. These are worked out again at each paint together with the theme, so a change of
 * selection needs only a repaint.
 */
#include "ui/navigation/nav_entry.h"

#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetrics>
#include <QPainter>

namespace tav::ui {

NavEntry::NavEntry(const QString &label, char32_t icon, std::optional<QColor> dotColor,
    bool selected, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_label(label)
    , m_icon(icon)
    , m_dotColor(dotColor)
    , m_selected(selected)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavEntry::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QColor NavEntry::backgroundColor() const
{
    return m_selected || isHovered() ? appThemeOf(this).palette.hover : QColor(Qt::transparent);
}

QColor NavEntry::iconColor() const
{
    const AppTheme theme = appThemeOf(this);
    return m_selected ? theme.palette.text : theme.palette.textMuted;
}

QColor NavEntry::labelColor() const
{
    const AppTheme theme = appThemeOf(this);
    return m_selected ? theme.palette.text : theme.palette.textSecondary;
}

QFont NavEntry::labelFont() const
{
    return bodyFont(12.5, m_selected ? 600 : 400);
}

QSize NavEntry::sizeHint() const
{
    // Measured at the selected weight, 600, so that selecting the entry does not change its hint.
    const QFontMetrics metrics(bodyFont(12.5, 600));
    return QSize(10 + 15 + 10 + metrics.horizontalAdvance(m_label) + 10, 36);
}

QSize NavEntry::minimumSizeHint() const
{
    // Room for 20 px of label, 65 in all; paintEvent elides what does not fit.
    return QSize(10 + 15 + 10 + 20 + 10, 36);
}

void NavEntry::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), 34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor());
    painter.drawRoundedRect(box, 8, 8);
    // The slot is centred in the 34 px box: x 10 to 25, y 9.5 to 24.5. The label starts 10 further
    // on, at 35.
    const QRectF slot(10, (34 - 15) / 2.0, 15, 15);
    if (m_dotColor) {
        painter.setBrush(*m_dotColor);
        painter.drawEllipse(QRectF(slot.center().x() - 3.5, slot.center().y() - 3.5, 7, 7));
    } else {
        drawGlyph(painter, slot, m_icon, 15, iconColor());
    }
    const QRect textRect(35, 0, width() - 35 - 10, 34);
    painter.setFont(labelFont());
    painter.setPen(labelColor());
    const QString shown
        = QFontMetrics(labelFont()).elidedText(m_label, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace tav::ui
