/*
 * Classifies a finished stroke as a line, arc, ellipse, triangle, rectangle, polygon or free curve
 * from its geometry alone. The stroke is deduplicated, cut where it starts to retrace itself,
 * smoothed and simplified; then a closed stroke is tested for roundness and corners, an open one
 * for straightness and a circular arc. The first test that fits decides, and a free curve is the
 * fallback. Ellipses and rectangles are returned as two opposite box corners, lines as two ends,
 * arcs as start, middle and end.
 */
#include "brainstorm/logic/pen/shape_recognizer.h"

#include "brainstorm/logic/pen/stroke_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tav::brainstorm {

namespace {

// The limits scale with the drawing: the overtrace reach, simplify tolerance, both closing gaps,
// box corner and arc tolerances are fractions of the bounding box diagonal, the edge and straight
// tolerances fractions of a chord, and the smoothing fraction refers to the point count. The
// turning and corner angle are degrees, while the dedupe distance is in plain units.
constexpr double kDedupeDistance = 0.01;
constexpr double kSmoothFraction = 0.04;
constexpr double kOvertraceReach = 0.12;
constexpr double kSimplifyTolerance = 0.035;
constexpr double kCloseGap = 0.22;
constexpr double kMinTurning = 200.0;
constexpr double kCircularityTurned = 0.86;
constexpr double kCircularityClosed = 0.91;
constexpr double kCornerCloseGap = 0.06;
constexpr double kCornerAngle = 50.0;
constexpr double kEdgeTolerance = 0.14;
constexpr double kBoxCornerTolerance = 0.22;
constexpr double kStraightTolerance = 0.09;
constexpr double kArcTolerance = 0.035;
constexpr double kMaxArcRadius = 1'000'000.0;
constexpr double kTiny = 1e-9;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// The signed turn from the direction a→b to the direction b→c, in (−π, π]; 0 when a segment has
// no direction.
double turnAt(QPointF a, QPointF b, QPointF c)
{
    const QPointF in = b - a;
    const QPointF out = c - b;
    if (std::hypot(in.x(), in.y()) < kTiny || std::hypot(out.x(), out.y()) < kTiny)
        return 0.0;
    double turn = std::atan2(out.y(), out.x()) - std::atan2(in.y(), in.x());
    while (turn > std::numbers::pi)
        turn -= 2 * std::numbers::pi;
    while (turn <= -std::numbers::pi)
        turn += 2 * std::numbers::pi;
    return turn;
}

void simplifyInto(const QList<QPointF> &points, qsizetype first, qsizetype last, double tolerance,
    QList<QPointF> &out)
{
    // Iterative Ramer-Douglas-Peucker over index ranges; `out` receives the kept points in order
    // (the first point of the range is already there).
    struct Range
    {
        qsizetype first, last;
    };
    QList<Range> stack {{first, last}};
    while (!stack.isEmpty()) {
        const Range r = stack.takeLast();
        double farthest = -1.0;
        qsizetype at = -1;
        for (qsizetype i = r.first + 1; i < r.last; ++i) {
            const double d = recognizer::lineDistance(points[i], points[r.first], points[r.last]);
            if (d > farthest) {
                farthest = d;
                at = i;
            }
        }
        // Two neighbouring indices have nothing between them and leave `at` at -1, which ends the
        // splitting. The stack returns the left part first, so the end points are appended in
        // stroke order.
        if (at >= 0 && farthest > tolerance) {
            stack.append({at, r.last}); // handled after the left part
            stack.append({r.first, at});
        } else {
            out.append(points[r.last]);
        }
    }
}

} // namespace

QString RecognizedShape::toString() const
{
    return model::enumName(kind) + QLatin1Char('(') + QString::number(points.size())
        + QStringLiteral(" Punkte") + (closed ? QStringLiteral(", geschlossen") : QString())
        + QLatin1Char(')');
}

namespace recognizer {

// Compares with the last point kept, not the previous one received, so a slow creep still adds a
// point once it has gone far enough.
QList<QPointF> dedupePoints(const QList<QPointF> &points)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF &p : points)
        if (out.isEmpty() || distance(p, out.last()) > kDedupeDistance)
            out.append(p);
    return out;
}

std::pair<QPointF, QPointF> pointBounds(const QList<QPointF> &points)
{
    const StrokeBox box = strokeBounds(points);
    return {QPointF(box.minX, box.minY), QPointF(box.maxX, box.maxY)};
}

double boxDiagonal(const QList<QPointF> &points)
{
    const auto [min, max] = pointBounds(points);
    return distance(min, max);
}

QList<QPointF> smoothPolyline(const QList<QPointF> &points)
{
    const qsizetype n = points.size();
    if (n < 5)
        return points;
    // The half width grows with the point count: 100 points give w = 4, a window of nine points.
    // Near the ends the window is cut short.
    const qsizetype w = std::max<qsizetype>(1, std::llround(kSmoothFraction * double(n)));
    // Running sums make each window mean constant work however wide the window.
    QList<QPointF> prefix(n + 1);
    for (qsizetype i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + points[i];
    QList<QPointF> out(n);
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype lo = std::max<qsizetype>(0, i - w);
        const qsizetype hi = std::min(n - 1, i + w);
        out[i] = (prefix[hi + 1] - prefix[lo]) / double(hi - lo + 1);
    }
    // Averaging pulls the ends inward, so they are put back; otherwise the stroke would shrink.
    out.first() = points.first();
    out.last() = points.last();
    return out;
}

// Returns how many points to keep so that a loop drawn more than once counts once, or -1 when
// there is nothing to cut. It adds up signed turns, so bends in opposite directions cancel and
// only a net full turn triggers the cut.
int overtraceCut(const QList<QPointF> &points, double reach)
{
    const qsizetype n = points.size();
    if (n <= 7)
        return -1;
    double sum = 0.0;
    qsizetype j = -1;
    for (qsizetype i = 1; i + 1 < n; ++i) {
        sum += turnAt(points[i - 1], points[i], points[i + 1]);
        if (std::abs(sum) >= 2 * std::numbers::pi) {
            j = i + 1;
            break;
        }
    }
    if (j < 0)
        return -1;
    qsizetype nearest = -1;
    double nearestDistance = std::numeric_limits<double>::infinity();
    // Within the last 40 % before the full turn, looks for the point closest to the start;
    // searching earlier would find the start's own neighbours. With j = 50 it checks 30 to 49, and
    // if 47 is nearest and within reach, 48 points stay.
    for (qsizetype i = std::llround(0.6 * double(j)); i < j; ++i) {
        const double d = distance(points[i], points[0]);
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = i;
        }
    }
    if (nearest >= 0 && nearestDistance <= reach)
        return int(nearest + 1);
    return int(j);
}

QList<QPointF> simplifyPolyline(const QList<QPointF> &points, double tolerance)
{
    if (points.size() < 3)
        return points;
    QList<QPointF> out {points.first()};
    simplifyInto(points, 0, points.size() - 1, tolerance, out);
    return out;
}

// The sum is signed: a zigzag comes out near 0, a full loop near ±360.
double totalTurning(const QList<QPointF> &points)
{
    double sum = 0.0;
    for (qsizetype i = 1; i + 1 < points.size(); ++i)
        sum += turnAt(points[i - 1], points[i], points[i + 1]);
    return degrees(sum);
}

// Compares 4π · area with the squared perimeter, treating the points as a closed loop. A circle
// gives 1, a regular hexagon about 0.907 and a square about 0.785, so squares stay below both
// thresholds used here.
bool circularity(const QList<QPointF> &points, double threshold)
{
    const qsizetype n = points.size();
    if (n < 3)
        return false;
    double area = 0.0;
    double perimeter = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = points[i];
        const QPointF b = points[(i + 1) % n];
        area += a.x() * b.y() - b.x() * a.y();
        perimeter += distance(a, b);
    }
    if (perimeter < kTiny)
        return false;
    area = std::abs(area) / 2;
    return 4 * std::numbers::pi * area / (perimeter * perimeter) >= threshold;
}

double lineDistance(QPointF point, QPointF start, QPointF end)
{
    const double length = distance(start, end);
    // Without a direction there is no line to measure from, so the distance to the start is used.
    // This matters when simplifying a loop whose two ends coincide.
    if (length < kTiny)
        return distance(point, start);
    const QPointF d = end - start;
    return std::abs(d.x() * (start.y() - point.y()) - d.y() * (start.x() - point.x())) / length;
}

bool isStraight(const QList<QPointF> &points)
{
    if (points.isEmpty())
        return false;
    const double chord = distance(points.first(), points.last());
    if (chord < kTiny)
        return false;
    // With a chord of 100, one point more than 9 away from the line is enough to reject the
    // stroke.
    for (const QPointF &p : points)
        if (lineDistance(p, points.first(), points.last()) > kStraightTolerance * chord)
            return false;
    return true;
}

bool fitsArc(const QList<QPointF> &points, double tolerance)
{
    if (points.size() < 5)
        return false;
    // The circle runs through the first, the middle (by index) and the last point, and the other
    // points must then lie near it. Three points alone always fit some circle, hence the minimum
    // of five.
    const std::optional<Circle> circle
        = circumcircle(points.first(), points[points.size() / 2], points.last());
    if (!circle || !std::isfinite(circle->radius) || circle->radius > kMaxArcRadius)
        return false;
    for (const QPointF &p : points)
        if (std::abs(distance(p, circle->centre) - circle->radius) > tolerance)
            return false;
    return true;
}

QList<QPointF> findCorners(const QList<QPointF> &simplified, double diagonal)
{
    QList<QPointF> loop = simplified;
    // Simplifying keeps both ends of the stroke, and in a closed drawing these nearly coincide.
    // Dropping the last one keeps the starting corner from being counted twice or split into two
    // weaker turns.
    if (loop.size() >= 3 && distance(loop.first(), loop.last()) < kCornerCloseGap * diagonal)
        loop.removeLast();
    if (loop.size() < 3)
        return loop;
    QList<QPointF> corners;
    const qsizetype n = loop.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF prev = loop[(i + n - 1) % n];
        const QPointF next = loop[(i + 1) % n];
        if (distance(prev, loop[i]) < kTiny || distance(loop[i], next) < kTiny)
            continue;
        // A regular hexagon turns by 60° at each corner and passes; an octagon turns by only 45°
        // and yields no corners.
        if (degrees(std::abs(turnAt(prev, loop[i], next))) > kCornerAngle)
            corners.append(loop[i]);
    }
    return corners;
}

bool edgesStraight(const QList<QPointF> &simplified, const QList<QPointF> &corners)
{
    if (corners.size() < 3)
        return false;
    QList<qsizetype> indices;
    for (const QPointF &corner : corners) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < simplified.size(); ++i) {
            // Exact comparison works because findCorners copies its points out of the same
            // simplified list. Corners from elsewhere would not be found, and the test would fail.
            if (simplified[i].x() == corner.x() && simplified[i].y() == corner.y()) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return false;
        indices.append(found);
    }
    std::sort(indices.begin(), indices.end());
    for (qsizetype k = 0; k < indices.size(); ++k) {
        const qsizetype a = indices[k];
        const qsizetype b = indices[(k + 1) % indices.size()];
        QList<QPointF> stretch;
        if (k + 1 < indices.size()) {
            stretch = simplified.mid(a, b - a + 1);
        } else {
            // The last edge runs over the end of the list back to the first corner. With corners
            // at 0, 2 and 5 of seven points, the stretches are 0 to 2, 2 to 5, and 5, 6, 0.
            stretch = simplified.mid(a);
            stretch.append(simplified.mid(0, b + 1));
        }
        if (stretch.size() < 3)
            continue;
        const double chord = distance(stretch.first(), stretch.last());
        if (chord < kTiny)
            continue;
        double worst = 0.0;
        for (const QPointF &p : stretch)
            worst = std::max(worst, lineDistance(p, stretch.first(), stretch.last()));
        if (worst / chord > kEdgeTolerance)
            return false;
    }
    return true;
}

// Requires a drawn corner near each corner of the upright bounding box. A square standing on its
// tip has its corners at the middles of the box sides, half a side away against a limit of about
// 0.31, and is therefore returned as a polygon.
bool matchesBoxCorners(const QList<QPointF> &corners, QPointF minimum, QPointF maximum)
{
    const double limit = kBoxCornerTolerance * distance(minimum, maximum);
    const QPointF box[4]
        = {minimum, QPointF(maximum.x(), minimum.y()), maximum, QPointF(minimum.x(), maximum.y())};
    for (const QPointF &b : box) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const QPointF &c : corners)
            nearest = std::min(nearest, distance(b, c));
        if (nearest > limit)
            return false;
    }
    return true;
}

} // namespace recognizer

RecognizedShape recognizeShape(const QList<QPointF> &points, double minSize)
{
    using namespace recognizer;
    const QList<QPointF> p = dedupePoints(points);
    if (p.size() < 4)
        return {StiftForm::kurve, p, false};
    const double d = boxDiagonal(p);
    if (d < minSize)
        return {StiftForm::kurve, p, false};
    // The turn is measured on smoothed points, where jitter adds little, but the cut is applied to
    // the unsmoothed ones. Smoothing keeps the point count, so the index fits both.
    const int cut = overtraceCut(smoothPolyline(p), kOvertraceReach * d);
    const QList<QPointF> t = cut >= 1 ? p.mid(0, cut) : p;
    const QList<QPointF> s = smoothPolyline(t);
    const QList<QPointF> r = simplifyPolyline(s, kSimplifyTolerance * d);
    // Measures the gap on the whole stroke, including any retraced part. A circle drawn one and a
    // half times ends opposite its start, about 0.71 of the diagonal away, and can only be
    // recognised as closed through its turning.
    const bool closedByGap = distance(p.first(), p.last()) < kCloseGap * d;
    bool closedByTurn = false;
    if (!closedByGap) {
        const double turn = totalTurning(s);
        if (turn != 0 && std::abs(turn) >= kMinTurning)
            closedByTurn = circularity(s, kCircularityTurned);
    }
    if (closedByGap || closedByTurn) {
        // A stroke closed by its turning has already met this same threshold and ends here as an
        // ellipse, so the corner tests below see only strokes closed by their gap.
        if (circularity(s, closedByTurn ? kCircularityTurned : kCircularityClosed)) {
            const auto [min, max] = pointBounds(s);
            const QPointF c = (min + max) / 2;
            // Averages both sides so the result is a true circle: bounds of 100 × 80 give half =
            // 45, a 90 × 90 box about the same centre.
            const double half = (std::abs(max.x() - min.x()) + std::abs(max.y() - min.y())) / 4;
            return {StiftForm::ellipse, {c - QPointF(half, half), c + QPointF(half, half)}, true};
        }
        const QList<QPointF> corners = findCorners(r, d);
        const bool valid = edgesStraight(r, corners);
        if (valid && corners.size() == 3)
            return {StiftForm::dreieck, corners, true};
        if (valid && corners.size() == 4) {
            // Takes the box from the unsmoothed points, since smoothing rounds corners inward and
            // would shrink the rectangle.
            const auto [min, max] = pointBounds(p);
            if (matchesBoxCorners(corners, min, max))
                return {StiftForm::rechteck, {min, max}, true};
            return {StiftForm::vieleck, corners, true};
        }
        if (valid && corners.size() >= 5)
            return {StiftForm::vieleck, corners, true};
        return {StiftForm::kurve, r, true};
    }
    if (isStraight(s))
        return {StiftForm::linie, {p.first(), p.last()}, false};
    // Tested after the line, because a slightly bent stroke could pass both. The three points are
    // stored in stroke order, which moveArcEnd relies on when it replaces the last one.
    if (fitsArc(s, kArcTolerance * d))
        return {StiftForm::bogen, {s.first(), s[s.size() / 2], s.last()}, false};
    return {StiftForm::kurve, r, false};
}

} // namespace tav::brainstorm
