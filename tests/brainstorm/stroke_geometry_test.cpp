#include "brainstorm/logic/pen/stroke_geometry.h"

#include "canvas_fixture.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace tav::brainstorm {
namespace {

BrainstormNode pen(const QString &id, double x, double y, double w, double h,
    std::optional<QString> points, const QString &kind = "kurve")
{
    BrainstormNode n = testing::box(id, x, y, w, h);
    n.shape = "pen";
    n.size = kind;
    n.penPoints = std::move(points);
    n.label.clear();
    return n;
}

void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

TEST(StrokeGeometryTest, PenPointsSkipJunkTokens)
{
    struct Case
    {
        std::optional<QString> text;
        QList<QPointF> points;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {"   \n ", {}},
        {"0,0 1,1", {{0, 0}, {1, 1}}},
        {"  0.5,0.25 \n\t 1,0  ", {{0.5, 0.25}, {1, 0}}},
        {"0.5 1,2,3 a,b 0,1", {{0, 1}}},
        {"1, 0,1 ,1 0.2,x", {{0, 1}}},
        {"nan,0 inf,1 0,-inf 0.1,0.2", {{0.1, 0.2}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsePenPoints(c.text), c.points) << c.text.value_or("(none)").toStdString();
}

TEST(StrokeGeometryTest, StrokePointsScaleIntoTheBox)
{
    EXPECT_EQ(strokePoints(pen("p", 10, 20, 100, 50, "0,0 1,1 0.5 1,2,3 a,b")),
        (QList<QPointF> {{10, 20}, {110, 70}}));
    // A side below one unit (or not a number) counts as one.
    EXPECT_EQ(
        strokePoints(pen("p", 10, 20, 0.3, std::nan(""), "1,1")), (QList<QPointF> {{11, 21}}));
    EXPECT_EQ(sizeOrOne(-0.5), 1.0);
    EXPECT_EQ(sizeOrOne(-2.0), -2.0);
    EXPECT_EQ(sizeOrOne(INFINITY), 1.0);
}

TEST(StrokeGeometryTest, EncodingWritesFiveDecimalsWithoutTrailingZeros)
{
    struct Case
    {
        double value;
        const char *text;
    };
    const Case numbers[] = {{0, "0"}, {1, "1"}, {0.5, "0.5"}, {1.0 / 3, "0.33333"},
        {2.0 / 3, "0.66667"}, {0.1, "0.1"}, {-0.000001, "0"}};
    for (const Case &c : numbers)
        EXPECT_EQ(formatPenNumber(c.value), c.text) << c.value;

    const EncodedStroke triangle = encodeStrokePoints({{10, 20}, {30, 20}, {20, 35}});
    EXPECT_EQ(triangle.text, "0,0 1,0 0.5,1");
    EXPECT_EQ(triangle.box, (StrokeBox {10, 20, 30, 35}));
    EXPECT_EQ(triangle.box.width(), 20);
    EXPECT_EQ(triangle.box.height(), 15);

    const EncodedStroke vertical = encodeStrokePoints({{5, 5}, {5, 25}});
    EXPECT_EQ(vertical.text, "0,0 0,1");
    EXPECT_EQ(vertical.box.width(), 1);
    const EncodedStroke rising = encodeStrokePoints({{0, 50}, {50, 0}});
    EXPECT_EQ(rising.text, "0,1 1,0");
    const EncodedStroke tiny = encodeStrokePoints({{1, 1}, {1.5, 1.25}});
    EXPECT_EQ(tiny.text, "0,0 0.5,0.25");
    EXPECT_EQ(encodeStrokePoints({}).text, "");

    // Written and read back, the points come back (to five decimals of the box).
    const QList<QPointF> drawn {{3, 4}, {103, 54}, {40, 7}};
    const EncodedStroke encoded = encodeStrokePoints(drawn);
    BrainstormNode n = pen("p", encoded.box.minX, encoded.box.minY, encoded.box.width(),
        encoded.box.height(), encoded.text);
    const QList<QPointF> back = strokePoints(n);
    ASSERT_EQ(back.size(), 3);
    for (int i = 0; i < 3; ++i)
        expectNear(back[i], drawn[i], 1e-3);
}

TEST(StrokeGeometryTest, KindComesFromTheSizeText)
{
    EXPECT_EQ(strokeKind(pen("p", 0, 0, 1, 1, {}, "bogen")), StiftForm::bogen);
    EXPECT_EQ(strokeKind(pen("p", 0, 0, 1, 1, {}, "medium")), StiftForm::kurve);
    EXPECT_EQ(strokeKind(pen("p", 0, 0, 1, 1, {}, "Linie")), StiftForm::kurve);
}

TEST(StrokeGeometryTest, CircumcircleAndArcsThroughThreePoints)
{
    const std::optional<Circle> circle = circumcircle({1, 0}, {0, 1}, {-1, 0});
    ASSERT_TRUE(circle);
    expectNear(circle->centre, {0, 0});
    EXPECT_NEAR(circle->radius, 1, 1e-12);
    EXPECT_EQ(circumcircle({0, 0}, {1, 1}, {2, 2}), std::nullopt);

    // The upper half circle from (1, 0) through (0, -1) to (−1, 0).
    const QList<QPointF> upper = arcThroughPoints({1, 0}, {0, -1}, {-1, 0}, 5);
    ASSERT_EQ(upper.size(), 5);
    expectNear(upper[0], {1, 0});
    expectNear(upper[2], {0, -1});
    expectNear(upper[4], {-1, 0});
    const double s = std::sqrt(0.5);
    expectNear(upper[1], {s, -s});

    // Through a point on the far side the arc takes the long way: three quarters round.
    const QList<QPointF> longWay = arcThroughPoints({1, 0}, {-1, 0}, {0, 1}, 4);
    expectNear(longWay[1], {0, -1});
    expectNear(longWay[2], {-1, 0});
    expectNear(longWay[3], {0, 1});

    // Collinear points: evenly on the segment; fewer than two points asked: the ends.
    EXPECT_EQ(
        arcThroughPoints({0, 0}, {5, 0}, {10, 0}, 3), (QList<QPointF> {{0, 0}, {5, 0}, {10, 0}}));
    EXPECT_EQ(arcThroughPoints({0, 0}, {5, 3}, {10, 0}, 1), (QList<QPointF> {{0, 0}, {10, 0}}));
}

// A straight curve of length 1000 in 101 points, 10 apart.
QList<QPointF> straightCurve()
{
    QList<QPointF> line;
    for (int i = 0; i <= 100; ++i)
        line.append(QPointF(i * 10, 0));
    return line;
}

TEST(StrokeGeometryTest, HandleIndicesByZoom)
{
    const QList<QPointF> line = straightCurve();
    struct Case
    {
        double zoom;
        QList<int> indices;
    };
    const Case cases[] = {
        {1.0, {0, 12, 25, 37, 50, 62, 75, 87, 100}}, // k = 8: nine handles, ties low
        {0.1, {0, 25, 50, 75, 100}}, // k clamped to 4
        {4.0, {0, 8, 17, 25, 33, 42, 50, 58, 67, 75, 83, 92, 100}}, // k clamped to 12
    };
    for (const Case &c : cases)
        EXPECT_EQ(handleIndices(line, 130 / c.zoom), c.indices) << c.zoom;

    // Few points give few handles, always both ends; ties take the lower index.
    EXPECT_EQ(handleIndices({{0, 0}, {500, 0}, {1000, 0}}, 130), (QList<int> {0, 1, 2}));
    EXPECT_EQ(handleIndices({}, 130), QList<int> {});
    EXPECT_EQ(handleIndices({{3, 3}}, 130), QList<int> {0});
    EXPECT_EQ(handleIndices({{3, 3}, {3, 3}, {3, 3}}, 130), QList<int> {0});
    // Repeated points (zero-length pieces) do not hide a nearer later point.
    EXPECT_EQ(
        handleIndices({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {20, 0}}, 1000), (QList<int> {0, 2, 4}));
}

TEST(StrokeGeometryTest, ReshapingHandlesTakeTwoToSixSteps)
{
    const QList<QPointF> line = straightCurve();
    struct Case
    {
        double zoom;
        QList<int> indices;
    };
    const Case cases[] = {
        {0.1, {0, 50, 100}}, // k = round(0.77) = 1, raised to 2
        {0.52, {0, 25, 50, 75, 100}}, // k = 4
        {1.0, {0, 17, 33, 50, 67, 83, 100}}, // k = round(7.7) = 8, capped at 6
    };
    for (const Case &c : cases)
        EXPECT_EQ(curveHandleIndices(line, 130 / c.zoom), c.indices) << c.zoom;
    EXPECT_EQ(curveHandleIndices({{0, 0}, {1, 0}}, 130), (QList<int> {0, 1}));
    EXPECT_EQ(curveHandleIndices({{2, 2}, {2, 2}, {2, 2}}, 130), QList<int> {0});
}

TEST(StrokeGeometryTest, PointsThatAreNotFiniteAreNeverWritten)
{
    const double inf = std::numeric_limits<double>::infinity();
    const EncodedStroke e = encodeStrokePoints({{10, 20}, {NAN, 5}, {inf, 0}, {30, 20}, {20, 35}});
    EXPECT_EQ(e.text, "0,0 1,0 0.5,1");
    EXPECT_EQ(e.box, (StrokeBox {10, 20, 30, 35}));
    EXPECT_EQ(encodeStrokePoints({{NAN, NAN}}).text, "");
    EXPECT_EQ(encodeStrokePoints({{NAN, NAN}}).box, StrokeBox {});
    // Finite extremes whose distance overflows still give finite text.
    const EncodedStroke huge = encodeStrokePoints({{-1e308, 0}, {1e308, 0}});
    EXPECT_FALSE(huge.text.contains("inf"));
    EXPECT_FALSE(huge.text.contains("nan"));
}

TEST(StrokeGeometryTest, CurveHandlesOnlyForOneSelectedFreeCurve)
{
    QString text;
    for (int i = 0; i <= 100; ++i)
        text += QStringLiteral("%1,0 ").arg(i / 100.0);
    const BrainstormNode curve = pen("c", 0, 0, 1000, 0, text);
    const std::optional<CurveHandles> handles = curveHandles({curve}, 1.0);
    ASSERT_TRUE(handles);
    EXPECT_EQ(handles->strokeId, "c");
    EXPECT_EQ(handles->indices.size(), 9);
    EXPECT_EQ(handles->points.first(), QPointF(0, 0));
    EXPECT_EQ(handles->points.last(), QPointF(1000, 0));

    // Kept indices are used while all are valid.
    EXPECT_EQ(
        curveHandles({curve}, 1.0, QList<int> {0, 40, 100})->indices, (QList<int> {0, 40, 100}));
    EXPECT_EQ(curveHandles({curve}, 1.0, QList<int> {0, 101})->indices.size(), 9);

    EXPECT_EQ(curveHandles({curve, curve}, 1.0), std::nullopt);
    EXPECT_EQ(curveHandles({pen("l", 0, 0, 10, 10, text, "linie")}, 1.0), std::nullopt);
    EXPECT_EQ(curveHandles({pen("s", 0, 0, 10, 10, "0,0 1,1")}, 1.0), std::nullopt);
    EXPECT_EQ(curveHandles({testing::box("n", 0, 0)}, 1.0), std::nullopt);
}

TEST(StrokeGeometryTest, HitTestFollowsTheDrawnFigure)
{
    struct Case
    {
        const char *kind;
        const char *points;
        QPointF at;
        bool hit;
    };
    // Box (0, 0) 100 × 100; reach 5.
    const Case cases[] = {
        {"linie", "0,0 1,1", {50, 50}, true}, {"linie", "0,0 1,1", {0, 100}, false},
        {"ellipse", "0,0 1,1", {2, 2}, true}, // near the box corner, outside the oval
        {"rechteck", "1,1 0,0", {50, 103}, true}, // swapped corners: the same box
        {"rechteck", "0,0 1,1", {50, 50}, false}, // inside, far from the outline
        {"bogen", "0,1 0.5,0 1,1", {50, 98}, true}, // along the chord back to the start
        {"kurve", "0,1 0.5,0 1,1", {50, 98}, false}, // an open curve has no chord
        {"dreieck", "0,1 0.5,0 1,1", {50, 101}, true},
        {"kurve", "0.5,0.5", {50, 50}, false}, // a single point draws nothing
    };
    for (const Case &c : cases)
        EXPECT_EQ(strokeHitTest(pen("p", 0, 0, 100, 100, c.points, c.kind), c.at, 5), c.hit)
            << c.kind << " " << c.points;
    EXPECT_DOUBLE_EQ(distanceToSegment({5, 5}, {0, 0}, {0, 0}), std::hypot(5, 5));
    EXPECT_DOUBLE_EQ(distanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5);
}

TEST(StrokeGeometryTest, ShapePathsOfEachKind)
{
    const QList<QPointF> corners {{100, 60}, {0, 0}};
    EXPECT_EQ(strokeShapePath(StiftForm::rechteck, corners).boundingRect(), QRectF(0, 0, 100, 60));
    EXPECT_EQ(strokeShapePath(StiftForm::ellipse, corners).boundingRect(), QRectF(0, 0, 100, 60));
    // A line draws only from its first to its last point.
    const QPainterPath line = strokeShapePath(StiftForm::linie, {{0, 0}, {50, 90}, {10, 0}});
    EXPECT_EQ(line.elementCount(), 2);
    EXPECT_EQ(line.boundingRect(), QRectF(0, 0, 10, 0));
    // An arc of two points is a straight line; of three collinear points the straight samples.
    EXPECT_EQ(strokeShapePath(StiftForm::bogen, {{0, 0}, {10, 0}}).elementCount(), 2);
    const QPainterPath flat = strokeShapePath(StiftForm::bogen, {{0, 0}, {5, 0}, {10, 0}});
    EXPECT_EQ(flat.boundingRect(), QRectF(0, 0, 10, 0));
    EXPECT_TRUE(strokeShapePath(StiftForm::kurve, {{1, 1}}).isEmpty());
    // The smooth curve: quadratic pieces to the midpoints, a straight last piece.
    const QPainterPath smooth = smoothCurvePath({{0, 0}, {10, 10}, {20, 0}, {30, 10}});
    EXPECT_EQ(smooth.currentPosition(), QPointF(30, 10));
    EXPECT_EQ(smooth.elementCount(), 1 + 2 * 3 + 1); // quadratic pieces are kept as cubic
}

} // namespace
} // namespace tav::brainstorm
