/*
 * Keeps one timed move per key and works out a level only when progress is asked for, from the
 * clock and the easing curve. set records a move and starts the shared 16 ms timer; step drops the
 * moves that have ended at 0, stops the timer once none is running, and refreshes. A key with no
 * entry therefore reads as 0.
 */
#include "ui/motion/item_tweens.h"

#include <QWidget>

#include <algorithm>

namespace tav::ui {

namespace {

std::function<qint64()> &testClock()
{
    static std::function<qint64()> clock;
    return clock;
}

} // namespace

void ItemTweens::setClockForTesting(std::function<qint64()> clock)
{
    testClock() = std::move(clock);
}

qint64 ItemTweens::now() const
{
    return testClock() ? testClock()() : m_clock.elapsed();
}

ItemTweens::ItemTweens(QWidget *view, int durationMs, const QEasingCurve &curve)
    : QObject(view)
    , m_view(view)
    , m_duration(durationMs)
    , m_curve(curve)
{
    m_clock.start();
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &ItemTweens::step);
}

double ItemTweens::progress(const QString &key) const
{
    const auto it = m_tweens.constFind(key);
    if (it == m_tweens.constEnd())
        return 0;
    const double t = std::clamp(double(now() - it->start) / m_duration, 0.0, 1.0);
    return it->from + (it->to - it->from) * m_curve.valueForProgress(t);
}

void ItemTweens::set(const QString &key, bool on)
{
    const double from = progress(key);
    const double target = on ? 1.0 : 0.0;
    const auto it = m_tweens.constFind(key);
    if (it != m_tweens.constEnd() && it->to == target)
        return;
    // The new move starts at the current level and gets the full duration: on a linear curve of
    // 200 ms, turning off 100 ms after turning on runs from 0.5 to 0.
    m_tweens.insert(key, Tween {from, target, now()});
    if (!m_timer.isActive())
        m_timer.start();
    refresh();
}

void ItemTweens::jump(const QString &key, bool on)
{
    if (on)
        m_tweens.insert(key, Tween {1, 1, now() - m_duration});
    else
        m_tweens.remove(key);
}

// Puts every start a full duration back, so that step sees all the moves as done.
void ItemTweens::finish()
{
    for (Tween &tween : m_tweens)
        tween.start = now() - m_duration;
    step();
}

void ItemTweens::step()
{
    const qint64 at = now();
    bool running = false;
    for (auto it = m_tweens.begin(); it != m_tweens.end();) {
        const bool done = at - it->start >= m_duration;
        if (done && it->to == 0) {
            it = m_tweens.erase(it);
            continue;
        }
        running = running || !done;
        ++it;
    }
    // The timer stops before the refresh, so that a set made by the step action can start it
    // again.
    if (!running)
        m_timer.stop();
    refresh();
}

void ItemTweens::refresh()
{
    if (m_stepAction)
        m_stepAction();
    else
        m_view->update();
}

} // namespace tav::ui
