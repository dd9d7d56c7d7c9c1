#include "brainstorm/logic/pen/pen_smoother.h"
#include "brainstorm/logic/pen/shape_morph.h"

#include "canvas_fixture.h"
#include "stroke_shapes.h"

#include <cmath>
#include <numbers>

namespace tav::brainstorm {
namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

TEST(ShapeMorphTest, SampleCountsFollowTheStroke)
{
    const RecognizedShape line {StiftForm::linie, {{0, 0}, {100, 0}}, false};
    struct Case
    {
        int strokePoints;
        qsizetype samples;
    };
    for (const Case &c : {Case {30, 48}, Case {300, 300}, Case {2000, 600}}) {
        QList<QPointF> stroke;
        for (int i = 0; i < c.strokePoints; ++i)
            stroke.append(QPointF(i, std::sin(i / 10.0)));
        const ShapeMorph morph = ShapeMorph::make(line, stroke);
        EXPECT_EQ(morph.strokeSamples.size(), c.samples) << c.strokePoints;
        EXPECT_EQ(morph.targetSamples.size(), c.samples) << c.strokePoints;
        EXPECT_EQ(morph.progress, 0);
    }
    const ShapeMorph shown = ShapeMorph::shown(line);
    EXPECT_EQ(shown.progress, 1);
    EXPECT_TRUE(shown.blend().isEmpty());
}

TEST(ShapeMorphTest, ResamplingWalksEvenSteps)
{
    EXPECT_EQ(
        resamplePolyline({{0, 0}, {10, 0}}, 3, false), (QList<QPointF> {{0, 0}, {5, 0}, {10, 0}}));
    // Closed: round the loop in n equal steps, not back to the start.
    EXPECT_EQ(resamplePolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 4, true),
        (QList<QPointF> {{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_EQ(resamplePolyline({{0, 0}, {10, 0}, {10, 10}}, 5, false).last(), QPointF(10, 10));
    EXPECT_EQ(resamplePolyline({{2, 3}}, 3, false), (QList<QPointF>(3, QPointF(2, 3))));
    EXPECT_EQ(resamplePolyline({}, 2, false), (QList<QPointF>(2, QPointF(0, 0))));
    EXPECT_EQ(resamplePolyline({{1, 1}, {1, 1}}, 2, true), (QList<QPointF>(2, QPointF(1, 1))));
    EXPECT_TRUE(resamplePolyline({{0, 0}, {1, 0}}, 0, false).isEmpty());
}

TEST(ShapeMorphTest, OutlinesOfEachKind)
{
    const QList<QPointF> ellipse = shapeOutline({StiftForm::ellipse, {{0, 0}, {100, 50}}, true}, 4);
    ASSERT_EQ(ellipse.size(), 4);
    expectNear(ellipse[0], {100, 25});
    expectNear(ellipse[1], {50, 50}); // towards larger y first
    EXPECT_EQ(shapeOutline({StiftForm::rechteck, {{100, 50}, {0, 0}}, true}, 9),
        (QList<QPointF> {{0, 0}, {100, 0}, {100, 50}, {0, 50}}));
    EXPECT_EQ(shapeOutline({StiftForm::bogen, {{1, 0}, {0, -1}, {-1, 0}}, false}, 7).size(), 7);
    EXPECT_EQ(shapeOutline({StiftForm::linie, {{0, 0}, {5, 5}, {9, 9}}, false}, 7),
        (QList<QPointF> {{0, 0}, {9, 9}}));
    const QList<QPointF> tri {{0, 0}, {5, 9}, {9, 0}};
    EXPECT_EQ(shapeOutline({StiftForm::dreieck, tri, true}, 7), tri);
}

TEST(ShapeMorphTest, ARectangleDrawnClockwiseFromBottomLeftMorphsWithoutATwist)
{
    // Drawn from the bottom-left corner, up first: the other way round from the outline's
    // top-left start and its clockwise order on screen.
    const QList<QPointF> stroke
        = testing::polygonStroke({{0, 100}, {0, 0}, {200, 0}, {200, 100}}, 40);
    const RecognizedShape rect {StiftForm::rechteck, {{0, 0}, {200, 100}}, true};
    const ShapeMorph morph = ShapeMorph::make(rect, stroke);
    const qsizetype n = morph.strokeSamples.size();
    double worst = 0;
    for (qsizetype i = 0; i < n; ++i)
        worst = std::max(worst, distance(morph.strokeSamples[i], morph.targetSamples[i]));
    EXPECT_LT(worst, 5.0);
    expectNear(morph.targetSamples.first(), {0, 100}, 5);

    ShapeMorph halfway = morph;
    halfway.progress = 0.5;
    const QList<QPointF> blend = halfway.blend();
    ASSERT_EQ(blend.size(), n);
    expectNear(blend[3], (morph.strokeSamples[3] + morph.targetSamples[3]) / 2);

    // Short targets and empty strokes pass through unchanged.
    const QList<QPointF> two {{0, 0}, {1, 1}};
    EXPECT_EQ(alignOutline(two, stroke), two);
    EXPECT_EQ(
        alignOutline({{0, 0}, {1, 1}, {2, 2}}, {}), (QList<QPointF> {{0, 0}, {1, 1}, {2, 2}}));
    // A reversed, rotated copy of the stroke is turned back onto it.
    const QList<QPointF> square {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(alignOutline({{10, 0}, {0, 0}, {0, 10}, {10, 10}}, square), square);
}

TEST(ShapeMorphTest, SnappingWithShift)
{
    const RecognizedShape line = snapShape({StiftForm::linie, {{0, 0}, {100, 10}}, false});
    EXPECT_EQ(line.points[0], QPointF(0, 0));
    EXPECT_NEAR(std::atan2(line.points[1].y(), line.points[1].x()), 0, 1e-12);
    EXPECT_NEAR(distance(line.points[1], {0, 0}), std::hypot(100, 10), 1e-9);
    const RecognizedShape steep = snapShape({StiftForm::linie, {{0, 0}, {50, 40}}, false});
    EXPECT_NEAR(std::atan2(steep.points[1].y(), steep.points[1].x()), std::numbers::pi / 4, 1e-12);

    const RecognizedShape square = snapShape({StiftForm::rechteck, {{100, 60}, {0, 0}}, true});
    EXPECT_EQ(square.points, (QList<QPointF> {{10, -10}, {90, 70}})); // side 80, same centre
    EXPECT_TRUE(square.closed);

    const RecognizedShape tri
        = snapShape({StiftForm::dreieck, {{0, 0}, {100, 10}, {30, 80}}, true});
    const double a = distance(tri.points[0], tri.points[1]);
    EXPECT_NEAR(distance(tri.points[1], tri.points[2]), a, 1e-9);
    EXPECT_NEAR(distance(tri.points[2], tri.points[0]), a, 1e-9);
    const QPointF c(130.0 / 3, 30);
    EXPECT_NEAR(std::atan2(tri.points[0].y() - c.y(), tri.points[0].x() - c.x()),
        std::atan2(-c.y(), -c.x()), 1e-12);

    const RecognizedShape arc {StiftForm::bogen, {{0, 0}, {5, 5}, {10, 0}}, false};
    EXPECT_EQ(snapShape(arc), arc);
}

TEST(ShapeMorphTest, HoldingScalesClosedShapesAndSwingsOpenOnes)
{
    const RecognizedShape box {StiftForm::rechteck, {{0, 0}, {100, 100}}, true}; // centroid 50, 50
    struct Case
    {
        QPointF pointer;
        double startDistance;
        double side;
    };
    const Case cases[] = {
        {{50, 150}, 50, 200}, // twice as far
        {{50, 51}, 50, 20}, // 0.02 clamped to 0.2
        {{50, 5050}, 50, 600}, // 100 clamped to 6
        {{50, 150}, 8, 100}, // the hold began too near the centroid: no scaling
    };
    for (const Case &c : cases) {
        const RecognizedShape held = adjustHeldShape(box, c.pointer, {}, c.startDistance, false);
        EXPECT_NEAR(held.points[1].x() - held.points[0].x(), c.side, 1e-9) << c.pointer.y();
        expectNear(shapeCentroid(held), {50, 50});
    }

    // A held line keeps its start and follows the pointer with its end.
    const RecognizedShape line {StiftForm::linie, {{0, 0}, {100, 0}}, false};
    const RecognizedShape swung = adjustHeldShape(line, {}, {0, 50}, 10, false);
    expectNear(swung.points[0], {0, 0});
    expectNear(swung.points[1], {0, 50});
    EXPECT_EQ(swingToEnd(line, {0.5, 0}), line); // a target within 1 of the start
    const RecognizedShape snapped = adjustHeldShape(line, {}, {100, 12}, 10, true);
    EXPECT_NEAR(snapped.points[1].y(), 0, 1e-9);

    // A held arc keeps its start and middle and takes the new end.
    const RecognizedShape arc {StiftForm::bogen, {{0, 0}, {50, -20}, {100, 0}}, false};
    EXPECT_EQ(adjustHeldShape(arc, {}, {120, 30}, 10, false).points,
        (QList<QPointF> {{0, 0}, {50, -20}, {120, 30}}));

    EXPECT_EQ(scaleShape(box, 0), box);
    EXPECT_EQ(scaleShape(box, NAN), box);
    EXPECT_EQ(shapeCentroid({}), QPointF(0, 0));
}

TEST(ShapeMorphTest, DeformationWeightsFallOffToTheNeighbouringHandles)
{
    QList<QPointF> points;
    for (int i = 0; i <= 10; ++i)
        points.append(QPointF(i * 10, 0));
    const QList<int> handles {0, 2, 5, 8, 10};
    const QList<QPointF> moved = deformPolyline(points, handles, 2, {50, 40});
    expectNear(moved[5], {50, 40}); // the grabbed point moves fully
    // Smootherstep weights: a third of the way to the neighbour keeps 0.79, two thirds 0.21.
    EXPECT_NEAR(moved[4].y(),
        40
            * (1
                - (6 * std::pow(1 / 3.0, 5) - 15 * std::pow(1 / 3.0, 4)
                    + 10 * std::pow(1 / 3.0, 3))),
        1e-9);
    EXPECT_NEAR(moved[4].y(), 31.6049, 1e-4);
    EXPECT_NEAR(moved[7].y(), 40 - 31.6049, 1e-4);
    EXPECT_EQ(moved[6].y(), moved[4].y());
    // At and beyond the neighbouring handles nothing moves.
    for (int i : {0, 1, 2, 8, 9, 10})
        EXPECT_EQ(moved[i], points[i]) << i;
    // The last handle's influence runs to the curve's end.
    const QList<QPointF> end = deformPolyline(points, handles, 4, {100, 10});
    EXPECT_EQ(end[10], QPointF(100, 10));
    EXPECT_GT(end[9].y(), 0);
    EXPECT_EQ(end[8], points[8]);
    // Invalid handle positions or indices, or no movement, change nothing.
    EXPECT_EQ(deformPolyline(points, handles, 5, {0, 9}), points);
    EXPECT_EQ(deformPolyline(points, {0, 99}, 1, {0, 9}), points);
    EXPECT_EQ(deformPolyline(points, handles, 2, points[5]), points);
}

TEST(PenSmootherTest, StartsAtThePressAndFollowsFastMovesMoreThanSlowOnes)
{
    PenSmoother smoother;
    EXPECT_EQ(smoother.smooth({10, 20}, 1'000'000), QPointF(10, 20));
    // A slow move is held back more than a fast one over the same time.
    PenSmoother slow;
    slow.smooth({0, 0}, 0);
    const double slowX = slow.smooth({1, 0}, 16'667).x();
    PenSmoother fast;
    fast.smooth({0, 0}, 0);
    const double fastX = fast.smooth({100, 0}, 16'667).x();
    EXPECT_GT(slowX, 0);
    EXPECT_LT(slowX, 1);
    EXPECT_GT(fastX / 100, slowX);

    // A repeated time stamp and a gap of more than 0.25 s both count as 1/60 s.
    PenSmoother repeated;
    repeated.smooth({0, 0}, 5);
    PenSmoother paused;
    paused.smooth({0, 0}, 5);
    PenSmoother regular;
    regular.smooth({0, 0}, 5);
    const QPointF a = repeated.smooth({30, 0}, 5);
    const QPointF b = paused.smooth({30, 0}, 5 + 2'000'000);
    const QPointF c = regular.smooth({30, 0}, 5 + 16'667);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(a.x(), c.x(), 1e-3);

    // After a reset the next point is taken as it is.
    smoother.reset();
    EXPECT_EQ(smoother.smooth({-4, 7}, 0), QPointF(-4, 7));
}

} // namespace
} // namespace tav::brainstorm
