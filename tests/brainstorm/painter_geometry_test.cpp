#include "brainstorm/logic/geometry/painter_geometry.h"
#include "brainstorm/scene/mind_map_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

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

TEST(PainterGeometryTest, ThinCurvesAreCutIntoPiecesWithinTheTolerance)
{
    const auto at = [](const std::array<QPointF, 4> &q, double t) {
        const double u = 1 - t;
        return u * u * u * q[0] + 3 * u * u * t * q[1] + 3 * u * t * t * q[2] + t * t * t * q[3];
    };
    const double nan = std::nan("");
    const struct
    {
        const char *name;
        std::array<QPointF, 4> curve;
        int fewest, most;
    } cases[] = {
        // Control points on the chord (side to side in one row): one straight piece.
        {"in a row", {QPointF(0, 0), {4, 0}, {6, 0}, {10, 0}}, 1, 1},
        {"within the tolerance", {QPointF(0, 0), {4, 0.1}, {6, -0.1}, {10, 0}}, 1, 1},
        // In a row but reaching out past its ends (a backward connection): not straight.
        {"past its ends", {QPointF(0, 0), {30, 0}, {-20, 0}, {10, 0}}, 2, 64},
        {"an S far out", {QPointF(0, 0), {4, 0}, {2, 3}, {6, 3}}, 2, 64},
        {"an S at 0.45", {QPointF(0, 0), {60, 0}, {30, 140}, {90, 140}}, 8, 64},
        {"a broken node", {QPointF(0, 0), {nan, 0}, {2, 3}, {6, 3}}, 64, 64},
    };
    for (const auto &c : cases) {
        const auto [s, c1, c2, e] = c.curve;
        const int pieces = cubicPieces(s, c1, c2, e, 0.2);
        EXPECT_GE(pieces, c.fewest) << c.name;
        EXPECT_LE(pieces, c.most) << c.name;
        // Worked out once for a curve kept in canvas units: the count of the curve as scaled.
        const CubicReach reach = cubicReach(s, c1, c2, e);
        for (const double scale : {0.04, 0.3, 1.0, 2.5})
            EXPECT_EQ(cubicPieces(reach, scale, 0.2),
                cubicPieces(s * scale, c1 * scale, c2 * scale, e * scale, 0.2))
                << c.name << " scaled by " << scale;
        if (!std::isfinite(c1.x()))
            continue;
        QList<QPointF> points {QPointF(-1, -1)}; // appended to, not replaced
        appendCubicPoints(points, s, c1, c2, e, pieces);
        ASSERT_EQ(points.size(), pieces + 2) << c.name;
        EXPECT_EQ(points[1], s);
        EXPECT_EQ(points.back(), e);
        // Every point of the curve lies within the tolerance of the polyline.
        const QPolygonF line(points.mid(1));
        for (int i = 0; i <= 400; ++i) {
            const QPointF q = at(c.curve, i / 400.0);
            double nearest = 1e9;
            for (qsizetype j = 0; j + 1 < line.size(); ++j) {
                const QPointF ab = line[j + 1] - line[j];
                const double len2 = QPointF::dotProduct(ab, ab);
                const double t = len2 > 0
                    ? std::clamp(QPointF::dotProduct(q - line[j], ab) / len2, 0.0, 1.0)
                    : 0.0;
                const QPointF d = q - (line[j] + ab * t);
                nearest = std::min(nearest, std::hypot(d.x(), d.y()));
            }
            ASSERT_LE(nearest, 0.2 + 1e-9) << c.name << " at " << i;
        }
    }
}

// A small map of every kind of connection the canvas shows: side to side in a row, S-curves
// up and down, a backward one, one from a turned node, and custom colours.
QList<model::BrainstormNode> linkedNodes()
{
    QList<model::BrainstormNode> nodes;
    const QList<QPointF> places {{0, 0}, {220, 0}, {440, 160}, {660, -140}, {200, 300}, {-40, 420}};
    for (qsizetype i = 0; i < places.size(); ++i) {
        model::BrainstormNode n;
        n.id = QString(QChar(char16_t('a' + i)));
        n.x = places[i].x();
        n.y = places[i].y();
        n.width = 140;
        n.height = 60;
        nodes.append(n);
    }
    nodes[4].rotation = 0.5;
    nodes[0].connections = QStringList {"b:right:left", "e:bottom:top:3"};
    nodes[1].connections = QStringList {"c:right:left:4280320255", "d:top:left"};
    nodes[2].connections = QStringList {"a:left:right"}; // backward
    nodes[4].connections = QStringList {"f:left:top:5", "c:right:bottom"};
    return nodes;
}

TEST(PainterGeometryTest, KeptCurvesMoveWithTheViewAndAreMadeOncePerNodeList)
{
    QList<model::BrainstormNode> nodes = linkedNodes();
    const ConnectionIndex index = indexConnections(nodes);
    ASSERT_EQ(index.connections.size(), 7);
    KeptCurves kept;
    kept.take(nodes, index);
    for (const Viewport vp : {Viewport {{0, 0}, 1}, Viewport {{-33.5, 120.25}, 0.3},
             Viewport {{700, -20}, 0.04}, Viewport {{5, 5}, 2.5}}) {
        for (qsizetype ci = 0; ci < index.connections.size(); ++ci) {
            const ResolvedConnection &rc = index.connections[ci];
            const auto &shown = std::as_const(nodes); // (read without detaching the list)
            const ConnectionCurve want
                = connectionCurve(shown[rc.source], rc.fromSide, shown[rc.target], rc.toSide, vp);
            const ConnectionCurve &k = kept.curve(ci);
            const std::pair<QPointF, QPointF> pairs[]
                = {{vp.toScreen(k.start), want.start}, {vp.toScreen(k.c1), want.c1},
                    {vp.toScreen(k.c2), want.c2}, {vp.toScreen(k.end), want.end}};
            for (const auto &[got, expected] : pairs) {
                EXPECT_NEAR(got.x(), expected.x(), 1e-9) << ci << " at zoom " << vp.zoom;
                EXPECT_NEAR(got.y(), expected.y(), 1e-9) << ci << " at zoom " << vp.zoom;
            }
        }
    }
    // The same lists: kept. A moved node (a new list): made again, and the curve follows.
    kept.take(nodes, index);
    EXPECT_EQ(kept.builds(), 1);
    nodes[1].y += 50;
    const ConnectionIndex moved = indexConnections(nodes);
    kept.take(nodes, moved);
    EXPECT_EQ(kept.builds(), 2);
    const ResolvedConnection &first = moved.connections[0];
    EXPECT_EQ(kept.curve(0).end,
        sideAnchor(std::as_const(nodes)[first.target], first.toSide)); // b's side, moved down
}

// The connection layer drawn as the canvas draws it, with kept curves or each one by itself.
QImage linkLayer(
    const Viewport &vp, KeptCurves *kept, std::optional<ConnectionRef> selected = std::nullopt)
{
    MindMapPainter painter;
    painter.nodes = linkedNodes();
    painter.index = indexConnections(painter.nodes);
    painter.viewport = vp;
    painter.linkColor = QColor(0xFF9CA3AF);
    painter.selectionColor = QColor(0xFFFF0000);
    painter.selected = selected;
    painter.kept = kept;
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFF0A0A0A));
    QPainter p(&image);
    painter.paint(p, image.rect());
    return image;
}

TEST(PainterGeometryTest, FarOutKeptCurvesLookAsEachDrawnByItselfAndNearInTheSame)
{
    // From zoom 0.5 on the connections are drawn one by one whatever is kept: the same pixels.
    KeptCurves kept;
    for (const Viewport vp : {Viewport {{40, 100}, 0.5}, Viewport {{10, 60}, 0.8}})
        EXPECT_EQ(linkLayer(vp, &kept), linkLayer(vp, nullptr)) << vp.zoom;
    EXPECT_EQ(kept.builds(), 0);

    // Far out they are gathered by colour and cut into straight pieces: within a pixel's
    // shade of the curves drawn one by one (the pieces' joins and the order of colours where
    // lines cross differ), at every zoom down to where a connection is a few pixels long.
    for (const Viewport vp :
        {Viewport {{60, 120}, 0.45}, Viewport {{80, 120}, 0.3}, Viewport {{150, 140}, 0.05}}) {
        const QImage batched = linkLayer(vp, &kept);
        const QImage single = linkLayer(vp, nullptr);
        int drawn = 0, apart = 0;
        for (int y = 0; y < single.height(); ++y)
            for (int x = 0; x < single.width(); ++x) {
                const QRgb a = batched.pixel(x, y), b = single.pixel(x, y);
                if (b != 0xFF0A0A0A)
                    ++drawn;
                const int d = std::max({std::abs(qRed(a) - qRed(b)),
                    std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                if (d > 48)
                    ++apart;
            }
        EXPECT_GT(drawn, 20) << vp.zoom;
        EXPECT_LE(apart, drawn / 20) << vp.zoom << ": " << apart << " of " << drawn;
    }

    // A selected connection far out keeps its colour and halo, above the others.
    const ConnectionRef ab {"a", model::ConnectionSide::right, "b", model::ConnectionSide::left};
    const Viewport vp {{80, 120}, 0.3};
    const QImage selected = linkLayer(vp, &kept, ab);
    const QPointF middle = vp.toScreen(QPointF(180, 30));
    EXPECT_EQ(selected.pixelColor(middle.toPoint()), QColor(0xFFFF0000));
}

} // namespace
} // namespace tav::brainstorm
