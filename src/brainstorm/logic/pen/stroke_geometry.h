#pragma once

// The geometry of pen strokes: the pen-points text a stroke node carries, its points in canvas
// units, the arc through three points, the smooth curve and the shape of each kind, the
// reshaping handles along a free curve, and the hit test of a stroke.

#include "model/records/brainstorm_node.h"
#include "model/records/enums.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <optional>

namespace tav::brainstorm {

using model::BrainstormNode;
using model::StiftForm;

// The value when its magnitude is at least 1, else 1 (also for a non-finite value).
double sizeOrOne(double value);

// The relative points of a pen-points text: tokens separated by runs of white space, each two
// finite decimal numbers joined by ","; any other token is skipped. None or blank: no points.
QList<QPointF> parsePenPoints(const std::optional<QString> &text);
// A number of the pen-points text: five decimals, then trailing zeros and a trailing "." removed.
QString formatPenNumber(double value);

// The box of a list of points (those that are finite); all four 0 for none.
struct StrokeBox
{
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;

    double width() const { return sizeOrOne(maxX - minX); }
    double height() const { return sizeOrOne(maxY - minY); }
    friend bool operator==(const StrokeBox &, const StrokeBox &) = default;
};
StrokeBox strokeBounds(const QList<QPointF> &points);

// The pen-points text of canvas points and their box; a stroke node stores x = box.minX,
// y = box.minY, width = box.width(), height = box.height(). Points that are not finite are left
// out (of the text and of the box), so no such value is ever written.
struct EncodedStroke
{
    QString text {};
    StrokeBox box {};
};
EncodedStroke encodeStrokePoints(const QList<QPointF> &points);

bool isPenNode(const BrainstormNode &node);
// The absolute points of a stroke node in canvas units.
QList<QPointF> strokePoints(const BrainstormNode &node);
// The form named by the node's size, else kurve.
StiftForm strokeKind(const BrainstormNode &node);

struct Circle
{
    QPointF centre {};
    double radius = 0.0;
};
// The circle through three points; none when they are (nearly) on one line.
std::optional<Circle> circumcircle(QPointF a, QPointF b, QPointF c);
// count points on the circular arc from a through b to c; evenly on the segment a–c when the
// points are collinear; just a and c when count is below 2.
QList<QPointF> arcThroughPoints(QPointF a, QPointF b, QPointF c, int count);

// The smooth curve through the points: quadratic segments through the midpoints of consecutive
// points, a straight last piece; closed back to the start when asked.
QPainterPath smoothCurvePath(const QList<QPointF> &points, bool closed = false);
// The figure a stroke of the kind draws through its points (in the points' own coordinates).
QPainterPath strokeShapePath(StiftForm kind, const QList<QPointF> &points);
// The four corners of the box spanned by two points, clockwise from the top-left.
QList<QPointF> boxOutline(QPointF a, QPointF b);

// Indices of the reshaping handles along a free curve, about `spacing` apart by length: 5 to 13
// of them (fewer on a curve of few points), both ends included.
QList<int> handleIndices(const QList<QPointF> &points, double spacing);
// The handles the pen layer offers for reshaping: about `spacing` apart by length, 3 to 7 of
// them (fewer on a curve of few points), both ends included.
QList<int> curveHandleIndices(const QList<QPointF> &points, double spacing);
// The handles of the selected free curve.
struct CurveHandles
{
    QString strokeId {};
    QList<int> indices {};
    QList<QPointF> points {}; // the handle points, canvas units
};
// Handles exist when exactly one node is selected and it is a free curve of at least 3 points.
// Kept indices (from the last reshaping) are reused while every one of them is valid.
std::optional<CurveHandles> curveHandles(const QList<BrainstormNode> &selectedNodes, double zoom,
    const std::optional<QList<int>> &keptIndices = {});

// Distance from c to the segment a–b.
double distanceToSegment(QPointF c, QPointF a, QPointF b);
// True when the stroke passes within r of c (a circle or rectangle along its box, a polygon or
// arc along its closed outline).
bool strokeHitTest(const BrainstormNode &node, QPointF c, double r);

} // namespace tav::brainstorm
