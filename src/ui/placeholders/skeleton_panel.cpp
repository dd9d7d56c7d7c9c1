/*
 * Paints a framed box in one of three theme fills; a floating one is drawn inside a margin that
 * holds its shadows. Shadows come first so that the fill covers their inner part, and the themed
 * border goes on last.
 */
#include "ui/placeholders/skeleton_panel.h"

#include "ui/theme/shadows.h"
#include "ui/theme/themed_border.h"
#include "ui/theme/view_context.h"

#include <QPainter>

namespace tav::ui {

SkeletonPanel::SkeletonPanel(Fill fill, double radius, bool floating, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_radius(radius)
    , m_floating(floating)
{ }

void SkeletonPanel::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int m = m_floating ? kShadowMargin : 0;
    const QRectF box = QRectF(rect()).adjusted(m, m, -m, -m);
    if (m_floating)
        paintBoxShadows(painter, box, m_radius, theme.cardShadows());
    const QColor fill = m_fill == Fill::page ? theme.palette.page
        : m_fill == Fill::panel              ? theme.palette.panel
                                             : theme.palette.bar;
    painter.setPen(QPen(theme.palette.border, 1));
    painter.setBrush(fill);
    // The half-pixel inset puts the centre of the 1 px pen on pixel centres, so the border is
    // sharp and stays within the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    if (m_floating)
        themedBorder(theme, m_radius).paint(painter, box);
}

} // namespace tav::ui
