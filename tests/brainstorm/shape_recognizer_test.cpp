#include "brainstorm/logic/pen/shape_recognizer.h"

#include "canvas_fixture.h"
#include "stroke_shapes.h"

#include <cmath>
#include <numbers>

namespace tav::brainstorm {
namespace {

using testing::ellipseStroke;
using testing::polygonStroke;

TEST(ShapeRecognizerTest, EveryKindWithItsThresholds)
{
    const QList<QPointF> square = polygonStroke({{0, 0}, {200, 0}, {200, 200}, {0, 200}}, 25);
    const QList<QPointF> diamond = polygonStroke({{100, 0}, {200, 100}, {100, 200}, {0, 100}}, 25);
    const QList<QPointF> triangle = polygonStroke({{0, 200}, {100, 0}, {200, 200}}, 30);
    const QList<QPointF> lShape
        = polygonStroke({{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}}, 20);
    // A square whose right side bulges out by a fifth of its length.
    QList<QPointF> bulging;
    for (int i = 0; i < 25; ++i)
        bulging.append(QPointF(i * 8, 0));
    for (int i = 0; i <= 24; ++i)
        bulging.append(QPointF(200 + 40 * std::sin(std::numbers::pi * i / 24), i * 200.0 / 24));
    for (int i = 1; i <= 25; ++i)
        bulging.append(QPointF(200 - i * 8, 200));
    for (int i = 1; i <= 25; ++i)
        bulging.append(QPointF(0, 200 - i * 8));
    QList<QPointF> wobblyLine;
    for (int i = 0; i <= 50; ++i)
        wobblyLine.append(QPointF(i * 4, (i % 2 ? 6 : -6)));
    QList<QPointF> sCurve;
    for (int i = 0; i <= 60; ++i)
        sCurve.append(QPointF(i * 5, 60 * std::sin(2 * std::numbers::pi * i / 60)));
    const QList<QPointF> folded = polygonStroke({{0, 0}, {200, 10}, {0, 0}}, 30, false);

    struct Case
    {
        const char *name;
        QList<QPointF> stroke;
        StiftForm kind;
        bool closed;
        qsizetype points;
    };
    const Case cases[] = {
        {"circle", ellipseStroke({0, 0}, 100, 100, 80), StiftForm::ellipse, true, 2},
        {"ellipse 100 x 70", ellipseStroke({0, 0}, 50, 35, 80), StiftForm::ellipse, true, 2},
        {"ellipse 100 x 60 misses the circle", ellipseStroke({0, 0}, 50, 30, 80), StiftForm::kurve,
            true, -1},
        {"one and a half turns", ellipseStroke({0, 0}, 100, 100, 120, 1.5), StiftForm::ellipse,
            true, 2},
        {"300 degree spiral", ellipseStroke({0, 0}, 100, 100, 80, 300.0 / 360), StiftForm::ellipse,
            true, 2},
        {"square", square, StiftForm::rechteck, true, 2},
        {"square on its corner", diamond, StiftForm::vieleck, true, 4},
        {"triangle", triangle, StiftForm::dreieck, true, 3},
        {"L shape", lShape, StiftForm::vieleck, true, 6},
        {"bulging side", bulging, StiftForm::kurve, true, -1},
        {"folded onto itself", folded, StiftForm::kurve, true, -1},
        {"wobbly line", wobblyLine, StiftForm::linie, false, 2},
        {"half circle", ellipseStroke({0, 0}, 100, 100, 60, 0.5), StiftForm::bogen, false, 3},
        {"S curve", sCurve, StiftForm::kurve, false, -1},
    };
    for (const Case &c : cases) {
        const RecognizedShape shape = recognizeShape(c.stroke, 8);
        EXPECT_EQ(shape.kind, c.kind) << c.name << ": " << shape.toString().toStdString();
        EXPECT_EQ(shape.closed, c.closed) << c.name;
        if (c.points >= 0) {
            EXPECT_EQ(shape.points.size(), c.points) << c.name;
        }
    }
}

TEST(ShapeRecognizerTest, ResultPointsOfEachKind)
{
    // A circle becomes the square around the smoothed stroke's box: side = mean of its sides.
    const RecognizedShape oval = recognizeShape(ellipseStroke({10, 20}, 50, 35, 80), 8);
    ASSERT_EQ(oval.kind, StiftForm::ellipse);
    const QPointF centre = (oval.points[0] + oval.points[1]) / 2;
    EXPECT_NEAR(centre.x(), 10, 1);
    EXPECT_NEAR(centre.y(), 20, 1);
    const double side = oval.points[1].x() - oval.points[0].x();
    EXPECT_NEAR(side, 85, 2);
    EXPECT_DOUBLE_EQ(side, oval.points[1].y() - oval.points[0].y());

    // A rectangle takes the box of the whole stroke, whatever its corners look like.
    QList<QPointF> rect = polygonStroke({{0, 0}, {300, 0}, {300, 150}, {0, 150}}, 30);
    rect.append(QPointF(-4, 2)); // overshoots a little past the start
    const RecognizedShape box = recognizeShape(rect, 8);
    ASSERT_EQ(box.kind, StiftForm::rechteck);
    EXPECT_EQ(box.points, (QList<QPointF> {{-4, 0}, {300, 150}}));

    // A triangle keeps its corners in drawing order.
    const RecognizedShape tri
        = recognizeShape(polygonStroke({{200, 200}, {100, 0}, {0, 200}}, 30), 8);
    ASSERT_EQ(tri.kind, StiftForm::dreieck);
    EXPECT_LT(tri.points[1].y(), 25); // the apex, rounded a little by the smoothing
    EXPECT_GT(tri.points[0].x(), tri.points[2].x() + 100); // right corner before left corner

    // A line runs from the very first to the very last drawn point.
    const RecognizedShape line
        = recognizeShape({{0, 0}, {50, 3}, {100, -2}, {150, 1}, {203, 4}}, 8);
    EXPECT_EQ(line.kind, StiftForm::linie);
    EXPECT_EQ(line.points, (QList<QPointF> {{0, 0}, {203, 4}}));
    EXPECT_EQ(line.toString(), "linie(2 Punkte)");
    EXPECT_EQ(box.toString(), "rechteck(2 Punkte, geschlossen)");

    // An arc: the first, the middle and the last point of the smoothed stroke.
    const QList<QPointF> half = ellipseStroke({0, 0}, 100, 100, 60, 0.5);
    const RecognizedShape arc = recognizeShape(half, 8);
    ASSERT_EQ(arc.kind, StiftForm::bogen);
    EXPECT_EQ(arc.points.first(), half.first());
    EXPECT_EQ(arc.points.last(), half.last());
    EXPECT_NEAR(arc.points[1].y(), 100, 1);
}

TEST(ShapeRecognizerTest, TooFewOrTooSmallStrokesStayFreeCurves)
{
    const QList<QPointF> three {{0, 0}, {500, 0}, {0, 500}};
    EXPECT_EQ(recognizeShape(three, 8), (RecognizedShape {StiftForm::kurve, three, false}));
    // Near duplicates are dropped before counting.
    EXPECT_EQ(recognizeShape({{0, 0}, {0.005, 0}, {10, 0}, {20, 0}}, 8).points.size(), 3);
    // A box diagonal of 7 screen pixels at any zoom.
    for (double zoom : {0.5, 1.0, 4.0}) {
        const double r = 7 / zoom / std::sqrt(8.0); // a box diagonal of 7 screen pixels
        const RecognizedShape shape = recognizeShape(ellipseStroke({0, 0}, r, r, 40), 8 / zoom);
        EXPECT_EQ(shape.kind, StiftForm::kurve) << zoom;
        EXPECT_FALSE(shape.closed) << zoom;
        EXPECT_EQ(recognizeShape(ellipseStroke({0, 0}, 2 * r, 2 * r, 40), 8 / zoom).kind,
            StiftForm::ellipse)
            << zoom;
    }
}

TEST(ShapeRecognizerTest, Steps)
{
    using namespace recognizer;
    EXPECT_EQ(dedupePoints({{0, 0}, {0.01, 0}, {0.02, 0}, {0.02, 0.02}}),
        (QList<QPointF> {{0, 0}, {0.02, 0}, {0.02, 0.02}}));
    EXPECT_DOUBLE_EQ(boxDiagonal({{0, 0}, {3, -4}}), 5);
    EXPECT_EQ(smoothPolyline({{0, 0}, {10, 10}, {0, 0}, {10, 10}}).size(), 4);
    const QList<QPointF> smoothed = smoothPolyline({{0, 0}, {3, 9}, {6, 0}, {9, 9}, {12, 0}});
    EXPECT_EQ(smoothed.first(), QPointF(0, 0));
    EXPECT_EQ(smoothed.last(), QPointF(12, 0));
    EXPECT_EQ(smoothed[2], QPointF(6, 6)); // window of one on each side
    EXPECT_EQ(simplifyPolyline({{0, 0}, {5, 1}, {10, 0}}, 2), (QList<QPointF> {{0, 0}, {10, 0}}));
    EXPECT_EQ(
        simplifyPolyline({{0, 0}, {5, 3}, {10, 0}}, 2), (QList<QPointF> {{0, 0}, {5, 3}, {10, 0}}));
    EXPECT_NEAR(totalTurning(ellipseStroke({0, 0}, 10, 10, 40)), 360 - 9, 1e-6);
    EXPECT_NEAR(totalTurning(polygonStroke({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1)), 270, 1e-9);
    EXPECT_TRUE(circularity(ellipseStroke({0, 0}, 10, 10, 60), 0.99));
    EXPECT_FALSE(circularity(polygonStroke({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 4), 0.79));
    EXPECT_FALSE(circularity({{0, 0}, {1, 1}}, 0.1));
    EXPECT_DOUBLE_EQ(lineDistance({5, 5}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(lineDistance({3, 4}, {0, 0}, {0, 0}), 5);
    EXPECT_EQ(overtraceCut(ellipseStroke({0, 0}, 10, 10, 6), 1), -1);
    // Two laps of 40 points each: cut near the start of the second lap.
    const int cut = overtraceCut(ellipseStroke({0, 0}, 100, 100, 80, 2), 30);
    EXPECT_GE(cut, 39);
    EXPECT_LE(cut, 42);
    // Exactly collinear first, middle and last points: no arc.
    EXPECT_FALSE(fitsArc({{0, 0}, {1, 0.1}, {2, 0}, {3, -0.1}, {4, 0}}, 1));
    EXPECT_TRUE(matchesBoxCorners({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 0}, {10, 10}));
    EXPECT_FALSE(matchesBoxCorners({{5, 0}, {10, 5}, {5, 10}, {0, 5}}, {0, 0}, {10, 10}));
}

} // namespace
} // namespace tav::brainstorm
