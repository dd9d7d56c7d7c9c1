/*
 * Carries a pen stroke between its stored text and canvas points, and works out from those points
 * how it is drawn, where its reshaping handles sit and whether a position touches it. The text
 * holds fractions of the stroke's box, so moving or resizing the node leaves it unchanged.
 * encodeStrokePoints divides by the box size and strokePoints multiplies by the node's size; both
 * go through sizeOrOne, so the two must keep the same rule. The form read from the node decides
 * what the points mean, for example two corners of a box or three points of an arc.
 */
#include "brainstorm/logic/pen/stroke_geometry.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tav::brainstorm {

namespace {

double length(QPointF p)
{
    return std::hypot(p.x(), p.y());
}

// The angle brought into (−π, π].
double wrapAngle(double a)
{
    // The callers pass differences of two atan2 results, so one turn is enough: 3π/2 becomes −π/2.
    // An angle of exactly −π becomes π.
    while (a > std::numbers::pi)
        a -= 2 * std::numbers::pi;
    while (a <= -std::numbers::pi)
        a += 2 * std::numbers::pi;
    return a;
}

bool isFinitePoint(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Indices about `spacing` apart by running length: k = length / spacing steps, rounded and
// clamped to the range, each index the point nearest to its goal (the first on equal distances),
// repeats skipped and the last point always included.
QList<int> spacedIndices(const QList<QPointF> &points, double spacing, int minSteps, int maxSteps)
{
    const qsizetype n = points.size();
    if (n == 0)
        return {};
    if (n == 1)
        return {0};
    QList<double> running(n, 0.0);
    for (qsizetype i = 1; i < n; ++i)
        running[i] = running[i - 1] + length(points[i] - points[i - 1]);
    const double total = running[n - 1];
    // Points that all coincide have no length to divide, so the first index stands for them. The
    // negated comparison also catches a NaN length.
    if (!(total >= 1e-9))
        return {0};
    // A length of 1000 at spacing 130 gives 7.69, so 8 steps with goals 125 apart. A spacing of 0
    // gives an infinite ratio and takes maxSteps, as the cast to int needs a finite value.
    const double ratio = total / spacing;
    const int k = std::isfinite(ratio)
        ? static_cast<int>(std::clamp(std::round(ratio), double(minSteps), double(maxSteps)))
        : maxSteps;
    // The running lengths never fall: the nearest one is beside the first that reaches the goal,
    // and of equal lengths the first index counts.
    const auto firstAt = [&](double value) {
        return static_cast<int>(
            std::lower_bound(running.begin(), running.end(), value) - running.begin());
    };
    QList<int> out;
    for (int j = 0; j <= k; ++j) {
        const double goal = j * total / k;
        // Rounding can lift the last goal just above the total, and lower_bound then returns n;
        // the minimum keeps the index in range.
        int i = std::min(firstAt(goal), static_cast<int>(n - 1));
        // With running lengths 0, 10, 10, 20 and goal 12, the search stops at index 3. The length
        // before it is nearer (2 against 8), and searching for that length again gives index 1,
        // the first of the equal pair.
        if (i > 0 && goal - running[i - 1] <= std::abs(running[i] - goal))
            i = firstAt(running[i - 1]);
        // The goals rise, so the indices never fall and a repeat can only equal the last one
        // added. Repeats occur when there are fewer points than steps.
        if (out.isEmpty() || out.last() != i)
            out.append(i);
    }
    // When the stroke ends in coinciding points, the last goal finds the first of them, so the
    // true end is added here.
    if (out.last() != n - 1)
        out.append(static_cast<int>(n - 1));
    return out;
}

} // namespace

double sizeOrOne(double value)
{
    // Keeps a flat stroke from dividing by 0: a horizontal line has height 0 but is encoded and
    // decoded with height 1. A negative size of magnitude 1 or more is kept with its sign.
    return std::isfinite(value) && std::abs(value) >= 1.0 ? value : 1.0;
}

QList<QPointF> parsePenPoints(const std::optional<QString> &text)
{
    QList<QPointF> points;
    if (!text)
        return points;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList tokens = text->trimmed().split(space, Qt::SkipEmptyParts);
    points.reserve(tokens.size());
    for (const QString &token : tokens) {
        // A token such as "1,2,3" splits into three parts and is dropped whole, as is "1," whose
        // second part is no number.
        const QStringList parts = token.split(QLatin1Char(','));
        if (parts.size() != 2)
            continue;
        bool okX = false;
        bool okY = false;
        const double x = parts[0].toDouble(&okX);
        const double y = parts[1].toDouble(&okY);
        if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
            continue;
        points.append(QPointF(x, y));
    }
    return points;
}

QString formatPenNumber(double value)
{
    // 0.5 is first written 0.50000 and cut to 0.5; 1 is written 1.00000, cut to "1." and then to
    // "1". On a box 1000 units wide, the rounding moves a point by at most 0.005 units.
    QString text = QString::number(value, 'f', 5);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A tiny negative value such as −0.000001 rounds to -0.00000 and is cut to "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

StrokeBox strokeBounds(const QList<QPointF> &points)
{
    // The first finite point seeds the box. Starting from zeros would stretch it to the origin for
    // strokes that lie elsewhere.
    std::optional<StrokeBox> found;
    for (const QPointF &p : points) {
        if (!isFinitePoint(p))
            continue;
        if (!found) {
            found = StrokeBox {p.x(), p.y(), p.x(), p.y()};
            continue;
        }
        StrokeBox &box = *found;
        box.minX = std::min(box.minX, p.x());
        box.minY = std::min(box.minY, p.y());
        box.maxX = std::max(box.maxX, p.x());
        box.maxY = std::max(box.maxY, p.y());
    }
    return found.value_or(StrokeBox {});
}

EncodedStroke encodeStrokePoints(const QList<QPointF> &points)
{
    // The points (10, 20) and (30, 20) give a box of width 20 and height 1, and the text "0,0
    // 1,0".
    EncodedStroke out;
    out.box = strokeBounds(points);
    const double w = out.box.width();
    const double h = out.box.height();
    QStringList pairs;
    pairs.reserve(points.size());
    // A value can still overflow between finite extremes; it is written as the box's edge.
    const auto fraction = [](double offset, double size) {
        const double v = offset / size;
        return std::isfinite(v) ? v : 0.0;
    };
    for (const QPointF &p : points) {
        if (!isFinitePoint(p))
            continue;
        pairs.append(formatPenNumber(fraction(p.x() - out.box.minX, w)) + QLatin1Char(',')
            + formatPenNumber(fraction(p.y() - out.box.minY, h)));
    }
    out.text = pairs.join(QLatin1Char(' '));
    return out;
}

bool isPenNode(const BrainstormNode &node)
{
    return node.shape == QLatin1String("pen");
}

QList<QPointF> strokePoints(const BrainstormNode &node)
{
    const double sw = sizeOrOne(node.width);
    const double sh = sizeOrOne(node.height);
    // A position that is not finite counts as 0, so it does not spread into the points. With x 10
    // and width 20, the fraction 1 gives 30.
    const double x = std::isfinite(node.x) ? node.x : 0.0;
    const double y = std::isfinite(node.y) ? node.y : 0.0;
    QList<QPointF> points = parsePenPoints(node.penPoints);
    for (QPointF &p : points)
        p = QPointF(x + p.x() * sw, y + p.y() * sh);
    return points;
}

StiftForm strokeKind(const BrainstormNode &node)
{
    return model::stiftFormFromSize(node.size);
}

std::optional<Circle> circumcircle(QPointF a, QPointF b, QPointF c)
{
    // d is four times the signed area of the triangle, so it nears 0 as the points line up. For
    // (0, 0), (2, 0), (0, 2) it is 8, and the centre comes out at (1, 1).
    const double d
        = 2 * (a.x() * (b.y() - c.y()) + b.x() * (c.y() - a.y()) + c.x() * (a.y() - b.y()));
    if (!(std::abs(d) >= 1e-9))
        return std::nullopt;
    const double sa = a.x() * a.x() + a.y() * a.y();
    const double sb = b.x() * b.x() + b.y() * b.y();
    const double sc = c.x() * c.x() + c.y() * c.y();
    const QPointF centre((sa * (b.y() - c.y()) + sb * (c.y() - a.y()) + sc * (a.y() - b.y())) / d,
        (sa * (c.x() - b.x()) + sb * (a.x() - c.x()) + sc * (b.x() - a.x())) / d);
    return Circle {centre, length(a - centre)};
}

QList<QPointF> arcThroughPoints(QPointF a, QPointF b, QPointF c, int count)
{
    // The steps below divide by count − 1, so a count of 1 must not reach them.
    if (count < 2)
        return {a, c};
    QList<QPointF> out;
    out.reserve(count);
    const std::optional<Circle> circle = circumcircle(a, b, c);
    if (!circle) {
        for (int i = 0; i < count; ++i)
            out.append(a + (c - a) * (double(i) / (count - 1)));
        return out;
    }
    const QPointF m = circle->centre;
    const double ta = std::atan2(a.y() - m.y(), a.x() - m.x());
    const double tb = std::atan2(b.y() - m.y(), b.x() - m.x());
    const double tc = std::atan2(c.y() - m.y(), c.x() - m.x());
    double e = wrapAngle(tc - ta);
    const double mid = wrapAngle(tb - ta);
    // e is the shorter turn from a to c, and mid the shorter turn from a to b. If b lies the other
    // way or beyond c, the arc must take the long way round. With a at 0°, b at 180° and c at
    // 270°, e is −90° and mid 180°, so e becomes 270° and the sweep passes b.
    const bool signsDiffer = (mid < 0) != (e < 0);
    if (signsDiffer || std::abs(mid) > std::abs(e))
        e -= (e < 0 ? -1.0 : 1.0) * 2 * std::numbers::pi;
    for (int i = 0; i < count; ++i) {
        const double phi = ta + i * e / (count - 1);
        out.append(m + circle->radius * QPointF(std::cos(phi), std::sin(phi)));
    }
    return out;
}

QPainterPath smoothCurvePath(const QList<QPointF> &points, bool closed)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points[0]);
    const qsizetype n = points.size();
    if (n == 2) {
        path.lineTo(points[1]);
    } else if (n > 2) {
        // Inner points only pull the curve; it passes through the midpoints, where neighbouring
        // pieces share a direction and so join without a kink. For (0, 0), (10, 0), (10, 10) it
        // bends towards (10, 0), reaches (10, 5) and runs straight to the end.
        for (qsizetype i = 1; i < n - 1; ++i)
            path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
        path.lineTo(points[n - 1]);
    }
    if (closed && n > 1)
        path.closeSubpath();
    return path;
}

QPainterPath strokeShapePath(StiftForm kind, const QList<QPointF> &points)
{
    QPainterPath path;
    if (points.size() < 2)
        return path;
    switch (kind) {
    case StiftForm::linie:
        path.moveTo(points.first());
        path.lineTo(points.last());
        return path;
    case StiftForm::ellipse:
        // The two corners may come in any order, and normalized() turns a negative width or height
        // positive.
        path.addEllipse(QRectF(points.first(), points.last()).normalized());
        return path;
    case StiftForm::rechteck:
        path.addRect(QRectF(points.first(), points.last()).normalized());
        return path;
    case StiftForm::dreieck:
    case StiftForm::vieleck:
        // addPolygon leaves the outline open; closeSubpath adds the edge from the last corner to
        // the first.
        path.addPolygon(QPolygonF(points));
        path.closeSubpath();
        return path;
    case StiftForm::bogen:
        if (points.size() >= 3)
            return smoothCurvePath(arcThroughPoints(points[0], points[1], points[2], 48));
        return smoothCurvePath(points);
    case StiftForm::kurve:
        return smoothCurvePath(points);
    }
    return path;
}

QList<QPointF> boxOutline(QPointF a, QPointF b)
{
    const double left = std::min(a.x(), b.x());
    const double right = std::max(a.x(), b.x());
    const double top = std::min(a.y(), b.y());
    const double bottom = std::max(a.y(), b.y());
    return {QPointF(left, top), QPointF(right, top), QPointF(right, bottom), QPointF(left, bottom)};
}

QList<int> handleIndices(const QList<QPointF> &points, double spacing)
{
    // k steps give k + 1 indices, so the limits are one below the wanted numbers of handles.
    return spacedIndices(points, spacing, 4, 12);
}

QList<int> curveHandleIndices(const QList<QPointF> &points, double spacing)
{
    return spacedIndices(points, spacing, 2, 6);
}

std::optional<CurveHandles> curveHandles(const QList<BrainstormNode> &selectedNodes, double zoom,
    const std::optional<QList<int>> &keptIndices)
{
    if (selectedNodes.size() != 1)
        return std::nullopt;
    const BrainstormNode &node = selectedNodes[0];
    if (!isPenNode(node) || strokeKind(node) != StiftForm::kurve)
        return std::nullopt;
    const QList<QPointF> points = strokePoints(node);
    if (points.size() < 3)
        return std::nullopt;
    CurveHandles out;
    out.strokeId = node.id;
    // One index outside the points, as after the stroke became shorter, discards the whole kept
    // list.
    const bool keptValid = keptIndices
        && std::all_of(keptIndices->begin(), keptIndices->end(),
            [&](int index) { return index >= 0 && index < points.size(); });
    // Dividing by the zoom keeps the handles about 130 screen pixels apart: at zoom 2 that is 65
    // canvas units.
    out.indices = keptValid ? *keptIndices : handleIndices(points, 130.0 / zoom);
    for (int index : out.indices)
        out.points.append(points[index]);
    return out;
}

double distanceToSegment(QPointF c, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double lengthSquared = QPointF::dotProduct(d, d);
    QPointF q = a;
    // A segment of almost no length has no direction to project on, so its start counts as the
    // nearest point. Otherwise t is clamped to the segment: from (0, 0) to (10, 0), the point (13,
    // 4) gives t = 1.3, cut to 1, and distance 5.
    if (lengthSquared >= 1e-9) {
        const double t = std::clamp(QPointF::dotProduct(c - a, d) / lengthSquared, 0.0, 1.0);
        q = a + d * t;
    }
    return length(c - q);
}

bool strokeHitTest(const BrainstormNode &node, QPointF c, double r)
{
    QList<QPointF> points = strokePoints(node);
    if (points.size() < 2)
        return false;
    const StiftForm kind = strokeKind(node);
    // These kinds store two opposite corners, and the line between them would be the diagonal. The
    // outline is tested instead, so a position well inside the box is no hit.
    if (kind == StiftForm::ellipse || kind == StiftForm::rechteck)
        points = boxOutline(points.first(), points.last());
    for (qsizetype i = 1; i < points.size(); ++i)
        if (distanceToSegment(c, points[i - 1], points[i]) <= r)
            return true;
    // The loop above leaves out the edge from the last point back to the first. A line and a free
    // curve have no such edge.
    if (kind != StiftForm::linie && kind != StiftForm::kurve && points.size() >= 3)
        return distanceToSegment(c, points.last(), points.first()) <= r;
    return false;
}

} // namespace tav::brainstorm
