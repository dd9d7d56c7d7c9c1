/*
 * Animates from the shown theme to a target and passes each distinct step to the install callback.
 * setTarget starts a run, the animation's value drives show, and m_shown records the last step so
 * that equal themes are not installed twice.
 */
#include "ui/theme/theme_transition.h"

namespace tav::ui {

ThemeTransition::ThemeTransition(const AppTheme &initial, Install install, QObject *parent)
    : QObject(parent)
    , m_install(std::move(install))
    , m_from(initial)
    , m_to(initial)
    , m_shown(initial)
{
    m_animation.setDuration(kDurationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        show(t >= 1.0 ? m_to : m_from.lerp(m_to, t));
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        show(m_to);
        emit finished();
    });
    // Calls the callback directly, because show would skip a theme equal to m_shown.
    if (m_install)
        m_install(m_shown);
}

void ThemeTransition::setTarget(const AppTheme &theme)
{
    // Asking again for the current target must not restart its fade.
    if (theme == m_to && (isRunning() || theme == m_shown))
        return;
    m_animation.stop();
    m_from = m_shown;
    m_to = theme;
    m_animation.setCurrentTime(0);
    m_animation.start();
}

bool ThemeTransition::isRunning() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

void ThemeTransition::seek(int ms)
{
    if (isRunning())
        m_animation.setCurrentTime(ms);
}

void ThemeTransition::finish()
{
    // Jumping to the end takes the normal completion path, so finished is emitted as usual.
    if (isRunning())
        m_animation.setCurrentTime(kDurationMs);
}

void ThemeTransition::show(const AppTheme &theme)
{
    if (theme == m_shown)
        return;
    m_shown = theme;
    if (m_install)
        m_install(theme);
}

} // namespace tav::ui
