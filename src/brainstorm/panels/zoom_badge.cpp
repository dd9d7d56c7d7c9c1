/*
 * Paints a clickable zoom figure whose text and background colours fade with the hover state. The
 * hover state and the theme give the target colours, updateTargets hands them to two tweens, and
 * paintEvent draws the tweens' current values. A click is reported and leaves the shown zoom alone
 * until setZoom is called.
 */
#include "brainstorm/panels/zoom_badge.h"

#include "brainstorm/logic/pointer/multi_selection_rules.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QPainter>

namespace tav::brainstorm {

ZoomBadge::ZoomBadge(std::function<void()> onClick, QWidget *parent)
    : TapTarget({}, parent)
    , m_onClick(std::move(onClick))
    , m_textTween(this, 150)
    , m_backgroundTween(this, 150)
{
    setOnTap([this] {
        // The signal goes out before the callback runs.
        emit clicked();
        if (m_onClick)
            m_onClick();
    });
    setToolTip(QStringLiteral("Zoom to 100 % (click)"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(ZoomBadge::sizeHint());
    // Sets the first colours without a fade.
    updateTargets(false);
}

void ZoomBadge::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    // A new figure needs only a repaint; the size is fixed and the colours do not depend on the
    // zoom.
    update();
}

QString ZoomBadge::text() const
{
    return zoomBadgeText(m_zoom);
}

QColor ZoomBadge::textColor() const
{
    const auto &palette = ui::appThemeOf(this).palette;
    return isHovered() ? palette.text : palette.textSecondary;
}

QColor ZoomBadge::backgroundColor() const
{
    return isHovered() ? ui::appThemeOf(this).palette.hover : QColor(Qt::transparent);
}

QSize ZoomBadge::sizeHint() const
{
    return {kWidth, kHeight};
}

void ZoomBadge::hoverChanged()
{
    updateTargets(true);
}

void ZoomBadge::changeEvent(QEvent *event)
{
    TapTarget::changeEvent(event);
    // The theme is looked up from this widget, so a new parent can change the colours as well.
    // They jump here, because a fade is meant for the pointer.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::ParentChange)
        updateTargets(false);
}

void ZoomBadge::updateTargets(bool animate)
{
    m_textTween.setTarget(textColor(), animate);
    m_backgroundTween.setTarget(backgroundColor(), animate);
}

void ZoomBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The tween's value and not backgroundColor(), which is already the end of the fade.
    p.setBrush(m_backgroundTween.value());
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setFont(ui::bodyFont(11, 500));
    p.setPen(m_textTween.value());
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace tav::brainstorm
