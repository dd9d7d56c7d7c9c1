/*
 * Computes hover progress from a shared clock instead of storing it: set() records where a move
 * starts, progress() derives the present value, and a timer calls step() to repaint the view and
 * drop finished moves.
 */
#include "week/hover_tweens.h"

#include <QWidget>

#include <algorithm>

namespace tav::week {

HoverTweens::HoverTweens(QWidget *view, int durationMs, const QEasingCurve &curve)
    : QObject(view)
    , m_view(view)
    , m_duration(durationMs)
    , m_curve(curve)
{
    m_clock.start();
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &HoverTweens::step);
}

double HoverTweens::progress(const QString &key) const
{
    const auto it = m_tweens.constFind(key);
    if (it == m_tweens.constEnd())
        return 0;
    const double t = std::clamp(double(m_clock.elapsed() - it->start) / m_duration, 0.0, 1.0);
    return it->from + (it->to - it->from) * m_curve.valueForProgress(t);
}

void HoverTweens::set(const QString &key, bool on)
{
    // Read before the tween is replaced, so a reversal continues without a jump: turned off at
    // 0.25, the item goes from 0.25 to 0 over the full duration.
    const double now = progress(key);
    const double target = on ? 1.0 : 0.0;
    const auto it = m_tweens.constFind(key);
    // Repeated calls with the same target must not restart the move.
    if (it != m_tweens.constEnd() && it->to == target)
        return;
    m_tweens.insert(key, Tween {now, target, m_clock.elapsed()});
    if (!m_timer.isActive())
        m_timer.start();
    m_view->update();
}

void HoverTweens::finish()
{
    for (Tween &tween : m_tweens)
        tween.start = m_clock.elapsed() - m_duration;
    step();
}

void HoverTweens::step()
{
    const qint64 now = m_clock.elapsed();
    bool running = false;
    for (auto it = m_tweens.begin(); it != m_tweens.end();) {
        const bool done = now - it->start >= m_duration;
        // Items at rest need no entry, as progress() gives 0 for unknown keys; hovered ones stay
        // to hold 1.
        if (done && it->to == 0) {
            it = m_tweens.erase(it);
            continue;
        }
        running = running || !done;
        ++it;
    }
    if (!running)
        m_timer.stop();
    m_view->update();
}

} // namespace tav::week
