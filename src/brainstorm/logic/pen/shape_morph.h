#pragma once

// The pure half of turning a drawn stroke into its recognised shape and of editing strokes: the
// morph samples, resampling, outlines and their alignment, scaling, swinging, Shift snapping and
// the deformation of a free curve by one of its handles.

#include "brainstorm/logic/pen/shape_recognizer.h"

#include <QList>
#include <QPointF>

namespace tav::brainstorm {

// The drawn stroke flowing into its recognised shape.
struct ShapeMorph
{
    RecognizedShape shape {};
    QList<QPointF> strokeSamples {};
    QList<QPointF> targetSamples {};
    double progress = 0.0;

    // Both sample lists hold the stroke's point count clamped to 48 … 600 points; the target is
    // the shape's outline aligned to the stroke so the morph does not twist.
    static ShapeMorph make(const RecognizedShape &shape, const QList<QPointF> &stroke);
    // A morph that shows an adjusted shape at once (no samples, progress 1).
    static ShapeMorph shown(const RecognizedShape &shape);
    // The blend of the samples at the progress, over the shorter list.
    QList<QPointF> blend() const;

    friend bool operator==(const ShapeMorph &, const ShapeMorph &) = default;
};

// n points evenly spaced along the polyline (round the loop when closed).
QList<QPointF> resamplePolyline(const QList<QPointF> &points, int n, bool closed);
// The outline of a shape: an ellipse as n points, a rectangle as its four corners, an arc as n
// points, anything else as its points.
QList<QPointF> shapeOutline(const RecognizedShape &shape, int n);
// The rotation (and direction) of the target closest to the stroke samples.
QList<QPointF> alignOutline(const QList<QPointF> &target, const QList<QPointF> &stroke);

QPointF shapeCentroid(const RecognizedShape &shape);
RecognizedShape scaleShape(const RecognizedShape &shape, double factor);
// Turns and stretches the shape about its first point so its last point lands on the target.
RecognizedShape swingToEnd(const RecognizedShape &shape, QPointF target);
// An arc keeps its start and middle and ends at the target.
RecognizedShape moveArcEnd(const RecognizedShape &arc, QPointF target);
// Shift: a line to multiples of 15°, a box to a square or circle, a polygon to a regular one.
RecognizedShape snapShape(const RecognizedShape &shape);

// The held shape adjusted under the pen (the pure part of the hold gesture): a closed shape
// scales with the pointer's distance from its centroid (0.2 … 6 times, and only when the hold
// began more than 8 units away); an open line or arc takes endTarget as its end.
RecognizedShape adjustHeldShape(const RecognizedShape &held, QPointF pointer, QPointF endTarget,
    double holdStartDistance, bool snap);

// The points with the handle at position k of `handles` moved onto the target; the influence
// falls off smoothly to zero at the neighbouring handles (or the curve's ends).
QList<QPointF> deformPolyline(
    const QList<QPointF> &points, const QList<int> &handles, int k, QPointF target);

} // namespace tav::brainstorm
