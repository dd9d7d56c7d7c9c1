/*
 * Derives a gliding value from the times passed in, so one tween needs the same clock throughout.
 * setTarget notes the start, value works out the progress afresh on each call, and equal ends mean
 * the tween is at rest.
 */
#include "brainstorm/logic/view/node_tween.h"

#include "brainstorm/logic/view/viewport.h"

#include <algorithm>

namespace tav::brainstorm {

NodeTween::NodeTween(double value, int durationMs, TweenCurve curve)
    : m_from(value)
    , m_to(value)
    , m_duration(std::max(1, durationMs))
    , m_curve(curve)
{ }

void NodeTween::setTarget(double target, qint64 nowMs)
{
    if (target == m_to)
        return;
    // Has to run before m_to and m_start change, since value reads both. A linear glide from 0 to
    // 1 retargeted halfway continues from 0.5.
    m_from = value(nowMs);
    m_to = target;
    m_start = nowMs;
}

void NodeTween::jump(double value)
{
    m_from = value;
    m_to = value;
    m_start = 0;
}

double NodeTween::value(qint64 nowMs) const
{
    if (m_from == m_to)
        return m_to;
    // A time before the start counts as the start.
    const double t = std::clamp(double(nowMs - m_start) / m_duration, 0.0, 1.0);
    if (t >= 1.0)
        return m_to;
    const double eased = m_curve == TweenCurve::linear ? t : cubicTiming(0, 0, 0.58, 1, t);
    return m_from + (m_to - m_from) * eased;
}

bool NodeTween::isRunning(qint64 nowMs) const
{
    return m_from != m_to && nowMs - m_start < m_duration;
}

QColor mixColors(const QColor &from, const QColor &to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace tav::brainstorm
