#pragma once

// The smoothing filter of pen input: a one-euro filter whose speed term uses both axes together.

#include <QPointF>
#include <QtGlobal>

#include <optional>

namespace tav::brainstorm {

class PenSmoother
{
public:
    PenSmoother(double minCutoff = 1.0, double beta = 0.012, double velocityCutoff = 1.0,
        double fallbackRate = 60.0);

    // The smoothed point for a point at the time stamp (microseconds). The first point after a
    // reset comes back unchanged.
    QPointF smooth(QPointF point, qint64 timestampMicros);
    void reset();

private:
    double m_minCutoff;
    double m_beta;
    double m_velocityCutoff;
    double m_fallbackStep;
    std::optional<double> m_x, m_y, m_vx, m_vy;
    std::optional<qint64> m_lastTime;
};

} // namespace tav::brainstorm
