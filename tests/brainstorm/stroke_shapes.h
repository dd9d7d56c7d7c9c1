#pragma once

// Drawn strokes for the recogniser's and the morph's tests.

#include <QList>
#include <QPointF>

#include <cmath>
#include <numbers>

namespace tav::brainstorm::testing {

// n points round an ellipse, starting at angle `from` (radians), through `turns` full turns.
inline QList<QPointF> ellipseStroke(
    QPointF c, double rx, double ry, int n, double turns = 1.0, double from = 0.0)
{
    QList<QPointF> out;
    for (int i = 0; i <= n; ++i) {
        const double a = from + 2 * std::numbers::pi * turns * i / n;
        out.append(c + QPointF(rx * std::cos(a), ry * std::sin(a)));
    }
    return out;
}

// The corners joined by straight runs of `perSide` points, back to the first corner.
inline QList<QPointF> polygonStroke(const QList<QPointF> &corners, int perSide, bool close = true)
{
    QList<QPointF> out;
    const qsizetype sides = close ? corners.size() : corners.size() - 1;
    for (qsizetype s = 0; s < sides; ++s) {
        const QPointF a = corners[s];
        const QPointF b = corners[(s + 1) % corners.size()];
        for (int i = 0; i < perSide; ++i)
            out.append(a + (b - a) * (double(i) / perSide));
    }
    out.append(close ? corners.first() : corners.last());
    return out;
}

} // namespace tav::brainstorm::testing
