/*
 * Shows a ticked state through two colour tweens, one for the fill and one for the outline. The
 * setters work out new targets from the flags and the theme, and paintEvent draws the current
 * tween values. It lets mouse events through, so the state changes only by setTicked.
 */
#include "ui/inputs/small_checkbox.h"

#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QPainter>

namespace tav::ui {

SmallCheckbox::SmallCheckbox(bool ticked, QWidget *parent)
    : QWidget(parent)
    , m_ticked(ticked)
    , m_fill(this, 120)
    , m_border(this, 120)
{
    setFixedSize(15, 15);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor SmallCheckbox::fillTarget() const
{
    return m_ticked ? effectiveAccentColor(appThemeOf(this)) : QColor(Qt::transparent);
}

QColor SmallCheckbox::borderTarget() const
{
    const AppTheme theme = appThemeOf(this);
    // Focus wins over the ticked colour, so the outline stays visible against an accent fill.
    if (m_focusShown)
        return theme.palette.text;
    return m_ticked ? effectiveAccentColor(theme) : theme.palette.textMuted;
}

void SmallCheckbox::setTicked(bool ticked)
{
    if (ticked == m_ticked)
        return;
    m_ticked = ticked;
    // Fades only when it can be seen; a hidden box takes the new colour directly.
    m_fill.setTarget(fillTarget(), isVisible());
    m_border.setTarget(borderTarget(), isVisible());
    update();
}

void SmallCheckbox::setFocusShown(bool shown)
{
    if (shown == m_focusShown)
        return;
    m_focusShown = shown;
    // Focus changes are immediate, also cutting short a running outline fade.
    m_border.setTarget(borderTarget(), false);
    update();
}

void SmallCheckbox::paintEvent(QPaintEvent *)
{
    // The theme may have changed since the last change; a settled colour follows it at once.
    if (!m_fill.isRunning())
        m_fill.setTarget(fillTarget(), false);
    if (!m_border.isRunning())
        m_border.setTarget(borderTarget(), false);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border.value(), 1.5));
    painter.setBrush(m_fill.value());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    if (m_ticked) {
        QColor check = Qt::white;
        // The check fades in with the fill's opacity; on unticking it disappears at once while the
        // fill fades out.
        check.setAlphaF(m_fill.value().alphaF());
        drawGlyph(painter, QRectF(rect()), icons::check, 10, check);
    }
}

} // namespace tav::ui
