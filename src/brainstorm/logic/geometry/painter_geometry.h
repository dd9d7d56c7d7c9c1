#pragma once

// The geometry the canvas painters draw: line widths by zoom, connection curves and arrow heads,
// dashes, the dot grid, the rubber band and the co-workers' frames. Everything is in view
// (screen) coordinates. Plain functions, no window.

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <array>
#include <optional>

namespace tav::brainstorm {

// The line-width factor of the connection layer: the zoom clamped to 0.5 … 1.5.
double lineFactor(double zoom);

// How one connection is stroked.
struct ConnectionStroke
{
    double width = 0;
    double lineOpacity = 1; // of the base colour
    double haloWidth = 0; // 0: no halo
    double haloOpacity = 0;
    friend bool operator==(const ConnectionStroke &, const ConnectionStroke &) = default;
};
ConnectionStroke connectionStroke(bool selected, bool hovered, double zoom);

// How far the control points of a connection lie out from its ends: 0.4 × the distance, at
// least 60 × zoom.
double controlDistance(QPointF start, QPointF end, double zoom);

// The cubic curve through two control points.
QPainterPath cubicPath(QPointF start, QPointF c1, QPointF c2, QPointF end);

// The arrow head at tip pointing from `from`: two strokes of 8k from the tip at ±30°.
QPainterPath arrowHead(QPointF tip, QPointF from, double k);
// Its two strokes, each from the tip.
std::array<QLineF, 2> arrowHeadLines(QPointF tip, QPointF from, double k);

// A cubic curve as straight pieces for a thin stroke: one piece where both control points lie
// within the tolerance of the chord (the curve cannot leave that band), else as many as keep every
// piece within the tolerance of the curve (for a cubic, n ≥ √(¾ · M / tolerance) with M the larger
// second difference of its points), at most 64.
int cubicPieces(QPointF start, QPointF c1, QPointF c2, QPointF end, double tolerance);
// What that count depends on, for a curve kept and drawn at many scales: the farther control
// point's distance from the chord and the larger second difference both scale with the curve.
struct CubicReach
{
    double offChord = 0;
    double bend = 0;
};
CubicReach cubicReach(QPointF start, QPointF c1, QPointF c2, QPointF end);
// The pieces of the curve scaled by a positive factor.
int cubicPieces(const CubicReach &reach, double scale, double tolerance);
// Appends the points of the curve cut into that many pieces of equal parameter, both ends
// included (pieces + 1 points).
void appendCubicPoints(
    QList<QPointF> &out, QPointF start, QPointF c1, QPointF c2, QPointF end, int pieces);

// A plain link between two centres: the control points (m, s y) and (m, e y).
QPainterPath plainLinkPath(QPointF s, QPointF e);
QPointF plainLinkArrowFrom(QPointF s, QPointF e);

// Dashes along every contour of a path: from distance 0 in steps of dash + gap, the piece of
// length dash (shortened at the contour's end).
QPainterPath dashedPath(const QPainterPath &path, double dash = 6, double gap = 4);

// Dashes along one straight edge from a, the last cut at the edge's end; nothing for length 0.
QList<QLineF> edgeDashes(QPointF a, QPointF b, double dash = 5, double gap = 5);

// The dot grid: spacing 20 × zoom (nothing below 8), dot radius 0.9 × zoom in 0.6 … 1.2, the
// first column and row at the non-negative remainder of the pan.
struct DotGrid
{
    double spacing = 0;
    double radius = 0;
    QPointF origin;
};
std::optional<DotGrid> dotGrid(QPointF pan, double zoom);

// The rubber band between two corners, in either order.
QRectF marqueeRect(QPointF start, QPointF end);
// The four dashed edges of the rubber band, clockwise from the top-left corner.
QList<QLineF> marqueeDashes(const QRectF &rect);

// The co-workers' frame around a node: margin 4 × zoom in 2 … 8, corner radius 5 × zoom in
// 2 … 9.
double presenceMargin(double zoom);
double presenceRadius(double zoom);

// The cursor circle of the pen: with the eraser twice the width but at least 6, with the pen
// width × zoom / 2.
double penCursorRadius(bool eraser, double penWidth, double zoom);

// Far out, where a node is a few pixels, its box and outline are filled on whole device pixels,
// without antialiasing (a fraction of its cost with thousands of nodes on screen). Each edge
// rounds to the nearest pixel; a side thinner than a pixel becomes one pixel, its colour
// weakened by the part of that pixel it covers, as antialiasing would show it.
struct PixelFill
{
    QRect rect;
    double coverage = 1; // 0 … 1, of the colour's opacity
};
PixelFill pixelFill(const QRectF &device);

// A ring of four bars of the same thickness inside the outer rectangle (device coordinates),
// filled as pixelFill does: the bars meet without overlapping, and a ring too small for its bars
// is one filled rectangle.
struct PixelRing
{
    std::array<QRect, 4> bars; // the first `count` are filled
    int count = 0;
    double coverage = 1;
};
PixelRing pixelRing(const QRectF &outer, double thickness);

} // namespace tav::brainstorm
