/*
 * Animates a single level between 0 and 1 and derives the slot's width, the bar's width and its
 * opacity from it. setActive picks the target, animateTo runs there from the present level, and
 * each step makes the parent layout ask for the size again and repaints the bar.
 */
#include "ui/placeholders/drop_indicator_bar.h"

#include "ui/motion/curves.h"
#include "ui/theme/colors.h"
#include "ui/theme/shadows.h"
#include "ui/theme/view_context.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tav::ui {

DropIndicatorBar::DropIndicatorBar(bool active, QWidget *parent)
    : QWidget(parent)
    , m_active(active)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(250);
    m_animation->setEasingCurve(easeOutCubicCurve());
    // Both ends at 0 give level() a number before the first run, so a bar created active grows
    // from 0.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(0.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] {
        // The width lives in sizeHint, so without this call the layout would not make room as the
        // slot grows.
        updateGeometry();
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    animateTo(active ? 1.0 : 0.0);
}

void DropIndicatorBar::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    animateTo(active ? 1.0 : 0.0);
}

double DropIndicatorBar::level() const
{
    return m_animation->currentValue().toDouble();
}

void DropIndicatorBar::animateTo(double target)
{
    // Read the level before touching the animation: new start and end values change what
    // currentValue() reports.
    const double from = level();
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(target);
    if (from == target)
        return;
    m_animation->start();
}

double DropIndicatorBar::slotWidth() const
{
    return 20 * level();
}

double DropIndicatorBar::barWidth() const
{
    return 4 * level();
}

double DropIndicatorBar::barOpacity() const
{
    return std::clamp(level(), 0.0, 1.0);
}

QSize DropIndicatorBar::sizeHint() const
{
    const double slot = slotWidth();
    // The 8 px margin exists only while the slot does: level 0.5 gives 10 + 8 = 18, level 0 gives
    // 0, so an idle bar takes no space.
    return QSize(slot > 0 ? static_cast<int>(std::ceil(slot)) + 8 : 0, 0);
}

QSize DropIndicatorBar::minimumSizeHint() const
{
    return sizeHint();
}

void DropIndicatorBar::paintEvent(QPaintEvent *)
{
    const double opacity = barOpacity();
    if (opacity <= 0 || barWidth() <= 0)
        return;
    const QColor accent = effectiveAccentColor(appThemeOf(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double slot = slotWidth();
    // The bar is centred in the slot, not in the widget: at full level it starts at (20 - 4) / 2 =
    // 8 and the right margin stays empty.
    const QRectF bar((slot - barWidth()) / 2, 0, barWidth(), height());
    paintBoxShadows(
        painter, bar, 2, {BoxShadow {withOpacity(accent, opacity * 0.5), QPointF(0, 0), 8, 2}});
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(accent, opacity));
    painter.drawRoundedRect(bar, 2, 2);
}

} // namespace tav::ui
