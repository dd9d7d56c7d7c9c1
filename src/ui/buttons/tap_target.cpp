/*
 * Turns mouse, hover and keyboard events into one callback and two flags, hovered and pressed,
 * which subclasses read when painting. Hover has two sources, the pointer and Tab focus, and each
 * handler that drops one of them checks whether the other still holds. A mouse tap needs a
 * recorded press followed by a release inside the box, while a key taps as soon as it goes down.
 */
#include "ui/buttons/tap_target.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/view_context.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tav::ui {

TapTarget::TapTarget(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

bool TapTarget::event(QEvent *event)
{
    // The subclass's paintEvent runs inside this call, so the focus ring drawn afterwards lies on
    // top of its picture.
    const bool done = QWidget::event(event);
    if (event->type() == QEvent::Paint && hasKeyboardFocus()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(effectiveAccentColor(appThemeOf(this)), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The radius is capped at half the shorter side: a 26 px button gets 6, one 8 px high gets
        // 4.
        const double radius = std::min(6.0, std::min(width(), height()) / 2.0);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
    return done;
}

void TapTarget::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (acceptsTaps())
        setHovered(true);
}

void TapTarget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // The pointer is gone, but a button reached with Tab keeps its hovered look.
    setHovered(m_keyboardFocus);
    setPressed(false);
}

void TapTarget::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Focus gained for another reason, such as window activation, shows no ring.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        m_keyboardFocus = true;
        update();
        if (acceptsTaps())
            setHovered(true);
    }
}

void TapTarget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Without keyboard focus the hover belongs to the pointer alone and must not be changed here.
    if (!m_keyboardFocus)
        return;
    m_keyboardFocus = false;
    update();
    setHovered(underMouse() && acceptsTaps());
}

void TapTarget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    setPressed(true);
}

void TapTarget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Cleared before the callback, because no member may be touched once that has run.
    setPressed(false);
    if (rect().contains(event->position().toPoint()) && acceptsTaps() && m_onTap) {
        auto onTap = m_onTap; // the callback may replace or delete this view
        onTap();
    }
}

void TapTarget::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is excluded so that holding the key taps once.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter)
        && !event->isAutoRepeat() && acceptsTaps() && m_onTap) {
        event->accept();
        auto onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TapTarget::setHovered(bool hovered)
{
    // Subclasses may start animations in hoverChanged, so it is called for real changes only.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    hoverChanged();
}

void TapTarget::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    pressChanged();
}

} // namespace tav::ui
