/*
 * Fades a view's colour: setTarget jumps or starts an animation whose steps write m_value and
 * repaint the view, which is also the parent that owns the tween.
 */
#include "ui/motion/color_tween.h"

#include <QVariantAnimation>
#include <QWidget>

namespace tav::ui {

ColorTween::ColorTween(QWidget *view, int durationMs, const QEasingCurve &curve)
    : QObject(view)
    , m_view(view)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_value = value.value<QColor>();
        m_view->update();
    });
}

void ColorTween::setTarget(const QColor &target, bool animate)
{
    if (m_hasValue && target == m_target)
        return;
    m_target = target;
    // A running fade has to stop first, or its next step would overwrite a colour set by a jump.
    m_animation->stop();
    if (!animate || !m_hasValue || m_animation->duration() <= 0) {
        m_hasValue = true;
        m_value = target;
        m_view->update();
        return;
    }
    // Transparent ends keep their hue so that fades do not pass through black.
    QColor from = m_value;
    if (from.alpha() == 0) {
        from = target;
        from.setAlpha(0);
    }
    QColor to = target;
    // Red (255, 0, 0, 255) fading to transparent black therefore ends at (255, 0, 0, 0), so
    // value() can differ from target() in hue once the fade is over.
    if (to.alpha() == 0) {
        to = m_value;
        to.setAlpha(0);
    }
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->start();
}

bool ColorTween::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

} // namespace tav::ui
