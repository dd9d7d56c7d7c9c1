#pragma once

// Decides what a freehand pen stroke was meant to be: a line, a circle, a rectangle, a triangle,
// another polygon, an arc or a free curve. Pure: a function of the points and a minimum size.
// Every tolerance but the minimum size is relative to D, the diagonal of the stroke's box.

#include "model/records/enums.h"

#include <QList>
#include <QPointF>
#include <QString>

namespace tav::brainstorm {

using model::StiftForm;

struct RecognizedShape
{
    StiftForm kind = StiftForm::kurve;
    // linie: first and last point; ellipse, rechteck: top-left and bottom-right corner; dreieck,
    // vieleck: the corners in stroke order; bogen: start, middle, end; kurve: the stroke.
    QList<QPointF> points {};
    bool closed = false;

    // For logs: "rechteck(2 Punkte, geschlossen)".
    QString toString() const;
    friend bool operator==(const RecognizedShape &, const RecognizedShape &) = default;
};

// minSize: the smallest D recognised at all (8 screen pixels, in canvas units).
RecognizedShape recognizeShape(const QList<QPointF> &points, double minSize);

// The steps, each by itself.
namespace recognizer {

QList<QPointF> dedupePoints(const QList<QPointF> &points);
// The smallest and the largest x and y, as two points.
std::pair<QPointF, QPointF> pointBounds(const QList<QPointF> &points);
double boxDiagonal(const QList<QPointF> &points);
QList<QPointF> smoothPolyline(const QList<QPointF> &points);
// The index at which a loop drawn more than once round is cut, or -1.
int overtraceCut(const QList<QPointF> &points, double reach);
QList<QPointF> simplifyPolyline(const QList<QPointF> &points, double tolerance);
// Sum of the signed turning angles, degrees.
double totalTurning(const QList<QPointF> &points);
bool circularity(const QList<QPointF> &points, double threshold);
bool isStraight(const QList<QPointF> &points);
bool fitsArc(const QList<QPointF> &points, double tolerance);
QList<QPointF> findCorners(const QList<QPointF> &simplified, double diagonal);
bool edgesStraight(const QList<QPointF> &simplified, const QList<QPointF> &corners);
bool matchesBoxCorners(const QList<QPointF> &corners, QPointF minimum, QPointF maximum);
double lineDistance(QPointF point, QPointF start, QPointF end);

} // namespace recognizer

} // namespace tav::brainstorm
