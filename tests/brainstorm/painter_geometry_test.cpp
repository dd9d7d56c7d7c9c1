#include "brainstorm/logic/painter_geometry.h"
#include "brainstorm/scene/mind_map_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <QPolygonF>

#include <cmath>

namespace tav::brainstorm {
namespace {

TEST(PainterGeometryTest, WidthsFollowTheZoomWithinTheirFactor)
{
    const struct
    {
        double zoom;
        bool selected, hovered;
        ConnectionStroke expected;
    } cases[] = {
        {1, false, false, {2, 0.8, 0, 0}}, {0.25, false, false, {1, 0.8, 0, 0}},
        {0.25, true, false, {2, 1, 4, 0.3}}, {3, false, false, {3, 0.8, 0, 0}},
        {1, false, true, {3, 1, 6, 0.18}},
        {1, true, true, {4, 1, 8, 0.3}}, // selected wins over hovered
    };
    for (const auto &c : cases)
        EXPECT_EQ(connectionStroke(c.selected, c.hovered, c.zoom), c.expected) << c.zoom;
}

TEST(PainterGeometryTest, ControlPointsStayAtLeastSixtyPixelsOut)
{
    EXPECT_DOUBLE_EQ(controlDistance({0, 0}, {20, 0}, 1), 60);
    EXPECT_DOUBLE_EQ(controlDistance({0, 0}, {20, 0}, 0.5), 30);
    EXPECT_DOUBLE_EQ(controlDistance({0, 0}, {0, 500}, 1), 200);
}

TEST(PainterGeometryTest, ArrowHeadsPointAlongTheirLastLeg)
{
    const QPainterPath right = arrowHead({100, 0}, {0, 0}, 1);
    ASSERT_EQ(right.elementCount(), 4);
    const double c30 = std::cos(M_PI / 6) * 8, s30 = std::sin(M_PI / 6) * 8;
    EXPECT_NEAR(right.elementAt(1).x, 100 - c30, 1e-9);
    EXPECT_NEAR(right.elementAt(1).y, s30, 1e-9);
    EXPECT_NEAR(right.elementAt(3).x, 100 - c30, 1e-9);
    EXPECT_NEAR(right.elementAt(3).y, -s30, 1e-9);
    // A plain link between two centres of the same x: the arrow comes from the tip itself, so
    // atan2(0, 0) = 0 and the head points to the right.
    const QPointF s(50, 0), e(50, 100);
    EXPECT_EQ(plainLinkArrowFrom(s, e), e);
    const QPainterPath down = arrowHead(e, plainLinkArrowFrom(s, e), 1);
    EXPECT_LT(down.elementAt(1).x, e.x());
    // Its control points share the middle x.
    const QPainterPath link = plainLinkPath({0, 0}, {100, 40});
    EXPECT_EQ(QPointF(link.elementAt(1)), QPointF(50, 0));
    EXPECT_EQ(QPointF(link.elementAt(2)), QPointF(50, 40));
}

TEST(PainterGeometryTest, DashesAreCutAlongTheContour)
{
    QPainterPath line({0, 0});
    line.lineTo(25, 0);
    const auto dashes = dashedPath(line).toSubpathPolygons();
    // Pieces at 0–6, 10–16, 20–25 (shortened at the end).
    ASSERT_EQ(dashes.size(), 3);
    EXPECT_EQ(dashes[0].first(), QPointF(0, 0));
    EXPECT_EQ(dashes[0].last(), QPointF(6, 0));
    EXPECT_EQ(dashes[1].first(), QPointF(10, 0));
    EXPECT_EQ(dashes[2].last(), QPointF(25, 0));
    // Around a corner a dash follows the bend.
    QPainterPath bend({0, 0});
    bend.lineTo(4, 0);
    bend.lineTo(4, 4);
    const auto bent = dashedPath(bend).toSubpathPolygons();
    ASSERT_EQ(bent.size(), 1);
    EXPECT_EQ(bent[0], QPolygonF({{0, 0}, {4, 0}, {4, 2}}));

    // The rubber band: edges of their own, from either corner order, last dash cut.
    const QRectF r = marqueeRect({30, 20}, {0, 0});
    EXPECT_EQ(r, QRectF(0, 0, 30, 20));
    const auto edges = marqueeDashes(r);
    ASSERT_EQ(edges.size(), 3 + 2 + 3 + 2);
    EXPECT_EQ(edges[0], QLineF(0, 0, 5, 0));
    EXPECT_EQ(edges[2], QLineF(20, 0, 25, 0));
    EXPECT_TRUE(edgeDashes({3, 3}, {3, 3}).isEmpty());
    EXPECT_EQ(edgeDashes({0, 0}, {12, 0}).last(), QLineF(10, 0, 12, 0));
}

TEST(PainterGeometryTest, GridSpacingRadiusAndOrigin)
{
    EXPECT_FALSE(dotGrid({0, 0}, 0.39));
    ASSERT_TRUE(dotGrid({0, 0}, 0.4));
    EXPECT_DOUBLE_EQ(dotGrid({0, 0}, 0.4)->spacing, 8);
    EXPECT_DOUBLE_EQ(dotGrid({0, 0}, 0.5)->radius, 0.6);
    EXPECT_DOUBLE_EQ(dotGrid({0, 0}, 1)->radius, 0.9);
    EXPECT_DOUBLE_EQ(dotGrid({0, 0}, 2)->radius, 1.2);
    EXPECT_EQ(dotGrid({-5, 0}, 1)->origin, QPointF(15, 0));
    EXPECT_EQ(dotGrid({45, -45}, 1)->origin, QPointF(5, 15));
    EXPECT_EQ(dotGrid({-40, 0}, 1)->origin, QPointF(0, 0));
}

TEST(PainterGeometryTest, PresenceFramesAndPenCursor)
{
    EXPECT_DOUBLE_EQ(presenceMargin(1), 4);
    EXPECT_DOUBLE_EQ(presenceRadius(1), 5);
    EXPECT_DOUBLE_EQ(presenceMargin(3), 8);
    EXPECT_DOUBLE_EQ(presenceRadius(3), 9);
    EXPECT_DOUBLE_EQ(presenceMargin(0.25), 2);
    EXPECT_DOUBLE_EQ(presenceRadius(0.25), 2);
    EXPECT_DOUBLE_EQ(penCursorRadius(true, 2, 1), 6);
    EXPECT_DOUBLE_EQ(penCursorRadius(true, 5, 1), 10);
    EXPECT_DOUBLE_EQ(penCursorRadius(false, 2, 1), 1);
}

TEST(PainterGeometryTest, FarOutFillsSnapToPixelsAndWeakenWhatIsThinnerThanOne)
{
    const struct
    {
        const char *name;
        QRectF device;
        PixelFill fill;
    } cases[] = {
        {"edges round to the nearest pixel", {10.4, 20.6, 13.3, 5.8}, {{10, 21, 14, 5}, 1}},
        {"a side under a pixel weakens", {10.2, 5, 0.4, 3}, {{10, 5, 1, 3}, 0.4}},
        {"both sides under a pixel", {3.1, 7.2, 0.5, 0.5}, {{3, 7, 1, 1}, 0.25}},
        {"across a pixel edge: the pixel under its middle", {4.8, 0, 0.3, 2}, {{4, 0, 1, 2}, 0.3}},
        {"across a rounding edge: as weak", {10.3, 0, 0.4, 2}, {{10, 0, 1, 2}, 0.4}},
        {"an empty rectangle covers nothing", {2, 2, 0, 4}, {{2, 2, 1, 4}, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PixelFill f = pixelFill(c.device);
        EXPECT_EQ(f.rect, c.fill.rect);
        EXPECT_NEAR(f.coverage, c.fill.coverage, 1e-9);
    }
}

TEST(PainterGeometryTest, FarOutRingsAreFourBarsThatDoNotOverlap)
{
    // Bars of whole pixels.
    auto ring = pixelRing({10, 10, 20, 12}, 2);
    ASSERT_EQ(ring.count, 4);
    EXPECT_EQ(ring.bars[0], QRect(10, 10, 20, 2));
    EXPECT_EQ(ring.bars[1], QRect(10, 20, 20, 2));
    EXPECT_EQ(ring.bars[2], QRect(10, 12, 2, 8));
    EXPECT_EQ(ring.bars[3], QRect(28, 12, 2, 8));
    EXPECT_EQ(ring.coverage, 1);
    // Thin bars: one pixel each, weakened by their thickness.
    ring = pixelRing({10.2, 10.2, 12, 6}, 0.3);
    ASSERT_EQ(ring.count, 4);
    EXPECT_EQ(ring.bars[0], QRect(10, 10, 12, 1));
    EXPECT_EQ(ring.bars[3], QRect(21, 11, 1, 4));
    EXPECT_NEAR(ring.coverage, 0.3, 1e-9);
    // Too small for its bars: one filled rectangle.
    ring = pixelRing({0, 0, 2, 6}, 1);
    ASSERT_EQ(ring.count, 1);
    EXPECT_EQ(ring.bars[0], QRect(0, 0, 2, 6));
    EXPECT_EQ(ring.coverage, 1);
}

TEST(PainterGeometryTest, ConnectionAndPreviewCurves)
{
    using model::ConnectionSide;
    model::BrainstormNode a, b;
    a.id = "a";
    b.id = "b";
    a.width = b.width = 140;
    a.height = b.height = 60;
    b.x = 160; // 20 units right of a
    // Right side of a to left side of b at zoom 1: anchors 10 out, control points 60 px out.
    const ConnectionCurve c
        = connectionCurve(a, ConnectionSide::right, b, ConnectionSide::left, Viewport {{5, 5}, 1});
    EXPECT_EQ(c.start, QPointF(155, 35));
    EXPECT_EQ(c.end, QPointF(155, 35));
    EXPECT_EQ(c.c1, QPointF(215, 35));
    EXPECT_EQ(c.c2, QPointF(95, 35));

    // A preview without a target comes straight in; at full snap it ends on the target anchor
    // with the finished connection's control points.
    const QPointF start(100, 100), point(300, 200), target(320, 220);
    const ConnectionCurve loose
        = previewCurve(start, ConnectionSide::right, point, target, ConnectionSide::left, 0, 1);
    EXPECT_EQ(loose.c1, QPointF(200, 100));
    EXPECT_EQ(loose.c2, QPointF(200, 200));
    EXPECT_EQ(loose.end, point);
    const ConnectionCurve vertical
        = previewCurve(start, ConnectionSide::bottom, point, std::nullopt, std::nullopt, 1, 1);
    EXPECT_EQ(vertical.c1, QPointF(100, 150)); // no target: the snap counts as 0
    EXPECT_EQ(vertical.end, point);
    const ConnectionCurve snapped
        = previewCurve(start, ConnectionSide::right, point, target, ConnectionSide::left, 1, 1);
    const double d = controlDistance(start, target, 1);
    EXPECT_EQ(snapped.end, target);
    EXPECT_EQ(snapped.c1, QPointF(100 + d, 100));
    EXPECT_EQ(snapped.c2, QPointF(320 - d, 220));
    const ConnectionCurve half
        = previewCurve(start, ConnectionSide::right, point, target, ConnectionSide::left, 0.5, 1);
    EXPECT_EQ(half.end, QPointF(310, 210));
}

TEST(PainterGeometryTest, SelectedConnectionIsDrawnInTheSelectionColour)
{
    using model::ConnectionSide;
    model::BrainstormNode a, b;
    a.id = "a";
    b.id = "b";
    a.width = b.width = 40;
    a.height = b.height = 40;
    a.y = b.y = 80;
    b.x = 300;
    a.connections = QStringList {"b:right:left:2"};
    MindMapPainter painter;
    painter.nodes = {a, b};
    painter.index = indexConnections(painter.nodes);
    painter.selectionColor = QColor(0xFFFF0000);
    painter.linkColor = QColor(0xFF00FF00);
    QImage image(400, 200, QImage::Format_ARGB32);
    auto middle = [&] {
        image.fill(Qt::black);
        QPainter p(&image);
        painter.paint(p, image.rect());
        p.end();
        return image.pixelColor(170, 100);
    };
    // A straight connection in its own colour (green at 0.8 over black), then selected.
    const QColor own = middle();
    EXPECT_GT(own.green(), 120);
    EXPECT_LT(own.red(), 40);
    painter.selected = ConnectionRef {"a", ConnectionSide::right, "b", ConnectionSide::left};
    EXPECT_EQ(middle(), QColor(0xFFFF0000));
}

TEST(PainterGeometryTest, KeptConnectionReachFollowsMovedAndDraggedNodes)
{
    // a is connected to b and b to c; the canvas keeps their reach per node list and works it
    // out again for the moved nodes alone.
    QList<model::BrainstormNode> nodes(3);
    for (int i = 0; i < 3; ++i) {
        nodes[i].id = QString(QChar('a' + i));
        nodes[i].x = 300.0 * i;
        nodes[i].width = 40;
        nodes[i].height = 40;
    }
    nodes[0].connections = QStringList {"b:right:left"};
    nodes[1].connections = QStringList {"c:right:left"};
    const ConnectionIndex index = indexConnections(nodes);
    ASSERT_EQ(index.connections.size(), 2);
    QList<QRectF> reach = connectionReach(nodes, index);
    nodes[2].x = 5000;
    nodes[2].y = 4000;
    updateConnectionReach(reach, nodes, index, {false, false, true});
    EXPECT_EQ(reach, connectionReach(nodes, index));

    // Both ends of b's connection far right of the view: it is not drawn. Its source dragged into
    // the view (a live rectangle, the stored place and the kept reach unchanged), it is.
    nodes[0].connections.clear();
    nodes[1].x = 3000;
    nodes[2].x = 3300;
    nodes[2].y = 0;
    MindMapPainter painter;
    painter.nodes = nodes;
    painter.index = indexConnections(nodes);
    reach = connectionReach(nodes, painter.index);
    painter.reach = &reach;
    painter.linkColor = QColor(0xFF00FF00);
    QImage image(1000, 200, QImage::Format_ARGB32);
    auto greenAt = [&](QPoint at) {
        image.fill(Qt::black);
        QPainter p(&image);
        painter.paint(p, image.rect());
        p.end();
        return image.pixelColor(at).green();
    };
    const QPoint onTheWayToC(900, 20);
    EXPECT_LT(greenAt(onTheWayToC), 40);
    painter.liveRects.insert("b", QRectF(700, 0, 40, 40));
    EXPECT_GT(greenAt(onTheWayToC), 120);
}

} // namespace
} // namespace tav::brainstorm
