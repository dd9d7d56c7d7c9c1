/*
 * Checks the canvas's geometry and label rules as plain functions, mostly through tables of input
 * and expected result. Node geometry is given in the node's own view coordinates, where a margin
 * of 36 units surrounds the body, so the body's top left corner is at (36, 36); pointer tests add
 * zoom and rotation on top. The label tests cover when typed text is committed and when a node's
 * height has to follow it. An empty optional stands for "nothing to change" or "not there".
 */
#include "brainstorm/logic/editing/label_rules.h"
#include "brainstorm/logic/geometry/node_geometry.h"
#include "brainstorm/logic/view/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tav::brainstorm {
namespace {

using std::numbers::pi;

// The common starting node. Fields not set here keep the model's defaults, so a test that depends
// on colours or position sets them itself.
model::BrainstormNode node(double w = 140, double h = 60)
{
    model::BrainstormNode n;
    n.id = "n";
    n.width = w;
    n.height = h;
    n.shape = "rounded";
    n.strokeWidth = 2;
    return n;
}

// The range is above −π up to and including π, so −π itself becomes π, and 195 degrees becomes
// −165.
TEST(NodeGeometryTest, NormalizeRotationTakesAnglesIntoTheHalfOpenCircle)
{
    const struct
    {
        double in, out;
    } cases[] = {
        {0, 0},
        {pi, pi},
        {-pi, pi},
        {3 * pi, pi},
        {7, 7 - 2 * pi},
        {-7, -7 + 2 * pi},
        {pi / 2, pi / 2},
        {-pi / 2, -pi / 2},
        {2 * pi, 0},
        {195 * pi / 180, -165 * pi / 180},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(normalizeRotation(c.in), c.out, 1e-12) << c.in;
    // A value that is not a number becomes 0 instead of spreading into later geometry.
    EXPECT_EQ(normalizeRotation(std::nan("")), 0.0);
}

TEST(NodeGeometryTest, RotatedViewBoxStaysCentredOnTheNode)
{
    // A quarter turn on 100 × 50: W 172, H 122, mx −25 → 0, my 25.
    const auto m = rotationMargins(100, 50, pi / 2);
    // Turned a quarter, the node covers 50 × 100. Across, (50 − 100) / 2 = −25 is raised to 0;
    // down, (100 − 50) / 2 = 25 is added on both sides.
    EXPECT_NEAR(m.mx, 0, 1e-9);
    EXPECT_NEAR(m.my, 25, 1e-9);
    for (double zoom : {0.5, 1.0, 2.0}) {
        const Viewport v {{30, -10}, zoom};
        const QRectF r = nodeViewScreenRect(200, 100, 100, 50, pi / 2, v);
        EXPECT_NEAR(r.width(), 172 * zoom, 1e-9);
        // 50 high plus twice the margin of 36 plus twice the extra 25 gives 172.
        EXPECT_NEAR(r.height(), 172 * zoom, 1e-9);
        // The node's middle, (200 + 50, 100 + 25). Extra margin goes equally on both sides, so the
        // view can turn about this point without shifting the node.
        const QPointF centre = v.toScreen(QPointF(250, 125));
        EXPECT_NEAR(r.center().x(), centre.x(), 1e-9);
        EXPECT_NEAR(r.center().y(), centre.y(), 1e-9);
    }
    // Unrotated: the view box is the node with its 36-unit margin.
    EXPECT_EQ(nodeViewScreenRect(0, 0, 140, 60, 0, Viewport {}), QRectF(-36, -36, 212, 132));
}

TEST(NodeGeometryTest, CornerRadiusFillAndBorderFollowTheShapeAndColours)
{
    // A rectangle keeps its stored radius within 0 to 8. A circle and a pill ignore it and take
    // half of the height of 60; the other shapes use it as stored.
    const struct
    {
        const char *shape;
        double stored;
        double expected;
    } radii[] = {
        {"rectangle", 12, 8},
        {"rectangle", -3, 0},
        {"circle", 12, 30},
        {"pill", 12, 30},
        {"rounded", 12, 12},
        {"hexagon", 5, 5},
        {"diamond", 14, 14},
        {"other", 3, 3},
    };
    for (const auto &c : radii) {
        auto n = node();
        n.shape = c.shape;
        n.cornerRadius = c.stored;
        EXPECT_DOUBLE_EQ(nodeCornerRadius(n), c.expected) << c.shape;
    }

    auto n = node();
    EXPECT_EQ(nodeFill(n), (NodeFill {NodeFill::Kind::card, -1}));
    n.fillColorIndex = 3;
    EXPECT_EQ(nodeFill(n), (NodeFill {NodeFill::Kind::palette, 3}));
    EXPECT_EQ(nodeFill(n, -1), (NodeFill {NodeFill::Kind::card, -1})); // a preview wins
    n.imagePath = "img.png";
    // A picture wins over both the stored fill and a preview.
    EXPECT_EQ(nodeFill(n, 2).kind, NodeFill::Kind::transparent);

    auto b = node();
    b.colorIndex = 4;
    EXPECT_EQ(nodeBorderIndex(b), 4);
    EXPECT_EQ(nodeBorderIndex(b, 7), 7);
    // A preview of −1 means "no outline" and hides the stored colour 4; leaving the preview out
    // falls back to the stored one.
    EXPECT_EQ(nodeBorderIndex(b, -1), std::nullopt);
    EXPECT_DOUBLE_EQ(labelLayoutBorder(b), 2);
    b.colorIndex = -1; // stroke width 2 but no outline: no border, laid out as border 0
    EXPECT_EQ(nodeBorderIndex(b), std::nullopt);
    EXPECT_DOUBLE_EQ(labelLayoutBorder(b), 0);
    b.colorIndex = 4;
    // An outline needs both a colour and a width, so a colour alone gives no border.
    b.strokeWidth = 0;
    EXPECT_EQ(nodeBorderIndex(b), std::nullopt);

    // Each of the four flags is enough by itself to take the shadow away.
    EXPECT_TRUE(nodeCastsShadow(false, false, false, false));
    EXPECT_FALSE(nodeCastsShadow(true, false, false, false));
    EXPECT_FALSE(nodeCastsShadow(false, true, false, false));
    EXPECT_FALSE(nodeCastsShadow(false, false, true, false));
    EXPECT_FALSE(nodeCastsShadow(false, false, false, true));
}

TEST(NodeGeometryTest, AnchorsShowByHoverSelectionAndDrag)
{
    // The order is top, right, bottom, left, and anchorHit below takes its side by the same index.
    // The top one is at 36 + 140 / 2 = 106 across.
    const auto pts = anchorPoints(140, 60);
    EXPECT_EQ(pts[0], QPointF(106, 36));
    EXPECT_EQ(pts[1], QPointF(176, 66));
    EXPECT_EQ(pts[2], QPointF(106, 96));
    EXPECT_EQ(pts[3], QPointF(36, 66));

    // Built: during any connection drag, on hover when not selected, on the sole selection.
    EXPECT_TRUE(anchorsBuilt(true, false, true, false));
    EXPECT_TRUE(anchorsBuilt(false, true, false, false));
    EXPECT_FALSE(anchorsBuilt(false, true, true, false)); // part of a larger selection
    EXPECT_TRUE(anchorsBuilt(false, false, true, true));
    EXPECT_FALSE(anchorsBuilt(false, false, false, false));

    // For a drop target only nearness counts, even with the pointer right on the anchor. Otherwise
    // hovering the anchor shows it, or a distance of at most 36; nearness then has no effect.
    const struct
    {
        bool target, hoveredHere, near;
        std::optional<double> distance;
        bool visible;
    } cases[] = {
        {true, false, true, std::nullopt, true},
        {true, true, false, 0.0, false}, // a drop target shows only near the drag point
        {false, true, false, std::nullopt, true},
        {false, false, false, 36.0, true},
        {false, false, false, 36.5, false},
        {false, false, true, std::nullopt, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(anchorVisible(c.target, c.hoveredHere, c.near, c.distance), c.visible);

    auto n = node(100, 50);
    n.x = 10;
    n.y = 10;
    const Viewport v {{0, 0}, 2};
    // At zoom 2 the node covers (20, 20) to (220, 120) on screen. The reach is 60 screen pixels on
    // each axis, edge included, so the corner point 60 off both ways still counts.
    EXPECT_TRUE(dragPointNearNode({20 - 60, 20}, n, v));
    EXPECT_FALSE(dragPointNearNode({20 - 61, 20}, n, v));
    EXPECT_TRUE(dragPointNearNode({220 + 60, 120 + 60}, n, v));
}

// Two areas add up to a hit. Inside the body only the dot counts, up to 10 from its centre: (106,
// 46) hits, while (116, 40) is about 10.8 away and leaves the click to the body. In the margin a
// larger box around the anchor counts, so (87, 17) hits at 19 off both ways.
TEST(NodeGeometryTest, AnAnchorTakesTheBodyOnlyUnderItsDot)
{
    // A 140 × 52 node: the body runs from (36, 36) to (176, 88); the top anchor sits at (106, 36).
    const struct
    {
        const char *name;
        int side;
        QPointF at;
        bool hit;
    } cases[] = {
        {"on the dot", 0, {106, 37}, true},
        {"dot's edge inside the body", 0, {106, 46}, true},
        {"body just below the dot", 0, {106, 47}, false},
        {"body beside the dot", 0, {116, 40}, false},
        {"body deep under the old box", 0, {106, 55}, false},
        {"margin above the side", 0, {106, 17}, true},
        {"margin corner of the box", 0, {87, 17}, true},
        {"beyond the box", 0, {106, 15}, false},
        {"bottom dot", 2, {106, 80}, true},
        {"body above the bottom dot", 2, {106, 76}, false},
        {"margin below the bottom", 2, {120, 105}, true},
        {"right side margin", 1, {190, 62}, true},
        {"right side body", 1, {160, 62}, false},
        {"left dot", 3, {43, 62}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(anchorHit(c.side, c.at, 140, 52), c.hit) << c.name;
}

TEST(NodeGeometryTest, HandlesSitOnTheOutlineCornersAndSideMiddles)
{
    // Corner handles are centred 12 units outside the corner: (36 − 12, 36 − 12) = (24, 24), less
    // half of the size 10, gives 19. Side handles sit on the outline itself, at the same points as
    // the anchors.
    EXPECT_EQ(resizeHandleRect(ResizeHandle::topLeft, 140, 60), QRectF(19, 19, 10, 10));
    EXPECT_EQ(resizeHandleRect(ResizeHandle::bottomRight, 140, 60), QRectF(183, 103, 10, 10));
    EXPECT_EQ(resizeHandleRect(ResizeHandle::top, 140, 60).center(), anchorPoints(140, 60)[0]);
    EXPECT_EQ(resizeHandleRect(ResizeHandle::left, 140, 60).center(), anchorPoints(140, 60)[3]);
    // Index 3 is the bottom right: its corner (176, 96) plus 21 each way, beyond the resize handle
    // there.
    EXPECT_EQ(rotateHandleCentres(140, 60)[3], QPointF(197, 117));
    EXPECT_NEAR(rotateIconTurn(0), -pi / 4, 1e-12);
    EXPECT_NEAR(rotateIconTurn(1), pi / 4, 1e-12);
    EXPECT_NEAR(rotateIconTurn(2), -3 * pi / 4, 1e-12);
    EXPECT_NEAR(rotateIconTurn(3), 3 * pi / 4, 1e-12);
}

TEST(NodeGeometryTest, ResizeStepsClampEachEdgeAndFollowTheZoom)
{
    const LiveBox start {0, 0, 100, 60};
    const struct
    {
        const char *what;
        LiveBox from;
        ResizeHandle handle;
        QPointF delta;
        double zoom;
        LiveBox expected;
    } cases[] = {
        {"right at zoom 2", start, ResizeHandle::right, {60, 0}, 2, {0, 0, 130, 60}},
        {"right at zoom 0.5", start, ResizeHandle::right, {60, 0}, 0.5, {0, 0, 220, 60}},
        {"left clamps at 40", {0, 0, 60, 60}, ResizeHandle::left, {30, 0}, 1, {20, 0, 40, 60}},
        {"left grows", start, ResizeHandle::left, {-20, 0}, 1, {-20, 0, 120, 60}},
        {"right clamps at 500", start, ResizeHandle::right, {900, 0}, 1, {0, 0, 500, 60}},
        {"bottom clamps at 400", start, ResizeHandle::bottom, {0, 900}, 1, {0, 0, 100, 400}},
        {"top clamps at 40", start, ResizeHandle::top, {0, 50}, 1, {0, 20, 100, 40}},
        {"corner moves two edges", start, ResizeHandle::topLeft, {-10, -5}, 1, {-10, -5, 110, 65}},
        {"side ignores the other axis", start, ResizeHandle::top, {40, 0}, 1, start},
        {"left at the limit stays", {0, 0, 40, 60}, ResizeHandle::left, {5, 0}, 1, {0, 0, 40, 60}},
    };
    // The pointer's move is in screen pixels and is divided by the zoom: 60 at zoom 2 widens by
    // 30. When the left or top edge hits a limit, the opposite edge must stay put: from 60 wide, a
    // move of 30 would leave 30, so the width stops at 40 and x moves by 20 only.
    for (const auto &c : cases) {
        const LiveBox got = resizeStep(c.from, c.handle, c.delta, c.zoom, 0);
        EXPECT_NEAR(got.x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(got.y, c.expected.y, 1e-9) << c.what;
        EXPECT_NEAR(got.width, c.expected.width, 1e-9) << c.what;
        EXPECT_NEAR(got.height, c.expected.height, 1e-9) << c.what;
    }
    // On a node turned a quarter, a pointer move down is a move along the node's width.
    const LiveBox turned = resizeStep(start, ResizeHandle::right, {0, 30}, 1, pi / 2);
    // Turned back by the node's quarter turn, the move (0, 30) becomes (30, 0), so the width grows
    // and the height stays.
    EXPECT_NEAR(turned.width, 130, 1e-9);
    EXPECT_NEAR(turned.height, 60, 1e-9);
}

TEST(NodeGeometryTest, RotationFollowsThePointerAndSnapsWithShift)
{
    const QPointF c(100, 100);
    const double start = pointerAngle({200, 100}, c); // 0
    // The step adds the change of pointer angle to the rotation at the start, so the node does not
    // jump to the pointer. With y pointing down, (100, 200) is a quarter turn on from (200, 100).
    EXPECT_NEAR(rotationStep(0.2, start, {100, 200}, c, false), 0.2 + pi / 2, 1e-12);
    // Ends at 195 degrees with Shift: a multiple of 15, normalised on commit to −165.
    const double a = 196 * pi / 180;
    // The distance from the centre, 50 here against 100 at the start, has no influence; only the
    // angle counts.
    const QPointF p = c + QPointF(std::cos(a), std::sin(a)) * 50;
    const double r = rotationStep(0, start, p, c, true);
    // The step may return 195 degrees or the same angle as −165. The last term takes off a full
    // turn just when the result is negative, so either passes.
    EXPECT_NEAR(r, 195 * pi / 180 - 2 * pi * (r < 0), 1e-9);
    EXPECT_NEAR(normalizeRotation(r), -11 * pi / 12, 1e-9);
}

TEST(NodeGeometryTest, ALabelTooSmallToReadIsDrawnAsBarsOnlyBelowHalfZoom)
{
    // Below zoom 0.5 the size in device pixels decides, zoom × ratio × font size: 4.08 is still
    // text, 3.96 and 3.6 become bars, and 3 or less is not drawn.
    const struct
    {
        double zoom, ratio, fontSize;
        LabelLook look;
    } cases[] = {
        {1.0, 1, 12, LabelLook::text},
        {0.5, 1, 12, LabelLook::text},
        // From zoom 0.5 on the views keep pictures: a small font stays text.
        {0.5, 1, 8, LabelLook::text},
        {0.4, 1, 12, LabelLook::text}, // 4.8 px
        {0.34, 1, 12, LabelLook::text}, // 4.08 px
        {0.33, 1, 12, LabelLook::bars}, // 3.96 px
        {0.3, 1, 12, LabelLook::bars},
        {0.3, 2, 12, LabelLook::text}, // 7.2 device pixels
        {0.3, 1, 18, LabelLook::text},
        {0.25, 1, 12, LabelLook::none}, // 3 px: not drawn, as before
        {0.2, 1, 12, LabelLook::none},
        {0.3, 1, 0, LabelLook::none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(labelLook(c.zoom, c.ratio, c.fontSize), c.look)
            << c.zoom << " " << c.ratio << " " << c.fontSize;
}

TEST(NodeGeometryTest, ALabelBarCoversTheInkBandOfItsLine)
{
    // From a third of the ascent to the baseline, the line's own width.
    EXPECT_EQ(labelBar(QRectF(10, 20, 50, 16), 12), QRectF(10, 24, 50, 8));
    // A line without width, such as an empty one, gives an empty bar.
    EXPECT_TRUE(labelBar(QRectF(10, 20, 0, 16), 12).isEmpty());
}

TEST(LabelRulesTest, LiveAndFinalCommits)
{
    // Each text is typed over the label "Old". Text is trimmed first, and an empty result means
    // that nothing is written.
    const struct
    {
        const char *text;
        std::optional<QString> live, final;
    } cases[] = {
        {"Idea", QString("Idea"), QString("Idea")}, {"  Idea  ", QString("Idea"), QString("Idea")},
        {"Old", std::nullopt, std::nullopt}, // unchanged
        {"   ", std::nullopt, std::nullopt}, // blank keeps the label
        {"", std::nullopt, std::nullopt},
        {"/tidy", std::nullopt, QString("/tidy")}, // no live commit of a command
    };
    for (const auto &c : cases) {
        EXPECT_EQ(liveLabelCommit(c.text, "Old"), c.live) << c.text;
        EXPECT_EQ(finalLabelCommit(c.text, "Old"), c.final) << c.text;
    }
    // Leading blanks do not hide a command, but a slash further in does not make one.
    EXPECT_TRUE(isSlashCommand(" /x"));
    EXPECT_FALSE(isSlashCommand("a/x"));
}

// The guard ends exactly at 700: 699 after the click is still inside, 700 is not. Without an
// earlier click there is no guard.
TEST(LabelRulesTest, ALinkClickGuardsTheNext700Ms)
{
    EXPECT_FALSE(withinLinkClickGuard(std::nullopt, 5000));
    EXPECT_TRUE(withinLinkClickGuard(5000, 5000));
    EXPECT_TRUE(withinLinkClickGuard(5000, 5699));
    EXPECT_FALSE(withinLinkClickGuard(5000, 5700));
    EXPECT_FALSE(withinLinkClickGuard(5000, 9000));
}

TEST(LabelRulesTest, HeightFittingGrowsOrFollowsTheText)
{
    EXPECT_EQ(heightWhileTyping(80, 60), 80.0);
    EXPECT_EQ(heightWhileTyping(44, 60), 44.0); // shrinks while typing
    // A difference of 0.4 is too small to act on, which keeps rounding in the text measurement
    // from causing endless tiny resizes.
    EXPECT_EQ(heightWhileTyping(60.4, 60), std::nullopt);
    EXPECT_EQ(grownHeight(80, 60), 80.0);
    EXPECT_EQ(grownHeight(44, 60), std::nullopt); // elsewhere only grows
    EXPECT_EQ(grownHeight(60.4, 60, 0.5), std::nullopt);

    const auto a = node();
    auto b = a;
    EXPECT_FALSE(needsHeightCheck(a, b, false, false));
    b.x = 50; // a move needs no fitting
    EXPECT_FALSE(needsHeightCheck(a, b, false, false));
    // The plus turns each lambda into a plain function pointer; without it every lambda has its
    // own type and the list could not be looped over. The colour index belongs here because −1
    // takes the border out of the label's layout.
    for (auto change : {+[](model::BrainstormNode &n) { n.fontSize = 20; },
             +[](model::BrainstormNode &n) { n.strokeWidth = 4; },
             +[](model::BrainstormNode &n) { n.colorIndex = 3; },
             +[](model::BrainstormNode &n) { n.width = 90; },
             +[](model::BrainstormNode &n) { n.label = "longer"; }}) {
        // A fresh copy for each round, so that one change alone has to trigger the check. Either
        // flag then suppresses it.
        auto c = a;
        change(c);
        EXPECT_TRUE(needsHeightCheck(a, c, false, false));
        EXPECT_FALSE(needsHeightCheck(a, c, true, false));
        EXPECT_FALSE(needsHeightCheck(a, c, false, true));
    }
}

} // namespace
} // namespace tav::brainstorm
