/*
 * Draws checkboxes and radio buttons in the theme's colours and leaves every other primitive to
 * the Fusion base style. Both indicators are painted from the option's rectangle and state flags,
 * and pixelMetric fixes the size that layouts reserve for them.
 */
#include "ui/theme/toolkit_style.h"

#include "ui/theme/toolkit_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace tav::ui {

// The proxy takes ownership of the base style created here.
ToolkitStyle::ToolkitStyle(const AppTheme &theme)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    , m_theme(theme)
{ }

// Only stores the theme and schedules no repaint; drawPrimitive derives its colours afresh on each
// call, so the next paint uses it.
void ToolkitStyle::setTheme(const AppTheme &theme)
{
    m_theme = theme;
}

void ToolkitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
    QPainter *painter, const QWidget *widget) const
{
    const ToolkitTheme t = toolkitTheme(m_theme);
    // The partially checked state counts as on, so it gets the filled box, with a dash in place of
    // the tick.
    const bool on = option->state & (State_On | State_NoChange);
    const bool enabled = option->state & State_Enabled;
    if (element == PE_IndicatorCheckBox) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!enabled)
            painter->setOpacity(0.38);
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(t.checkboxFill);
            painter->drawRoundedRect(box, 2, 2);
            QPen pen(t.checkMark, 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setPen(pen);
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                    QPointF(box.right() - box.width() * 0.25, box.center().y()));
            } else {
                // The tick's points are fractions of the box, so it scales with the indicator.
                QPainterPath mark;
                mark.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
                mark.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
                mark.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(mark);
            }
        } else {
            painter->setPen(QPen(t.checkboxFrame, 1.5));
            painter->setBrush(Qt::NoBrush);
            // Inset by half the 1.5 pen, so the frame's outer edge matches the filled box and
            // toggling does not change the size.
            painter->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 2, 2);
        }
        painter->restore();
        return;
    }
    if (element == PE_IndicatorRadioButton) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!enabled)
            painter->setOpacity(0.38);
        const QColor color = on ? t.radioSelected : t.radioUnselected;
        const QRectF ring = QRectF(option->rect).adjusted(2, 2, -2, -2);
        painter->setPen(QPen(color, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(ring);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(color);
            // At the 18-pixel size the ring is 14 wide, so the inset is 3.78 and the dot about 6.4
            // across.
            const double inset = ring.width() * 0.27;
            painter->drawEllipse(ring.adjusted(inset, inset, -inset, -inset));
        }
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int ToolkitStyle::pixelMetric(
    PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        // One size for both kinds keeps them square and aligned with each other.
        return 18;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

} // namespace tav::ui
