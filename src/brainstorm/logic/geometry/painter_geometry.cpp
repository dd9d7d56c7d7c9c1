/*
 * Turns positions, zoom and state into the numbers and shapes the canvas painters draw, with no
 * state of its own. A curve can be measured once by its reach, which then gives a piece count for
 * each scale, and the count decides how many points the curve is cut into. Dashes are laid out by
 * distance along flattened contours or straight edges. Pixel fills and rings share one rounding
 * rule, applied to each axis separately, so that boxes and their outlines line up.
 */
#include "brainstorm/logic/geometry/painter_geometry.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tav::brainstorm {

double lineFactor(double zoom)
{
    return std::clamp(zoom, 0.5, 1.5);
}

// Selection wins over hovering when both hold. At zoom 0.2 the factor stays at 0.5, so a plain
// line is 1 wide and a selected one 2 with a halo of 4.
ConnectionStroke connectionStroke(bool selected, bool hovered, double zoom)
{
    const double k = lineFactor(zoom);
    if (selected)
        return {4 * k, 1.0, 8 * k, 0.3};
    if (hovered)
        return {3 * k, 1.0, 6 * k, 0.18};
    return {2 * k, 0.8, 0, 0};
}

double controlDistance(QPointF start, QPointF end, double zoom)
{
    // At zoom 1 the minimum of 60 rules up to a distance of 150; beyond that the 0.4 share is
    // larger.
    return std::max(0.4 * QLineF(start, end).length(), 60 * zoom);
}

QPainterPath cubicPath(QPointF start, QPointF c1, QPointF c2, QPointF end)
{
    QPainterPath p(start);
    p.cubicTo(c1, c2, end);
    return p;
}

std::array<QLineF, 2> arrowHeadLines(QPointF tip, QPointF from, double k)
{
    // The angle runs from the far point to the tip, and the strokes go back against it. With the
    // tip at (10, 0), from (0, 0) and k = 1 they end near (3.07, 4) and (3.07, -4).
    const double a = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    const double len = 8 * k, w = std::numbers::pi / 6;
    return {QLineF(tip, tip - len * QPointF(std::cos(a - w), std::sin(a - w))),
        QLineF(tip, tip - len * QPointF(std::cos(a + w), std::sin(a + w)))};
}

QPainterPath arrowHead(QPointF tip, QPointF from, double k)
{
    const auto [left, right] = arrowHeadLines(tip, from, k);
    QPainterPath p(tip);
    p.lineTo(left.p2());
    // Without going back to the tip, the second stroke would start at the end of the first.
    p.moveTo(tip);
    p.lineTo(right.p2());
    return p;
}

namespace {

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    // Clamping t makes the nearer end count for points beyond the segment. When both ends
    // coincide, t is 0 and the distance is taken to that point.
    const double t = lengthSquared > 0
        ? std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0)
        : 0.0;
    const QPointF d = p - (a + ab * t);
    return std::hypot(d.x(), d.y());
}

} // namespace

CubicReach cubicReach(QPointF start, QPointF c1, QPointF c2, QPointF end)
{
    const double d1 = distanceToSegment(c1, start, end);
    const double d2 = distanceToSegment(c2, start, end);
    // For the points (0, 0), (0, 30), (40, 30), (40, 0) both second differences have length 50 and
    // both control points lie 30 off the chord, so the reach is {30, 50}.
    const QPointF s1 = start - 2 * c1 + c2;
    const QPointF s2 = c1 - 2 * c2 + end;
    const double m1 = std::hypot(s1.x(), s1.y());
    const double m2 = std::hypot(s2.x(), s2.y());
    // (A broken node's NaN stays, so that it takes the most pieces.)
    const auto larger = [](double a, double b) {
        return std::isnan(a) || std::isnan(b) ? std::nan("") : std::max(a, b);
    };
    return {larger(d1, d2), larger(m1, m2)};
}

int cubicPieces(const CubicReach &reach, double scale, double tolerance)
{
    constexpr int kMost = 64;
    // Written as a negation so that a NaN tolerance ends here too.
    if (!(tolerance > 0))
        return kMost;
    if (reach.offChord * scale <= tolerance)
        return 1;
    // A bend of 50 at tolerance 0.25 gives √150, so 13 pieces; at scale 0.5 it gives √75, so 9.
    const double n = std::ceil(std::sqrt(0.75 * reach.bend * scale / tolerance));
    // (Not finite: a broken node; the most pieces, as the painter would have drawn it.)
    return std::isfinite(n) ? std::clamp(int(n), 1, kMost) : kMost;
}

int cubicPieces(QPointF start, QPointF c1, QPointF c2, QPointF end, double tolerance)
{
    return cubicPieces(cubicReach(start, c1, c2, end), 1.0, tolerance);
}

void appendCubicPoints(
    QList<QPointF> &out, QPointF start, QPointF c1, QPointF c2, QPointF end, int pieces)
{
    out.append(start);
    // Only the inner points are computed; the ends are appended as given, so neighbouring shapes
    // meet exactly. With 1 piece the loop does not run and the chord remains.
    for (int i = 1; i < pieces; ++i) {
        const double t = double(i) / pieces;
        const double u = 1 - t;
        out.append(u * u * u * start + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * end);
    }
    out.append(end);
}

QPainterPath plainLinkPath(QPointF s, QPointF e)
{
    // Both control points share the middle x, so the curve leaves and arrives horizontally when
    // the ends differ in x.
    const double m = (s.x() + e.x()) / 2;
    return cubicPath(s, {m, s.y()}, {m, e.y()}, e);
}

QPointF plainLinkArrowFrom(QPointF s, QPointF e)
{
    // This is the curve's second control point, which gives the arrow head the direction in which
    // the curve arrives.
    return {(s.x() + e.x()) / 2, e.y()};
}

namespace {

// Appends to out the piece of the polyline between the distances from and to.
void appendPiece(
    QPainterPath &out, const QPolygonF &poly, const QList<double> &cum, double from, double to)
{
    // The segment index only moves forward and is shared by both lookups, so from must not exceed
    // to. It stops at the last segment, which keeps seg + 1 a valid point.
    auto pointAt = [&](double d, qsizetype &seg) {
        while (seg + 1 < cum.size() - 1 && cum[seg + 1] < d)
            ++seg;
        const double len = cum[seg + 1] - cum[seg];
        const double t = len > 0 ? (d - cum[seg]) / len : 0;
        return poly[seg] + (poly[seg + 1] - poly[seg]) * t;
    };
    qsizetype seg = 0;
    out.moveTo(pointAt(from, seg));
    qsizetype i = seg + 1;
    // Corners inside the dash are kept. With corners at distances 0, 4 and 12, a dash from 0 to 6
    // passes the corner at 4 and ends a quarter into the next segment.
    while (i < cum.size() && cum[i] < to) {
        out.lineTo(poly[i]);
        ++i;
    }
    out.lineTo(pointAt(to, seg));
}

} // namespace

QPainterPath dashedPath(const QPainterPath &path, double dash, double gap)
{
    QPainterPath out;
    const double step = dash + gap;
    // A step of 0 or less would keep the loop below from ever reaching the end.
    if (!(step > 0))
        return out;
    for (const QPolygonF &poly : path.toSubpathPolygons()) {
        if (poly.size() < 2)
            continue;
        QList<double> cum {0.0};
        for (qsizetype i = 1; i < poly.size(); ++i)
            cum.append(cum.last() + QLineF(poly[i - 1], poly[i]).length());
        const double total = cum.last();
        // A contour 25 long with dash 6 and gap 4 gets 0 to 6, 10 to 16 and 20 to 25. Every
        // contour starts its pattern anew.
        for (int i = 0; i * step < total; ++i)
            appendPiece(out, poly, cum, i * step, std::min(i * step + dash, total));
    }
    return out;
}

QList<QLineF> edgeDashes(QPointF a, QPointF b, double dash, double gap)
{
    QList<QLineF> out;
    const QLineF edge(a, b);
    const double len = edge.length();
    if (!(len > 0))
        return out;
    const double step = dash + gap;
    if (!(step > 0))
        return out;
    for (int i = 0; i * step < len; ++i) {
        const double d = i * step;
        // pointAt takes a fraction of the edge, hence the division by a length known to be above
        // 0. An edge of 12 with the default dashes gets 0 to 5 and 10 to 12.
        out.append(QLineF(edge.pointAt(d / len), edge.pointAt(std::min(d + dash, len) / len)));
    }
    return out;
}

std::optional<DotGrid> dotGrid(QPointF pan, double zoom)
{
    const double s = 20 * zoom;
    // The spacing falls below 8 when the zoom is under 0.4; the negated test also turns NaN away.
    if (!(s >= 8) || !std::isfinite(s))
        return std::nullopt;
    auto rem = [s](double v) {
        // fmod keeps the sign of the pan: -5 at spacing 20 stays -5 and becomes 15. A tiny
        // negative remainder can round up to the spacing itself, which the last step turns into 0.
        double r = std::fmod(v, s);
        if (r < 0)
            r += s;
        return r >= s ? 0.0 : r;
    };
    return DotGrid {s, std::clamp(0.9 * zoom, 0.6, 1.2), {rem(pan.x()), rem(pan.y())}};
}

QRectF marqueeRect(QPointF start, QPointF end)
{
    return QRectF(start, end).normalized();
}

QList<QLineF> marqueeDashes(const QRectF &r)
{
    QList<QLineF> out;
    out += edgeDashes(r.topLeft(), r.topRight());
    out += edgeDashes(r.topRight(), r.bottomRight());
    out += edgeDashes(r.bottomRight(), r.bottomLeft());
    out += edgeDashes(r.bottomLeft(), r.topLeft());
    return out;
}

double presenceMargin(double zoom)
{
    return std::clamp(4 * zoom, 2.0, 8.0);
}

double presenceRadius(double zoom)
{
    return std::clamp(5 * zoom, 2.0, 9.0);
}

double penCursorRadius(bool eraser, double penWidth, double zoom)
{
    // The eraser's circle ignores the zoom: for a width of 4 it is 8 at every zoom, while the
    // pen's is 1 at zoom 0.5.
    return eraser ? std::max(2 * penWidth, 6.0) : penWidth * zoom / 2;
}

namespace {

// One side of a pixel fill: the first pixel, the number of pixels and their coverage.
struct PixelSpan
{
    int first;
    int count;
    double coverage;
};

PixelSpan pixelSpan(double from, double to)
{
    // A side from 3.2 to 3.6 fills pixel 3 with coverage 0.4.
    if (to - from < 1) // the pixel under its middle, weakened (wherever it lies)
        return {int(std::floor((from + to) / 2)), 1, std::max(to - from, 0.0)};
    // The edges are rounded, not the length, so two boxes that share an edge also share the
    // rounded one. A side from 2.4 to 5.6 runs from 2 to 6, which is 4 pixels.
    const int first = int(std::lround(from));
    return {first, int(std::lround(to)) - first, 1.0};
}

} // namespace

PixelFill pixelFill(const QRectF &device)
{
    const QRectF r = device.normalized();
    const PixelSpan x = pixelSpan(r.left(), r.right()), y = pixelSpan(r.top(), r.bottom());
    // A box thin on both axes is weakened twice: 0.5 by 0.4 gives 0.2.
    return {QRect(x.first, y.first, x.count, y.count), x.coverage * y.coverage};
}

PixelRing pixelRing(const QRectF &outer, double thickness)
{
    const PixelFill box = pixelFill(outer);
    const QRect r = box.rect;
    // The bars' own thickness: whole pixels, or one weakened pixel.
    const PixelSpan t = pixelSpan(0, thickness);
    // Past this test the box is more than 2 pixels on both axes, so its own coverage is 1 and the
    // ring below needs only that of the bars.
    if (r.width() <= 2 * t.count || r.height() <= 2 * t.count)
        return {{r}, 1, box.coverage * t.coverage};
    const int inner = r.height() - 2 * t.count;
    // QRect's right and bottom name the last pixel inside, hence the + 1. The side bars leave out
    // the rows of the top and bottom bars, so no corner is filled twice: a 10 × 8 ring with bars
    // of 2 has sides 4 high.
    return {{QRect(r.left(), r.top(), r.width(), t.count),
                QRect(r.left(), r.bottom() + 1 - t.count, r.width(), t.count),
                QRect(r.left(), r.top() + t.count, t.count, inner),
                QRect(r.right() + 1 - t.count, r.top() + t.count, t.count, inner)},
        4, t.coverage};
}

} // namespace tav::brainstorm
