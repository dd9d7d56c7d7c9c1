/*
 * Turns a stroke and its recognised shape into two equally long point lists that can be blended,
 * and computes how shapes and curves change while they are edited. For a morph, the stroke and the
 * shape's outline are resampled to the same count, then the outline is rotated or reversed until
 * it lies closest to the stroke. Adjusting a held shape picks scaling, swinging or moving an arc's
 * end by the kind of shape, and snaps the result last. The functions keep no state and return new
 * values, leaving their inputs untouched.
 */
#include "brainstorm/logic/pen/shape_morph.h"

#include "brainstorm/logic/pen/stroke_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tav::brainstorm {

namespace {

constexpr int kMinSamples = 48;
constexpr int kMaxSamples = 600;
constexpr double kMinScale = 0.2;
constexpr double kMaxScale = 6.0;
constexpr double kScaleStartDistance = 8.0;

double length(QPointF p)
{
    return std::hypot(p.x(), p.y());
}

bool isClosedKind(StiftForm kind)
{
    return kind == StiftForm::ellipse || kind == StiftForm::rechteck || kind == StiftForm::dreieck
        || kind == StiftForm::vieleck;
}

} // namespace

ShapeMorph ShapeMorph::make(const RecognizedShape &shape, const QList<QPointF> &stroke)
{
    const int n = int(std::clamp<qsizetype>(stroke.size(), kMinSamples, kMaxSamples));
    ShapeMorph morph;
    morph.shape = shape;
    morph.strokeSamples = resamplePolyline(stroke, n, shape.closed);
    // The outline may come back with only two to four points, so it is resampled before the
    // alignment; both lists then have n points and pair up index by index.
    morph.targetSamples = alignOutline(
        resamplePolyline(shapeOutline(shape, n), n, shape.closed), morph.strokeSamples);
    return morph;
}

ShapeMorph ShapeMorph::shown(const RecognizedShape &shape)
{
    ShapeMorph morph;
    morph.shape = shape;
    morph.progress = 1.0;
    return morph;
}

QList<QPointF> ShapeMorph::blend() const
{
    // A morph from shown() has no samples, so its blend is empty and the shape itself has to be
    // drawn.
    const qsizetype n = std::min(strokeSamples.size(), targetSamples.size());
    QList<QPointF> out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.append(strokeSamples[i] + (targetSamples[i] - strokeSamples[i]) * progress);
    return out;
}

QList<QPointF> resamplePolyline(const QList<QPointF> &points, int n, bool closed)
{
    const QPointF first = points.isEmpty() ? QPointF() : points.first();
    // Degenerate input still yields n points, all equal to the first one, or to the origin when
    // the list is empty.
    if (points.size() < 2 || n < 2)
        return QList<QPointF>(std::max(n, 0), first);
    QList<QPointF> path = points;
    if (closed)
        path.append(points.first());
    double total = 0.0;
    for (qsizetype i = 1; i < path.size(); ++i)
        total += length(path[i] - path[i - 1]);
    if (total < 1e-9)
        return QList<QPointF>(n, first);
    // A closed path has n gaps because the last sample must not repeat the first; an open one has
    // n - 1, so it ends on the last point. A square of side 10 with n = 8 gives steps of 5, an
    // open line of length 10 with n = 5 steps of 2.5.
    const double stepLength = closed ? total / n : total / (n - 1);
    QList<QPointF> out;
    out.reserve(n);
    out.append(first);
    qsizetype segment = 1;
    double walked = 0.0; // length of the path before `segment`
    for (int k = 1; k < n; ++k) {
        const double goal = k * stepLength;
        // The goals only grow, so the segment and the walked length carry over from sample to
        // sample and the path is traversed once.
        while (segment < path.size() && walked + length(path[segment] - path[segment - 1]) < goal) {
            walked += length(path[segment] - path[segment - 1]);
            ++segment;
        }
        // Rounding can put the last goal a hair beyond the summed length; the end point then
        // stands in for it.
        if (segment >= path.size()) {
            out.append(path.last());
            continue;
        }
        const QPointF a = path[segment - 1];
        const QPointF b = path[segment];
        const double piece = length(b - a);
        out.append(piece < 1e-9 ? a : a + (b - a) * ((goal - walked) / piece));
    }
    return out;
}

QList<QPointF> shapeOutline(const RecognizedShape &shape, int n)
{
    const QList<QPointF> &p = shape.points;
    if (p.size() < 2)
        return p;
    switch (shape.kind) {
    case StiftForm::linie:
        return {p.first(), p.last()};
    case StiftForm::ellipse: {
        const QRectF box = QRectF(p.first(), p.last()).normalized();
        QList<QPointF> out;
        out.reserve(n);
        for (int j = 0; j < n; ++j) {
            // Dividing by n leaves out the full turn, which would repeat the first point.
            const double a = 2 * std::numbers::pi * j / n;
            out.append(QPointF(box.left() + box.width() / 2 + std::cos(a) * box.width() / 2,
                box.top() + box.height() / 2 + std::sin(a) * box.height() / 2));
        }
        return out;
    }
    case StiftForm::rechteck:
        return boxOutline(p.first(), p.last());
    case StiftForm::bogen:
        if (p.size() == 3)
            return arcThroughPoints(p[0], p[1], p[2], n);
        return p;
    default:
        return p;
    }
}

QList<QPointF> alignOutline(const QList<QPointF> &target, const QList<QPointF> &stroke)
{
    const qsizetype n = target.size();
    if (n < 3 || stroke.isEmpty())
        return target;
    QList<QPointF> reversed(target.rbegin(), target.rend());
    const qsizetype common = std::min(n, stroke.size());
    double bestCost = std::numeric_limits<double>::infinity();
    const QList<QPointF> *bestList = &target;
    qsizetype bestRotation = 0;
    const QList<QPointF> *candidates[] = {&target, &reversed};
    for (const QList<QPointF> *candidate : candidates) {
        for (qsizetype r = 0; r < n; ++r) {
            double cost = 0.0;
            // The sum stops as soon as it reaches the best cost so far. Without that, 600 samples
            // would need 2 · 600 · 600 = 720,000 distances.
            for (qsizetype j = 0; j < common && cost < bestCost; ++j)
                cost += length((*candidate)[(r + j) % n] - stroke[j]);
            // The strict comparison lets the earlier candidate win a tie, so the target's own
            // direction and the smallest rotation are preferred.
            if (cost < bestCost) {
                bestCost = cost;
                bestList = candidate;
                bestRotation = r;
            }
        }
    }
    QList<QPointF> out;
    out.reserve(n);
    for (qsizetype j = 0; j < n; ++j)
        out.append((*bestList)[(bestRotation + j) % n]);
    return out;
}

QPointF shapeCentroid(const RecognizedShape &shape)
{
    if (shape.points.isEmpty())
        return {};
    QPointF sum;
    for (const QPointF &p : shape.points)
        sum += p;
    return sum / double(shape.points.size());
}

RecognizedShape scaleShape(const RecognizedShape &shape, double factor)
{
    if (shape.points.size() < 2 || !std::isfinite(factor) || factor <= 0)
        return shape;
    const QPointF c = shapeCentroid(shape);
    RecognizedShape out = shape;
    for (QPointF &p : out.points)
        p = c + (p - c) * factor;
    return out;
}

RecognizedShape swingToEnd(const RecognizedShape &shape, QPointF target)
{
    if (shape.points.size() < 2)
        return shape;
    const QPointF a = shape.points.first();
    const QPointF b = shape.points.last();
    const double from = length(b - a);
    const double to = length(target - a);
    // A start and end that coincide give no direction and would divide by zero; a target less than
    // 1 unit from the start would collapse the shape.
    if (from < 1e-6 || to < 1)
        return shape;
    const double angle = std::atan2(target.y() - a.y(), target.x() - a.x())
        - std::atan2(b.y() - a.y(), b.x() - a.x());
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double scale = to / from;
    RecognizedShape out = shape;
    for (QPointF &p : out.points) {
        const QPointF d = p - a;
        p = a + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c) * scale;
    }
    return out;
}

RecognizedShape moveArcEnd(const RecognizedShape &arc, QPointF target)
{
    if (arc.points.size() < 3)
        return swingToEnd(arc, target);
    return {StiftForm::bogen, {arc.points[0], arc.points[1], target}, false};
}

RecognizedShape snapShape(const RecognizedShape &shape)
{
    const QList<QPointF> &p = shape.points;
    if (p.size() < 2)
        return shape;
    switch (shape.kind) {
    case StiftForm::linie: {
        const QPointF a = p.first();
        const QPointF d = p.last() - a;
        const double step = std::numbers::pi / 12;
        // Rounds the direction to the nearest 15° and keeps the length: an end at (10, 3) from the
        // start lies at 16.7°, snaps to 15° and lands near (10.08, 2.70).
        const double angle = std::round(std::atan2(d.y(), d.x()) / step) * step;
        return {StiftForm::linie, {a, a + QPointF(std::cos(angle), std::sin(angle)) * length(d)},
            false};
    }
    case StiftForm::ellipse:
    case StiftForm::rechteck: {
        const QRectF box = QRectF(p.first(), p.last()).normalized();
        const QPointF m = box.center();
        // Half the mean side, so a 30 × 10 box gives s = 10 and becomes 20 × 20 about the same
        // centre.
        const double s = (box.width() + box.height()) / 4;
        return {shape.kind, {m - QPointF(s, s), m + QPointF(s, s)}, shape.closed};
    }
    case StiftForm::dreieck:
    case StiftForm::vieleck: {
        const QPointF c = shapeCentroid(shape);
        double radius = 0.0;
        for (const QPointF &corner : p)
            radius += length(corner - c);
        radius /= double(p.size());
        // The first corner keeps its direction from the centroid, and the others follow at equal
        // angles on a circle whose radius is the mean corner distance.
        const double a0 = std::atan2(p.first().y() - c.y(), p.first().x() - c.x());
        RecognizedShape out = shape;
        for (qsizetype j = 0; j < p.size(); ++j) {
            const double a = a0 + 2 * std::numbers::pi * double(j) / double(p.size());
            out.points[j] = c + QPointF(std::cos(a), std::sin(a)) * radius;
        }
        return out;
    }
    default:
        return shape;
    }
}

// Works from the shape as it was when held, so passing the same held shape on each move keeps the
// factors from compounding. Closed shapes use only the pointer, open ones only endTarget.
RecognizedShape adjustHeldShape(const RecognizedShape &held, QPointF pointer, QPointF endTarget,
    double holdStartDistance, bool snap)
{
    RecognizedShape shape = held;
    if (held.closed || isClosedKind(held.kind) || held.points.size() < 2) {
        // A short start distance would make the factor jump, since from 2 units a move of 2 more
        // doubles it; such a hold leaves the size alone. From 50 units, a pointer at 100 gives
        // factor 2 and one at 1000 is clamped to 6.
        if (holdStartDistance > kScaleStartDistance) {
            const double factor = std::clamp(
                length(pointer - shapeCentroid(held)) / holdStartDistance, kMinScale, kMaxScale);
            shape = scaleShape(held, factor);
        }
    } else if (held.kind == StiftForm::bogen) {
        shape = moveArcEnd(held, endTarget);
    } else {
        shape = swingToEnd(held, endTarget);
    }
    return snap ? snapShape(shape) : shape;
}

// Moves the handle's point by the full displacement and the others by a share that depends on
// their distance along the curve, not on their index, so unevenly spaced points still bend
// smoothly. The handles are indices into the points and should be in ascending order, as the
// entries at k - 1 and k + 1 are taken as neighbours. An invalid position or index returns the
// points unchanged.
QList<QPointF> deformPolyline(
    const QList<QPointF> &points, const QList<int> &handles, int k, QPointF target)
{
    if (k < 0 || k >= handles.size())
        return points;
    const int a = handles[k];
    if (a < 0 || a >= points.size())
        return points;
    const qsizetype n = points.size();
    QList<double> running(n, 0.0);
    for (qsizetype i = 1; i < n; ++i)
        running[i] = running[i - 1] + length(points[i] - points[i - 1]);
    const QPointF disp = target - points[a];
    if (length(disp) < 1e-12)
        return points;
    const double la = running[a];
    const auto lengthAt = [&](int position) -> std::optional<double> {
        if (position < 0 || position >= handles.size())
            return std::nullopt;
        const int index = handles[position];
        if (index < 0 || index >= n)
            return std::nullopt;
        return running[index];
    };
    const std::optional<double> before = k > 0 ? lengthAt(k - 1) : std::nullopt;
    const std::optional<double> after = k + 1 < handles.size() ? lengthAt(k + 1) : std::nullopt;
    QList<QPointF> out = points;
    for (qsizetype j = 0; j < n; ++j) {
        const double g = std::abs(running[j] - la);
        // Points that coincide with the handle along the curve move with it entirely, which also
        // avoids a zero span when the handle is at an end.
        if (g < 1e-9) {
            out[j] = points[j] + disp;
            continue;
        }
        // Each side has its own bound: the neighbouring handle, else the curve's end. Points at or
        // beyond the bound stay where they are.
        const double bound
            = running[j] >= la ? after.value_or(running[n - 1]) : before.value_or(0.0);
        const double span = std::abs(bound - la);
        if (span >= 1e-9 && g < span) {
            // The polynomial rises from 0 to 1 with flat ends, so no kink appears at the handle or
            // the bound. A quarter of the way out the weight is about 0.90, halfway it is 0.5.
            const double u = std::clamp(g / span, 0.0, 1.0);
            const double weight
                = 1 - (6 * std::pow(u, 5) - 15 * std::pow(u, 4) + 10 * std::pow(u, 3));
            out[j] = points[j] + disp * weight;
        }
    }
    return out;
}

} // namespace tav::brainstorm
