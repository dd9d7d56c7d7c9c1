/*
 * Paints a tappable button in three styles and two sizes, with the tap handling left to the base
 * class. Size and drawing are worked out separately from the same font, icon width and gap, so a
 * change to one of these in sizeHint() has to be repeated in paintEvent(). Colours are looked up
 * from the theme on each call and not stored.
 */
#include "services/update/ui/update_button.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tav::update::ui {

namespace {

constexpr double kDisabledOpacity = 0.45;

} // namespace

UpdateButton::UpdateButton(const QString &label, Style style, std::function<void()> onTap,
    QWidget *parent, Size size, char32_t icon)
    : TapTarget(std::move(onTap), parent)
    , m_label(label)
    , m_style(style)
    , m_size(size)
    , m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    // With a fixed policy the layout gives the button exactly its size hint, neither stretching
    // nor squeezing it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void UpdateButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    // The width depends on the label, so the layout must ask for the size hint again; a repaint
    // alone would keep the old width.
    updateGeometry();
    update();
}

QFont UpdateButton::labelFont() const
{
    return ::tav::ui::bodyFont(m_size == Size::small ? 11.5 : 12.5, 600);
}

QColor UpdateButton::fillColor() const
{
    const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
    switch (m_style) {
    case Style::primary:
        return ::tav::ui::effectiveAccentColor(theme);
    case Style::secondary:
        return theme.palette.bar;
    case Style::plain:
        break;
    }
    return Qt::transparent;
}

QColor UpdateButton::labelColor() const
{
    const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
    switch (m_style) {
    case Style::primary:
        return ::tav::ui::onAccentColor(theme);
    case Style::secondary:
        return theme.palette.text;
    case Style::plain:
        break;
    }
    return theme.palette.textSecondary;
}

QSize UpdateButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // An icon value of 0 means no icon and reserves no room; otherwise its size and a gap of 6 are
    // added, 18 pixels for a small button.
    const double iconWidth = m_icon ? (m_size == Size::small ? 12 : 14) + 6 : 0;
    const int padding = m_size == Size::small ? 10 : 14;
    const int height = m_size == Size::small ? 26 : 34;
    // A small button with an icon and a label 40.3 pixels wide gets ceil(58.3) + 20 = 79 by 26
    // pixels. Rounding up keeps the label from losing a fraction of a pixel.
    return {
        static_cast<int>(std::ceil(metrics.horizontalAdvance(m_label) + iconWidth)) + 2 * padding,
        height};
}

void UpdateButton::changeEvent(QEvent *event)
{
    TapTarget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void UpdateButton::paintEvent(QPaintEvent *)
{
    const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so that fill, border, icon and label fade alike.
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = m_size == Size::small ? 6 : 8;
    if (m_style != Style::plain) {
        painter.setPen(m_style == Style::secondary ? QPen(theme.palette.border, 1) : Qt::NoPen);
        painter.setBrush(fillColor());
        painter.drawRoundedRect(box, radius, radius);
    }
    const QColor label = labelColor();
    // Hover and press darken or lighten toward the label's colour.
    if (isEnabled() && (isPressed() || isHovered())) {
        painter.setPen(Qt::NoPen);
        // Pressed wins over hovered when both hold. The tint goes on before the text, so the label
        // keeps its full colour.
        painter.setBrush(::tav::ui::withOpacity(label, isPressed() ? 0.12 : 0.06));
        painter.drawRoundedRect(box, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(::tav::ui::effectiveAccentColor(theme), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring's pen is 1.5 wide and centred 1 pixel inside the edge, so it covers 0.25 to
        // 1.75 and is not cut off by the widget's border.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double iconSize = m_size == Size::small ? 12 : 14;
    const double iconWidth = m_icon ? iconSize + 6 : 0;
    const double textWidth = metrics.horizontalAdvance(m_label);
    // Centres icon and label as one group: 79 pixels wide with 40.3 of text and 18 for the icon
    // starts at 10.35.
    double x = (width() - textWidth - iconWidth) / 2;
    painter.setPen(label);
    if (m_icon) {
        painter.setFont(::tav::ui::iconFont(iconSize));
        painter.drawText(
            QRectF(x, 0, iconSize, height()), Qt::AlignCenter, QString::fromUcs4(&m_icon, 1));
        x += iconWidth;
    }
    painter.setFont(font);
    // The extra pixel of width leaves room for rounding, so the last letter is not clipped.
    painter.drawText(
        QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

} // namespace tav::update::ui
