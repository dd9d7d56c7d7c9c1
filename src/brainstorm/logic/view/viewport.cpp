/*
 * Converts between a viewport and its stored list, and computes the pan and zoom for zooming,
 * centring and fitting. The pan formulas all solve screen = canvas × zoom + pan for the pan, so
 * each must use the very zoom it is returned or applied with. The timing curve at the end has no
 * link to the viewport's values; NodeTween uses it too.
 */
#include "brainstorm/logic/view/viewport.h"

#include "store/value.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tav::brainstorm {

QString viewportKey(const QString &brainstormId)
{
    return QStringLiteral("brainstormView:") + brainstormId;
}

store::Value encodeViewport(const Viewport &viewport)
{
    return store::Value::doubleList({viewport.pan.x(), viewport.pan.y(), viewport.zoom});
}

namespace {

std::optional<double> numberOf(const store::Value &v)
{
    switch (v.kind()) {
    case store::Value::Kind::Int:
        return static_cast<double>(v.asInt());
    case store::Value::Kind::Double:
        return v.asDouble();
    default:
        return std::nullopt;
    }
}

// Whole numbers are accepted as well, alone or mixed with doubles. A single item of another kind
// rejects the whole list, so the remaining numbers never shift into the wrong position.
std::optional<std::vector<double>> numbersOf(const store::Value &value)
{
    std::vector<double> out;
    switch (value.kind()) {
    case store::Value::Kind::DoubleList:
        return value.asDoubleList();
    case store::Value::Kind::IntList:
        for (int64_t i : value.asIntList())
            out.push_back(static_cast<double>(i));
        return out;
    case store::Value::Kind::List:
        for (const store::Value &item : value.asList()) {
            const auto n = numberOf(item);
            if (!n)
                return std::nullopt;
            out.push_back(*n);
        }
        return out;
    default:
        return std::nullopt;
    }
}

} // namespace

Viewport decodeViewport(const store::Value &value)
{
    const auto numbers = numbersOf(value);
    // The length has to be checked before the three fixed indexes are read.
    if (!numbers || numbers->size() != 3)
        return {};
    const double x = (*numbers)[0], y = (*numbers)[1], zoom = (*numbers)[2];
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(zoom) || zoom <= 0.0)
        return {};
    return {{x, y}, zoom};
}

double clampZoom(double zoom)
{
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

QPointF zoomCentre(QSizeF box)
{
    // A box of 1080 × 600 gives (580, 300): half of the 1000 right of the band, plus the band.
    return {(box.width() - kLeftBand) / 2 + kLeftBand, box.height() / 2};
}

Viewport zoomedAround(const Viewport &viewport, QPointF focal, double zoom)
{
    // Clamped before the pan is computed, so that pan and zoom agree at the limits. From pan 0 and
    // zoom 1, zooming to 2 around (100, 100) gives pan (-100, -100), and 100 × 2 - 100 is 100
    // again.
    const double z = clampZoom(zoom);
    const QPointF under = viewport.toCanvas(focal);
    return {focal - under * z, z};
}

double zoomAfterSteps(double zoom, double steps)
{
    // Negative steps zoom out: -0.1 divides by 1.15. The result is not limited here; zoomedAround
    // clamps it.
    return zoom * std::pow(1.15, 10.0 * steps);
}

QPointF zoomFocal(bool aroundPointer, QPointF pointer, std::optional<QSizeF> box)
{
    if (!box)
        return pointer;
    const bool inside = pointer.x() >= 0 && pointer.y() >= 0 && pointer.x() <= box->width()
        && pointer.y() <= box->height();
    return aroundPointer && inside ? pointer : zoomCentre(*box);
}

std::optional<Viewport> fitToView(const QList<model::BrainstormNode> &nodes)
{
    if (nodes.isEmpty())
        return std::nullopt;
    // Starting from the infinities lets the first node set all four edges.
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const auto &n : nodes) {
        minX = std::min(minX, n.x);
        minY = std::min(minY, n.y);
        maxX = std::max(maxX, n.x + n.width);
        maxY = std::max(maxY, n.y + n.height);
    }
    // The added 100 keeps the divisors above zero for nodes without extent. Bounds of 700 × 500
    // give zoom 1; bounds of 100 × 100 would give 3 and are held at 2.
    const double z = std::clamp(
        std::min(800.0 / (maxX - minX + 100), 600.0 / (maxY - minY + 100)), kMinZoom, kMaxFitZoom);
    // std::clamp passes NaN on, so it is caught here.
    if (!std::isfinite(z))
        return std::nullopt;
    return Viewport {{130 - minX * z, 50 - minY * z}, z};
}

QPointF panCentring(QPointF canvasPoint, QSizeF box, double zoom)
{
    return zoomCentre(box) - canvasPoint * zoom;
}

double cubicTiming(double x1, double y1, double x2, double y2, double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // Solve x(s) = t for the curve parameter s by bisection (x is monotone on [0, 1]).
    auto bez = [](double a, double b, double s) {
        const double u = 1 - s;
        // The end points are 0 and 1, so the first Bézier term drops out and the last is plain s
        // cubed.
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double lo = 0, hi = 1, s = t;
    // Forty halvings narrow the interval to about 1e-12. Keeping x monotone requires x1 and x2
    // within 0 to 1.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bez(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bez(y1, y2, s);
}

double easeOut(double t)
{
    return cubicTiming(0, 0, 0.58, 1, t);
}

} // namespace tav::brainstorm
