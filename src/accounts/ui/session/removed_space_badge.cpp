/*
 * Draws an animated badge whose look depends on one number, the animation's progress from 0 to 1.
 * The first show starts the animation, each value change asks for a repaint, and paintEvent turns
 * the current progress into a frame through removedBadgeFrame(). No frame is stored between
 * paints.
 */
#include "accounts/ui/session/removed_space_badge.h"

#include "accounts/ui/sign_in/account_glyphs.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tav::accounts::ui {

namespace {

const QColor kRed = tav::ui::argb(0xFFEF4444);

} // namespace

RemovedSpaceBadge::RemovedSpaceBadge(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(kBadgeSize, kBadgeSize);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kBadgeDurationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

double RemovedSpaceBadge::progress() const
{
    return m_animation->currentValue().toDouble();
}

void RemovedSpaceBadge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown again after being hidden; the flag keeps the motion from replaying.
    if (!m_started) {
        m_started = true;
        m_animation->start();
    }
}

void RemovedSpaceBadge::paintEvent(QPaintEvent *)
{
    const BadgeFrame now = frame();
    const QPointF centre = QRectF(rect()).center();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(tav::ui::withOpacity(kRed, now.ringOpacity), 2));
    // At the full diameter of 96 the path is 94 wide, and the outer half of the 2-pixel pen brings
    // it to 96.
    const double ring = now.ringDiameter - 2; // the outline stays inside the diameter
    painter.drawEllipse(centre, ring / 2, ring / 2);

    painter.setPen(Qt::NoPen);
    painter.setBrush(tav::ui::withOpacity(kRed, 0.10));
    painter.drawEllipse(centre, 32, 32);

    const bool light = !tav::ui::appThemeOf(this).palette.isDark;
    // Set only after the ring and disc are drawn, as the painter's opacity would fade them too.
    painter.setOpacity(now.iconOpacity);
    const QRectF icon(centre.x() - 14 + now.iconOffset, centre.y() - 14, 28, 28);
    tav::ui::drawGlyph(
        painter, icon, kLeaveGlyph, 28, light ? tav::ui::withOpacity(kRed, 0.9) : kRed);
}

} // namespace tav::accounts::ui
