/*
 * Smooths pen points with a low-pass filter whose cutoff rises with the pen's speed, so slow
 * strokes lose jitter while fast ones lag little. Each point passes through one chain: time step,
 * smoothed velocity, cutoff, then position. The stages carry over from point to point, so points
 * must arrive in time order, with a reset before a new stroke.
 */
#include "brainstorm/logic/pen/pen_smoother.h"

#include <cmath>
#include <numbers>

namespace tav::brainstorm {

namespace {

constexpr double kLongestStep = 0.25; // seconds; a longer pause counts as one ordinary step

double smoothingFactor(double cutoff, double dt)
{
    const double tau = 1.0 / (2 * std::numbers::pi * cutoff);
    return 1.0 / (1.0 + tau / dt);
}

// An empty stage takes the value unfiltered. At cutoff 1 and a step of 1/60 s the factor is about
// 0.095, so the stage covers a tenth of the way.
double applyStage(std::optional<double> &stage, double value, double factor)
{
    if (stage)
        value = factor * value + (1 - factor) * *stage;
    stage = value;
    return value;
}

} // namespace

PenSmoother::PenSmoother(double minCutoff, double beta, double velocityCutoff, double fallbackRate)
    : m_minCutoff(minCutoff)
    , m_beta(beta)
    , m_velocityCutoff(velocityCutoff)
    , m_fallbackStep(1.0 / fallbackRate)
{ }

void PenSmoother::reset()
{
    m_x.reset();
    m_y.reset();
    m_vx.reset();
    m_vy.reset();
    m_lastTime.reset();
}

QPointF PenSmoother::smooth(QPointF point, qint64 timestampMicros)
{
    double dt = m_fallbackStep;
    if (m_lastTime) {
        const double step = double(timestampMicros - *m_lastTime) / 1'000'000.0;
        if (step > 0 && step <= kLongestStep)
            dt = step;
    }
    m_lastTime = timestampMicros;
    if (!m_x) {
        m_x = point.x();
        m_y = point.y();
        return point;
    }
    const double velocityFactor = smoothingFactor(m_velocityCutoff, dt);
    const double vx = applyStage(m_vx, (point.x() - *m_x) / dt, velocityFactor);
    const double vy = applyStage(m_vy, (point.y() - *m_y) / dt, velocityFactor);
    const double cutoff = m_minCutoff + m_beta * std::hypot(vx, vy);
    const double factor = smoothingFactor(cutoff, dt);
    const double x = applyStage(m_x, point.x(), factor);
    const double y = applyStage(m_y, point.y(), factor);
    return QPointF(x, y);
}

} // namespace tav::brainstorm
