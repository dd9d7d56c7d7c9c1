/*
 * Checks a canvas's pointer handling on two levels: free functions that turn screen points into
 * hits, zooms, cursors and previews, and the CanvasPointer machine that strings presses, moves and
 * releases into gestures. Points go in as screen pixels and a Viewport maps them, with screen =
 * pan + canvas × zoom, so many expected numbers follow from that formula. In the machine tests,
 * events enter through CanvasPointer, which reads the state of FakeHost and FakePen and calls back
 * into them; the assertions then look at what those two recorded. Tests also flip flags on the
 * fakes between events to steer the next decision, so the order of statements matters within a
 * test.
 */
#include "brainstorm/logic/pointer/canvas_pointer.h"

#include "brainstorm/logic/pen/pen_pointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tav::brainstorm {
namespace {

using model::BrainstormNode;
using model::ConnectionSide;

// The default size of 140 × 60 is what anchor coordinates in the tests rest on: a node at the
// origin has its right anchor at (140, 30). Changing the defaults shifts the expected points in
// ConnectionHit and PointerMachine.
BrainstormNode node(const QString &id, double x, double y, double w = 140, double h = 60)
{
    BrainstormNode n;
    n.id = id;
    n.mindmapId = QStringLiteral("b");
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    n.shape = QStringLiteral("rounded");
    return n;
}

// --- Rules -------------------------------------------------------------------------------------

TEST(HitNodeAnchor, FindsTheFirstSideWithin28PixelsOfTheUnturnedBox)
{
    // Screen: left 10 + 100 × 2 = 210, top 20 + 50 × 2 = 120, 280 × 120 px.
    const Viewport vp {{10, 20}, 2};
    BrainstormNode a = node("a", 100, 50);
    a.rotation = 1.0; // not applied
    const QList<BrainstormNode> nodes {a, node("b", 100, 50)};
    // An empty side means that no anchor may be found at the point.
    struct Case
    {
        QPointF point;
        std::optional<ConnectionSide> side;
    };
    // Anchors are the midpoints of the box's sides on screen: the box spans 210 … 490 by 120 …
    // 240, so top is (350, 120) and right is (490, 180). The limit is inclusive, as the 28 px row
    // shows, and is measured as a straight distance: 19.79 on both axes gives about 27.99 px.
    const Case cases[] = {
        {{350, 120}, ConnectionSide::top}, {{490, 180}, ConnectionSide::right},
        {{350, 240}, ConnectionSide::bottom}, {{210, 180}, ConnectionSide::left},
        {{350, 92}, ConnectionSide::top}, // exactly 28 px
        {{350, 91.9}, std::nullopt},
        {{490 + 19.79, 180 + 19.79}, ConnectionSide::right}, // 27.99 px diagonally
        {{350, 180}, std::nullopt}, // the middle of the box is no anchor
    };
    // Both nodes have the same box, so a hit alone would not show which one answered; the check on
    // nodeId does. The ASSERT comes first because the side of an expected miss must not be read.
    for (const auto &c : cases) {
        const auto hit = hitNodeAnchor(c.point, nodes, vp, std::nullopt);
        ASSERT_EQ(hit.has_value(), c.side.has_value()) << c.point.x() << "," << c.point.y();
        if (hit) {
            EXPECT_EQ(hit->nodeId, "a"); // list order: the first node wins
            EXPECT_EQ(hit->side, *c.side);
        }
    }
    // The drag's source is skipped: the second node with the same box answers.
    EXPECT_EQ(
        hitNodeAnchor({350, 120}, nodes, vp, QString("a")), (AnchorRef {"b", ConnectionSide::top}));
}

// Supplies two nodes joined by one connection. The curve's ends lie 10 units outside the boxes:
// a's right edge is at 140 and its end at 150, b's left edge is at 300 and its end at 290.
class ConnectionHit : public ::testing::Test
{
protected:
    // a's right side to b's left side on one horizontal line: anchors at (150, 30) and
    // (290, 30) in canvas units, the curve runs straight between them.
    QList<BrainstormNode> nodes()
    {
        BrainstormNode a = node("a", 0, 0);
        // The text reads target id, source side, target side and a fourth part, which the hit's
        // ConnectionRef does not carry. The same link without the fourth part is hit just as well
        // further down.
        a.connections = {"b:right:left:4"};
        a.connectedTo = {"b"};
        return {a, node("b", 300, 0)};
    }
};

TEST_F(ConnectionHit, SamplesTheCurveAndAnswersTheFirstWithinEightPixels)
{
    const Viewport vp {{0, 0}, 1};
    const ConnectionRef ref {"a", ConnectionSide::right, "b", ConnectionSide::left};
    // (220, 30) is the middle of the curve. Here the limit is strict, unlike the one for node
    // anchors: 7.9 px away still hits, exactly 8 px misses.
    EXPECT_EQ(connectionUnderPointer({220, 30}, nodes(), vp), ref);
    EXPECT_EQ(connectionUnderPointer({220, 37.9}, nodes(), vp), ref);
    EXPECT_EQ(connectionUnderPointer({220, 38}, nodes(), vp), std::nullopt);
    // The samples lie at t = k / 20: beside the curve's ends the nearest sample decides.
    EXPECT_EQ(connectionUnderPointer({143, 30}, nodes(), vp), ref);
    // The first sample is the curve's end at (150, 30). From 143 it is 7 px away and hits, from
    // 141 it is 9 px away and misses.
    EXPECT_EQ(connectionUnderPointer({141, 30}, nodes(), vp), std::nullopt);
    // Pan and zoom: thresholds stay in pixels.
    const Viewport zoomed {{50, 10}, 2};
    // The curve's middle (220, 30) lands on screen at (50 + 440, 10 + 60). Were the limit taken in
    // canvas units, 9 px would be 4.5 units at zoom 2 and the second check would hit.
    EXPECT_EQ(connectionUnderPointer({50 + 440, 10 + 60 + 7}, nodes(), zoomed), ref);
    EXPECT_EQ(connectionUnderPointer({50 + 440, 10 + 60 + 9}, nodes(), zoomed), std::nullopt);
}

TEST_F(ConnectionHit, SkipsPlainLinksMalformedTextsAndMissingTargets)
{
    auto list = nodes();
    // Three texts that must be passed over: one lacks the target side, one spells a side with a
    // capital letter, and one names a node that is not in the list.
    list[0].connections = {"b:right", "b:Right:left", "zz:right:left"};
    EXPECT_EQ(connectionUnderPointer({220, 30}, list, Viewport {}), std::nullopt);
    // The first connection in node order, then text order, wins.
    list[0].connections = {"zz:right:left", "b:right:left", "b:right:left:3"};
    // b's link back to a runs along the same line, so both nodes offer a hit at the point. a comes
    // first in the list and therefore decides the source and target of the answer.
    list[1].connections = {"a:left:right"};
    EXPECT_EQ(connectionUnderPointer({220, 30}, list, Viewport {}),
        (ConnectionRef {"a", ConnectionSide::right, "b", ConnectionSide::left}));
}

TEST(Marquee, OverlapIsStrictAndShiftAtReleaseAdds)
{
    // With this viewport a covers 100 … 300 and b 500 … 700 on screen, both from 0 to 100
    // vertically. The last band, 150 … 700 by 10 … 90, therefore touches both whichever corner
    // comes first.
    const Viewport vp {{100, 0}, 2};
    const QList<BrainstormNode> nodes {node("a", 0, 0, 100, 50), node("b", 200, 0, 100, 50)};
    // A band over a's corner alone (canvas 95 … 99 × 49 … 75) selects it.
    EXPECT_EQ(marqueeHits({298, 98}, {290, 150}, nodes, vp), QStringList {"a"});
    // Edges that only meet are no overlap: right edge of the band at a's left edge.
    EXPECT_EQ(marqueeHits({60, 10}, {100, 40}, nodes, vp), QStringList {});
    // Either corner first; rotation is ignored.
    EXPECT_EQ(marqueeHits({700, 90}, {150, 10}, nodes, vp), (QStringList {"a", "b"}));

    // No hits give no value rather than an empty list, with or without Shift, so a caller can tell
    // "leave the selection alone" from "select these". With hits, Shift appends the new ids after
    // the current ones without repeating an id: x, a plus a, b makes x, a, b. Without Shift the
    // hits replace the selection.
    EXPECT_EQ(marqueeSelection({"x"}, {}, true), std::nullopt);
    EXPECT_EQ(marqueeSelection({"x"}, {}, false), std::nullopt);
    EXPECT_EQ(marqueeSelection({"x", "a"}, {"a", "b"}, true), (QStringList {"x", "a", "b"}));
    EXPECT_EQ(marqueeSelection({"x"}, {"a", "b"}, false), (QStringList {"a", "b"}));
}

TEST(WheelZoom, ZoomsAboutThePointerAndClamps)
{
    const QPointF at(300, 200);
    const Viewport one {{40, -20}, 1};
    const Viewport v = wheelZoom(one, at, 100);
    // A positive delta zooms out: 100 at zoom 1 multiplies the zoom by exp(-0.16), about 0.852.
    EXPECT_NEAR(v.zoom, std::exp(-0.16), 1e-12);
    EXPECT_NEAR(v.zoom, 0.852, 1e-3);
    // Takes the canvas point that lay under the pointer before the zoom and maps it with the new
    // viewport. It must come back to the same pixel, which holds only if the pan is adjusted
    // together with the zoom.
    const QPointF back = v.toScreen(one.toCanvas(at));
    EXPECT_NEAR(back.x(), at.x(), 1e-9);
    EXPECT_NEAR(back.y(), at.y(), 1e-9);
    // At the smallest zoom further outward steps change nothing, not even the pan.
    const Viewport least {{5, 6}, kMinZoom};
    EXPECT_EQ(wheelZoom(least, at, 100), least);
    EXPECT_DOUBLE_EQ(wheelZoom({{}, 3.9}, at, -1000).zoom, kMaxZoom);
}

TEST(PinchZoom, ScalesTheZoomAtTheStartAndNeverCompounds)
{
    const QPointF focal(500, 300);
    // The pinch began at zoom 1; an earlier update already took the zoom to 1.4.
    const Viewport now {{20, 30}, 1.4};
    // The third argument is the zoom at the start of the pinch and the fourth the total scale
    // since then, so the result is 1.0 × 1.5. The current viewport still matters: its pan and zoom
    // tell which canvas point must stay under the focal point.
    const Viewport v = pinchZoom(now, focal, 1.0, 1.5);
    EXPECT_DOUBLE_EQ(v.zoom, 1.5); // not 1.4 × 1.5
    const QPointF back = v.toScreen(now.toCanvas(focal));
    EXPECT_NEAR(back.x(), focal.x(), 1e-9);
    EXPECT_NEAR(back.y(), focal.y(), 1e-9);
    // Scale 1 hands back the viewport as it is, at zoom 1.4, instead of returning to the starting
    // zoom of 1.0. A scale that is not a number also leaves it alone, which keeps NaN out of pan
    // and zoom. Extreme scales are clamped: 0.5 × 0.01 = 0.005 ends at kMinZoom.
    EXPECT_EQ(pinchZoom(now, focal, 1.0, 1.0), now); // scale 1 only pans (elsewhere)
    EXPECT_DOUBLE_EQ(pinchZoom(now, focal, 1.0, 100).zoom, kMaxZoom);
    EXPECT_DOUBLE_EQ(pinchZoom(now, focal, 0.5, 0.01).zoom, kMinZoom);
    EXPECT_EQ(pinchZoom(now, focal, 1.0, std::nan("")), now);
}

TEST(WheelAction, TrackpadsPanAndMouseWheelsZoom)
{
    // Zoom is the answer when all three flags are clear; each flag is enough by itself to turn the
    // wheel into a pan.
    EXPECT_EQ(wheelAction(false, false, false), WheelAction::zoom);
    EXPECT_EQ(wheelAction(true, false, false), WheelAction::pan);
    EXPECT_EQ(wheelAction(false, true, false), WheelAction::pan);
    EXPECT_EQ(wheelAction(false, false, true), WheelAction::pan);
}

TEST(CanvasCursorChoice, FirstRuleThatApplies)
{
    // The flags are ranked from left to right. Each row clears the leading flag that decided the
    // row before while the later ones stay set, so a changed order of the rules fails here.
    EXPECT_EQ(canvasCursor(true, true, true, true), CanvasCursor::none);
    EXPECT_EQ(canvasCursor(false, true, true, true), CanvasCursor::grabbing);
    EXPECT_EQ(canvasCursor(false, false, true, true), CanvasCursor::precise);
    EXPECT_EQ(canvasCursor(false, false, false, true), CanvasCursor::click);
    EXPECT_EQ(canvasCursor(false, false, false, false), CanvasCursor::basic);
}

TEST(NodeBoxAtPoint, EdgesCountAndPenStrokesDoNot)
{
    const Viewport vp {{10, 10}, 2};
    BrainstormNode pen = node("p", 0, 0, 100, 50);
    pen.shape = QStringLiteral("pen");
    const BrainstormNode box = node("n", 0, 0, 100, 50);
    // On screen the box spans 10 … 210 by 10 … 110. Two opposite corners count as inside and half
    // a pixel past the right edge does not.
    EXPECT_TRUE(nodeBoxAtPoint({10, 10}, box, vp));
    EXPECT_TRUE(nodeBoxAtPoint({210, 110}, box, vp));
    EXPECT_FALSE(nodeBoxAtPoint({210.5, 110}, box, vp));
    EXPECT_FALSE(nodeBoxAtPoint({50, 50}, pen, vp));
    // The pen node comes first in the list and covers the same area, but the search must go on
    // past it to the ordinary box.
    EXPECT_TRUE(anyNodeBoxAtPoint({50, 50}, {pen, box}, vp));
}

TEST(LinkedNodePlacement, CentredOnTheDropFacingTheSource)
{
    // The half sizes below add the source's box to the new one: (100 + 140) / 2 = 120 and (40 +
    // 60) / 2 = 50. dx and dy run from the drop to the source's centre, so a drop at (400, 20)
    // gives dx = -350 and the new node's left side faces the source.
    const BrainstormNode source = node("s", 0, 0, 100, 40); // centre (50, 20)
    struct Case
    {
        QPointF drop;
        ConnectionSide side;
    };
    // Half sizes (120, 50): the side goes by |dx| / 120 against |dy| / 50.
    const Case cases[] = {
        {{400, 20}, ConnectionSide::left}, {{-300, 20}, ConnectionSide::right},
        {{50, 300}, ConnectionSide::top}, {{50, -300}, ConnectionSide::bottom},
        {{170, 70}, ConnectionSide::left}, // 120 / 120 = 50 / 50: the horizontal side
        {{50, 20}, ConnectionSide::right}, // dx = 0 counts as positive
    };
    for (const auto &c : cases) {
        const auto p = linkedNodePlacement(source, c.drop);
        // The new node measures 140 × 60, so centring it on the drop means moving its corner back
        // by half of that, (70, 30).
        EXPECT_EQ(p.topLeft, c.drop - QPointF(70, 30));
        EXPECT_EQ(p.side, c.side) << c.drop.x() << "," << c.drop.y();
    }
}

TEST(LinkPreviewKey, RoundsHalvesAwayFromZeroAndKeepsSixParts)
{
    const Viewport vp {{10, 20}, 2};
    // Canvas point ((15 - 10) / 2, (-25 - 20) / 2) = (2.5, -22.5).
    const auto p = linkPreviewOf(
        QString("s"), ConnectionSide::right, QPointF(15, -25), true, std::nullopt, vp);
    ASSERT_TRUE(p);
    // The preview keeps exact coordinates; rounding happens in the key alone. So 2.5 turns into 3
    // and -22.5 into -23 there, while x and y stay as computed.
    EXPECT_DOUBLE_EQ(p->x, 2.5);
    EXPECT_DOUBLE_EQ(p->y, -22.5);
    EXPECT_EQ(linkPreviewKey(p), "s|right|3|-23|-|-");
    // The canvas point is (1.45, 0.45), which rounds to 1 and 0. With a target present its id and
    // side fill the last two parts, which are dashes otherwise.
    const auto q = linkPreviewOf(QString("s"), ConnectionSide::top, QPointF(12.9, 20.9), true,
        AnchorRef {"t", ConnectionSide::left}, vp);
    EXPECT_EQ(linkPreviewKey(q), "s|top|1|0|t|left");
    // Not started, or without a point: no preview and the empty key.
    EXPECT_EQ(linkPreviewOf(QString("s"), ConnectionSide::top, QPointF(1, 1), false, {}, vp),
        std::nullopt);
    EXPECT_EQ(
        linkPreviewOf(QString("s"), ConnectionSide::top, std::nullopt, true, {}, vp), std::nullopt);
    EXPECT_EQ(linkPreviewKey(std::nullopt), "");
}

TEST(Presence, CursorAndBandInCanvasUnits)
{
    const Viewport vp {{100, 50}, 2};
    // The pointer maps to ((300 - 100) / 2, (250 - 50) / 2) = (100, 100). The visible area is the
    // whole view mapped the same way: its corner (0, 0) becomes (-50, -25) and 800 × 600 px shrink
    // to 400 × 300 units.
    const auto c = cursorPresence(QPointF(300, 250), vp, {800, 600});
    EXPECT_EQ(c.pointer, QPointF(100, 100));
    EXPECT_EQ(c.visible, QRectF(-50, -25, 400, 300));
    EXPECT_DOUBLE_EQ(c.zoom, 2);
    EXPECT_EQ(cursorPresence(std::nullopt, vp, {800, 600}).pointer, std::nullopt);
    // The band's corners arrive in reverse order, lower right first, and still give a rectangle
    // with positive size. A missing corner gives no rectangle.
    EXPECT_EQ(marqueePresence(QPointF(300, 250), QPointF(100, 50), vp), QRectF(0, 0, 100, 100));
    EXPECT_EQ(marqueePresence(std::nullopt, QPointF(1, 1), vp), std::nullopt);
}

TEST(AnchorHighlight, FadesOver150MsOnTheCurve)
{
    // The arguments are start, target and elapsed milliseconds. Progress runs at a fixed rate of 1
    // / 150 per millisecond and stops at the target, so a fade that begins halfway takes half the
    // time: from 0.5 towards 0, 30 ms remove 0.2 and leave 0.3.
    EXPECT_DOUBLE_EQ(highlightProgress(0, 1, 75), 0.5);
    EXPECT_DOUBLE_EQ(highlightProgress(0, 1, 400), 1);
    EXPECT_DOUBLE_EQ(highlightProgress(0.5, 0, 30), 0.3);
    EXPECT_DOUBLE_EQ(highlightEased(0), 0);
    EXPECT_DOUBLE_EQ(highlightEased(1), 1);
    EXPECT_GT(highlightEased(0.5), 0.5); // eases out
}

// --- The machine -------------------------------------------------------------------------------

// The pen layer, recording what the machine asks of it.
class FakePen : public PenPointer
{
public:
    std::vector<std::string> calls;
    bool allowed = false; // pen mode on
    bool eraser = false;
    bool stroke = false;
    bool shapeShown = false;
    bool held = false;
    bool handleUnderPointer = false;
    bool handleDragging = false;
    bool moving = false;
    std::optional<QString> strokeHit;

    bool isPenDrawAllowed(QPointF, bool shiftHeld) const override { return allowed && !shiftHeld; }
    bool eraserOn() const override { return eraser; }
    void eraseStrokesAt(QPointF) override { calls.push_back("erase"); }
    void startPenStroke(QPointF) override
    {
        calls.push_back("startStroke");
        stroke = true;
    }
    bool strokeInProgress() const override { return stroke; }
    void appendPenPoint(QPointF) override { calls.push_back("append"); }
    bool recognisedShapeShown() const override { return shapeShown; }
    // Clears shapeShown along with the stroke. Whoever needs to know whether a shape was shown has
    // to ask before committing, since afterwards the answer is no.
    void commitPenStroke() override
    {
        calls.push_back("commitStroke");
        stroke = false;
        shapeShown = false;
    }
    bool shapeHeld() const override { return held; }
    void adjustHeldShape(QPointF) override { calls.push_back("adjustHeld"); }
    // Records the attempt even when there is nothing to grab. That is why "grabHandle" turns up in
    // expected lists for presses that end on a stroke or in a band.
    bool grabCurveHandle(QPointF) override
    {
        calls.push_back("grabHandle");
        handleDragging = handleUnderPointer;
        return handleUnderPointer;
    }
    bool curveHandleDragging() const override { return handleDragging; }
    void reshapeCurve(QPointF) override { calls.push_back("reshape"); }
    void commitCurveReshape() override
    {
        calls.push_back("commitReshape");
        handleDragging = false;
    }
    std::optional<QString> hitPenNode(QPointF) const override { return strokeHit; }
    void startStrokeMove(const QString &id, QPointF) override
    {
        calls.push_back("startMove:" + id.toStdString());
        moving = true;
    }
    bool strokeMoving() const override { return moving; }
    void moveStroke(QPointF) override { calls.push_back("moveStroke"); }
    void endStrokeMove() override
    {
        calls.push_back("endMove");
        moving = false;
    }
    // Leaves no entry in calls, so cursor updates cannot disturb the exact comparisons of that
    // list.
    void updatePenCursor(std::optional<QPointF>) override { }
};

// The canvas, as far as the machine sees it: nodes in memory, every answer recorded.
class FakeHost : public CanvasPointerHost
{
public:
    QList<BrainstormNode> nodes;
    // Derived from nodes and not updated by itself. Tests that change links go through setNodes;
    // assigning to nodes directly would leave the old connections in the hit tests.
    QList<ResolvedConnection> connections;
    Viewport vp;
    bool canEdit = true;
    bool penMode = false;
    QStringList selected;
    std::optional<ConnectionRef> selectedConnection;
    int clears = 0;
    int undoSteps = 0;
    int stores = 0;
    QList<QPointF> added;
    std::optional<QString> editing;
    QList<std::optional<LinkPreview>> links;
    QList<std::optional<QRectF>> marquees;
    int cursors = 0;
    int nextId = 0;

    void setNodes(QList<BrainstormNode> list)
    {
        nodes = std::move(list);
        connections = resolveConnections(nodes);
    }
    // The result points into the list, so it holds only until nodes is changed or replaced. It is
    // null for an unknown id.
    const BrainstormNode *find(const QString &id) const
    {
        for (const auto &n : nodes)
            if (n.id == id)
                return &n;
        return nullptr;
    }

    const QList<BrainstormNode> &pointerShownNodes() const override { return nodes; }
    const QList<ResolvedConnection> &pointerShownConnections() const override
    {
        return connections;
    }
    QList<BrainstormNode> pointerStoredNodes() const override { return nodes; }
    std::optional<QString> pointerBrainstormId() const override { return QString("b"); }
    Viewport pointerViewport() const override { return vp; }
    void pointerSetViewport(const Viewport &v) override { vp = v; }
    QSizeF pointerViewportSize() const override { return {800, 600}; }
    bool pointerCanEdit() const override { return canEdit; }
    bool pointerPenMode() const override { return penMode; }
    bool pointerTextFieldFocused() const override { return false; }
    bool pointerCanvasFocused() const override { return true; }
    void pointerFocusCanvas() override { }
    QStringList pointerSelectedIds() const override { return selected; }
    void pointerSetSelectedIds(const QStringList &ids) override { selected = ids; }
    void pointerSetSelectedConnection(const std::optional<ConnectionRef> &r) override
    {
        selectedConnection = r;
    }
    void pointerClearSelection() override
    {
        // Counts requests to clear. A machine that empties the selection through
        // pointerSetSelectedIds leaves this number alone, which lets tests tell a click on empty
        // canvas from a press on a connection.
        ++clears;
        selected.clear();
        selectedConnection.reset();
    }
    void pointerAddNodeAt(QPointF p) override { added.append(p); }
    void pointerPenCursorMoved(QPointF) override { }
    std::optional<BrainstormNode> pointerStoredNode(const QString &id) const override
    {
        if (const auto *n = find(id))
            return *n;
        return std::nullopt;
    }
    void pointerPushUndo() override { ++undoSteps; }
    void pointerStoreNode(const BrainstormNode &n) override
    {
        // Counts the call before looking for the id. A node with an unknown id is counted but not
        // added; creating nodes is left to pointerCreateNode.
        ++stores;
        for (auto &e : nodes)
            if (e.id == n.id)
                e = n;
        connections = resolveConnections(nodes);
    }
    std::optional<BrainstormNode> pointerCreateNode(const model::NewNode &v) override
    {
        // Takes over position, size, colour index, shape and label, and nothing else. Further
        // style fields and links reach the new node only if the machine stores it again
        // afterwards. Ids run new1, new2 and so on.
        BrainstormNode n = node(QStringLiteral("new%1").arg(++nextId), v.x, v.y, v.width, v.height);
        n.colorIndex = v.colorIndex;
        n.shape = v.shape;
        n.label = v.label;
        nodes.append(n);
        return n;
    }
    void pointerEditNewNode(const QString &id) override
    {
        selected = {id};
        editing = id;
    }
    void pointerReportCursor(const CursorPresence &) override { ++cursors; }
    void pointerRelayMarquee(const std::optional<QRectF> &r) override { marquees.append(r); }
    void pointerRelayLinkPreview(const std::optional<LinkPreview> &p) override { links.append(p); }
    void pointerRebuild() override { }
    void pointerRepaint() override { }
};

// Builds an input with the primary button held and no modifiers unless told otherwise. It does not
// set onNodeView; tests that press on a node view do so themselves.
PointerInput at(QPointF pos, Qt::MouseButtons buttons = Qt::LeftButton, bool shift = false,
    bool control = false)
{
    PointerInput in;
    in.pos = pos;
    in.windowPos = pos + QPointF(1000, 2000); // a different space; only differences count
    in.buttons = buttons;
    in.shift = shift;
    in.control = control;
    return in;
}

// Drives a CanvasPointer between two nodes on one row, a with a distinctive style and b to its
// right. Unless a test sets another viewport, screen and canvas coordinates coincide.
class PointerMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BrainstormNode a = node("a", 0, 0); // anchors: right (140, 30)
        a.colorIndex = 5;
        a.shape = QStringLiteral("pill");
        a.fillColorIndex = 7;
        a.fontSize = 18;
        a.cornerRadius = 3;
        a.strokeWidth = 2;
        a.strokeColorIndex = 4;
        a.opacity = 0.5;
        host.setNodes({a, node("b", 400, 0)}); // anchors: left (400, 30), top (470, 0)
        machine.setPen(&pen);
    }
    // A connection drag from a's right anchor: the node view's press, then the machine's.
    void startDragAtA()
    {
        // The order matters: startConnectionDrag is given a node and a side but no position, so
        // the hover first brings the pointer to the anchor. The press that follows is marked as
        // landing on a node view, as it would when the anchor belongs to one.
        machine.onCanvasHover({140, 30});
        machine.startConnectionDrag("a", ConnectionSide::right);
        PointerInput in = at({140, 30});
        in.onNodeView = true;
        machine.onCanvasPointerDown(in);
    }
    // Moves with the primary button and without Shift. Bands begun with Shift are continued this
    // way, so the modifier is not needed after the press.
    void dragTo(QPointF p) { machine.onCanvasPointerMove(at(p)); }

    FakeHost host;
    FakePen pen;
    // Takes the host at construction, so host must be declared above it. Members are destroyed in
    // reverse order, which means the machine goes before the two fakes it refers to.
    CanvasPointer machine {host};
};

TEST_F(PointerMachine, PressGivesThePenFirstThenPanThenConnectionHandleStrokeAndBand)
{
    pen.allowed = true;
    pen.eraser = true;
    machine.onCanvasPointerDown(at({50, 50}));
    EXPECT_EQ(pen.calls, std::vector<std::string> {"erase"});

    pen.calls.clear();
    pen.eraser = false;
    machine.onCanvasPointerDown(at({50, 50}));
    EXPECT_EQ(pen.calls, std::vector<std::string> {"startStroke"});
    // Ends the stroke by hand, as no release is sent; otherwise the following events would find a
    // stroke still in progress.
    pen.stroke = false;

    // The pen takes only exactly the primary button: the middle one pans.
    pen.calls.clear();
    machine.onCanvasPointerDown(at({50, 50}, Qt::MiddleButton));
    EXPECT_TRUE(pen.calls.empty());
    EXPECT_TRUE(machine.state().pointerPanning);
    machine.onCanvasPointerUp(at({50, 50}, Qt::MiddleButton));
    EXPECT_FALSE(machine.state().pointerPanning);

    // With Shift the pen does not draw: handles, strokes and then the rubber band are tried.
    pen.strokeHit = QString("ink");
    host.selected = {"a"};
    machine.onCanvasPointerDown(at({600, 400}, Qt::LeftButton, true));
    // The handle is tried first and finds nothing, then the stroke hit decides. There is no
    // "startMove", because a press with Shift only toggles the stroke in the selection.
    EXPECT_EQ(pen.calls, std::vector<std::string> {"grabHandle"});
    EXPECT_EQ(host.selected, (QStringList {"a", "ink"})); // toggled in, no move
    machine.onCanvasPointerDown(at({600, 400}, Qt::LeftButton, true));
    EXPECT_EQ(host.selected, QStringList {"a"}); // toggled out
    pen.strokeHit.reset();
    machine.onCanvasPointerDown(at({600, 400}, Qt::LeftButton, true));
    EXPECT_TRUE(machine.state().marqueeActive);
}

TEST_F(PointerMachine, PressOnAConnectionSelectsItBeforeHandlesAndStrokes)
{
    auto nodes = host.nodes;
    nodes[0].connections = {"b:right:left"};
    host.setNodes(nodes);
    host.selected = {"b"};
    pen.handleUnderPointer = true;
    pen.strokeHit = QString("ink");
    // The curve runs from (150, 30) to (390, 30), so this is its middle. A handle and a stroke are
    // both on offer at the same point, and the empty calls list below proves that neither was even
    // asked to act.
    machine.onCanvasPointerDown(at({270, 30}));
    EXPECT_EQ(host.selectedConnection,
        (ConnectionRef {"a", ConnectionSide::right, "b", ConnectionSide::left}));
    EXPECT_TRUE(host.selected.isEmpty());
    EXPECT_TRUE(pen.calls.empty());
    machine.onCanvasPointerUp(at({270, 30}));
    EXPECT_EQ(host.clears, 0); // the click was the connection's

    // Off the connection the curve handle comes next and stops the press.
    machine.onCanvasPointerDown(at({270, 300}));
    EXPECT_EQ(pen.calls, std::vector<std::string> {"grabHandle"});
    machine.onCanvasPointerMove(at({280, 300}));
    machine.onCanvasPointerUp(at({280, 300}));
    EXPECT_EQ(pen.calls, (std::vector<std::string> {"grabHandle", "reshape", "commitReshape"}));

    // Then the stroke: selected alone and moved; the release ends the move.
    pen.calls.clear();
    pen.handleUnderPointer = false;
    // An arbitrary value, set so that the stroke press has something to reset.
    host.selectedConnection = ConnectionRef {};
    machine.onCanvasPointerDown(at({270, 300}));
    EXPECT_EQ(host.selected, QStringList {"ink"});
    EXPECT_EQ(host.selectedConnection, std::nullopt);
    machine.onCanvasPointerMove(at({290, 300}));
    machine.onCanvasPointerUp(at({290, 300}));
    EXPECT_EQ(pen.calls,
        (std::vector<std::string> {"grabHandle", "startMove:ink", "moveStroke", "endMove"}));
}

TEST_F(PointerMachine, MoveAndReleaseTryThePenGesturesInOrder)
{
    // With all four gestures flagged at once, a move serves just the first. Switching them off one
    // by one uncovers the next, which yields the order reshape, moveStroke, adjustHeld, append.
    pen.handleDragging = pen.moving = pen.held = pen.stroke = true;
    dragTo({10, 10});
    pen.handleDragging = false;
    dragTo({10, 10});
    pen.moving = false;
    dragTo({10, 10});
    pen.held = false;
    dragTo({10, 10});
    EXPECT_EQ(
        pen.calls, (std::vector<std::string> {"reshape", "moveStroke", "adjustHeld", "append"}));

    // A shown shape is committed and the release goes on (the band still selects); a plain
    // stroke's commit ends the release.
    pen.stroke = false;
    machine.onCanvasPointerDown(at({-20, -20}, Qt::LeftButton, true));
    ASSERT_TRUE(machine.state().marqueeActive);
    dragTo({20, 20});
    pen.calls.clear();
    pen.shapeShown = true;
    pen.stroke = true;
    machine.onCanvasPointerUp(at({20, 20}));
    EXPECT_EQ(pen.calls, std::vector<std::string> {"commitStroke"});
    EXPECT_EQ(host.selected, QStringList {"a"});
    EXPECT_FALSE(machine.state().marqueeActive);

    machine.onCanvasPointerDown(at({-20, -20}, Qt::LeftButton, true));
    dragTo({20, 20});
    // The release before this one selected a. Emptying the selection makes sure that a band which
    // still ran would show up in the last check.
    host.selected.clear();
    pen.calls.clear();
    pen.stroke = true;
    machine.onCanvasPointerUp(at({20, 20}));
    EXPECT_EQ(pen.calls, std::vector<std::string> {"commitStroke"});
    EXPECT_TRUE(host.selected.isEmpty()); // stopped before the band
}

TEST_F(PointerMachine, PanSharesItsStepsWithTheScaleGesture)
{
    host.vp = {{0, 0}, 1};
    // Control + primary on empty canvas: the pointer pan and the scale gesture step from the
    // same last point, so every move pans once.
    machine.onCanvasPointerDown(at({100, 100}, Qt::LeftButton, false, true));
    EXPECT_TRUE(machine.state().pointerPanning);
    EXPECT_EQ(machine.cursor(), CanvasCursor::grabbing);
    const PointerInput move = at({130, 90}, Qt::LeftButton, false, true);
    // Both handlers receive the same movement, as they would for one real drag. The second finds
    // the last point already moved on and adds nothing, so the pan is (30, -10) and not (60, -20).
    machine.onCanvasPointerMove(move);
    machine.onScaleUpdate(move.windowPos, move.pos, 1.0, false);
    EXPECT_EQ(host.vp.pan, QPointF(30, -10));
    machine.onCanvasPointerUp(move);
    EXPECT_EQ(host.clears, 0);

    // A plain primary drag pans through the scale gesture alone and clears nothing.
    host.selected = {"a"};
    machine.onCanvasPointerDown(at({300, 300}));
    EXPECT_FALSE(machine.state().pointerPanning);
    EXPECT_EQ(machine.cursor(), CanvasCursor::basic);
    const PointerInput drag = at({320, 300});
    machine.onCanvasPointerMove(drag);
    machine.onScaleUpdate(drag.windowPos, drag.pos, 1.0, false);
    machine.onCanvasPointerUp(drag);
    // The earlier pan of (30, -10) plus this drag's 20 px to the right.
    EXPECT_EQ(host.vp.pan, QPointF(50, -10));
    EXPECT_EQ(host.selected, QStringList {"a"});

    // A click clears the selection; Shift draws a band and does not pan.
    machine.onCanvasPointerDown(at({300, 300}));
    // About 2.2 px from the press, which still counts as a click, whereas the 20 px drag above did
    // not.
    machine.onCanvasPointerUp(at({302, 301}));
    EXPECT_EQ(host.clears, 1);
    machine.onCanvasPointerDown(at({300, 300}, Qt::LeftButton, true));
    machine.onScaleUpdate(QPointF(2000, 2000), QPointF(400, 400), 1.0, true);
    EXPECT_EQ(host.vp.pan, QPointF(50, -10));
}

TEST_F(PointerMachine, ScaleGestureIsIgnoredDuringOtherGesturesAndPinchesFromTheStartZoom)
{
    host.vp = {{0, 0}, 1};
    machine.onScaleStart({0, 0}, false);
    // Scales count from the start of the gesture, not from the previous update.
    machine.onScaleUpdate({0, 0}, {400, 300}, 2.0, false);
    EXPECT_DOUBLE_EQ(host.vp.zoom, 2.0);
    machine.onScaleUpdate({0, 0}, {400, 300}, 2.5, false);
    EXPECT_DOUBLE_EQ(host.vp.zoom, 2.5); // 1 × 2.5, not 2 × 2.5
    machine.onScaleEnd();

    const Viewport before = host.vp;
    host.penMode = true;
    // Pen mode, Shift and a stroke being moved each block the trackpad pan. They are tried one at
    // a time and switched off again, so that each check depends on a single cause.
    machine.onTrackpadPan({10, 10}, false);
    EXPECT_EQ(host.vp, before);
    host.penMode = false;
    machine.onTrackpadPan({10, 10}, true); // Shift
    EXPECT_EQ(host.vp, before);
    pen.moving = true; // a stroke being moved
    machine.onTrackpadPan({10, 10}, false);
    EXPECT_EQ(host.vp, before);
    pen.moving = false;
    machine.onTrackpadPan({10, -4}, false);
    // The step is added in screen pixels and is not divided by the zoom, which is still 2.5 here.
    EXPECT_EQ(host.vp.pan, before.pan + QPointF(10, -4));
    EXPECT_DOUBLE_EQ(host.vp.zoom, before.zoom);

    startDragAtA();
    EXPECT_TRUE(machine.scaleIgnored(false));
    machine.onScaleStart({0, 0}, false);
    machine.onScaleUpdate({50, 50}, {50, 50}, 2.0, false);
    EXPECT_DOUBLE_EQ(host.vp.zoom, 2.5);
}

TEST_F(PointerMachine, ConnectionDragStartsAfterSixPixelsAndTracksTheAnchorUnderIt)
{
    startDragAtA();
    EXPECT_EQ(machine.cursor(), CanvasCursor::precise);
    // 5 px from the anchor is too short to start, yet the drag point already follows the pointer.
    // At 146 the distance is exactly 6 px and the drag starts.
    dragTo({145, 30});
    EXPECT_FALSE(machine.state().connectionDragStarted);
    EXPECT_EQ(machine.state().connectionDragPoint, QPointF(145, 30));
    machine.reportLinkPresence();
    dragTo({146, 30});
    EXPECT_TRUE(machine.state().connectionDragStarted);
    EXPECT_EQ(machine.state().anchorUnderDrag, std::nullopt);
    // Its own anchors are never targets.
    dragTo({140, 30});
    EXPECT_EQ(machine.state().anchorUnderDrag, std::nullopt);
    // About 7 px from b's left anchor at (400, 30), well within reach. At (300, 35) it is 100 px
    // away, so the current anchor is dropped while lastAnchorUnderDrag keeps the one just left.
    dragTo({395, 35});
    EXPECT_EQ(machine.state().anchorUnderDrag, (AnchorRef {"b", ConnectionSide::left}));
    dragTo({300, 35});
    EXPECT_EQ(machine.state().anchorUnderDrag, std::nullopt);
    EXPECT_EQ(machine.state().lastAnchorUnderDrag, (AnchorRef {"b", ConnectionSide::left}));
}

TEST_F(PointerMachine, LinkPreviewIsSentOncePerChangeOfItsKey)
{
    machine.reportLinkPresence(); // the first run sends one empty preview
    ASSERT_EQ(host.links.size(), 1);
    EXPECT_EQ(host.links[0], std::nullopt);
    startDragAtA();
    // Beginning the drag sends nothing, since a drag that has not started has the same empty key
    // as before. This move sends the second entry with its exact x of 200.2; 200.4 also rounds to
    // 200 and is held back.
    dragTo({200.2, 100});
    dragTo({200.4, 100}); // rounds alike: nothing new
    dragTo({395, 30});
    machine.reportLinkPresence(); // after a frame: unchanged
    ASSERT_EQ(host.links.size(), 3);
    EXPECT_EQ(host.links[1]->x, 200.2);
    EXPECT_EQ(host.links[2]->targetId, QString("b"));
    EXPECT_EQ(host.links[2]->targetSide, QString("left"));
    machine.onCanvasPointerUp(at({395, 30}));
    machine.reportLinkPresence();
    ASSERT_EQ(host.links.size(), 4);
    EXPECT_EQ(host.links[3], std::nullopt); // the end goes out once
}

TEST_F(PointerMachine, ReleaseOnAnAnchorLinksOnceAndADuplicateKeepsItsUndoStep)
{
    startDragAtA();
    dragTo({300, 30});
    // The last move ended far from b's anchors, so the target has to be looked up at the release
    // point itself, 5 px below (470, 0).
    machine.onCanvasPointerUp(at({470, 5})); // b's top anchor
    EXPECT_EQ(host.find("a")->connections, QStringList {"b:right:top"});
    EXPECT_EQ(host.undoSteps, 1);
    EXPECT_EQ(machine.state().connectionDragSourceId, std::nullopt);
    EXPECT_FALSE(machine.state().connectionDragStarted);

    startDragAtA();
    dragTo({300, 30});
    const int stores = host.stores;
    machine.onCanvasPointerUp(at({470, 5}));
    EXPECT_EQ(host.find("a")->connections, QStringList {"b:right:top"});
    EXPECT_EQ(host.stores, stores); // nothing stored
    EXPECT_EQ(host.undoSteps, 2); // but the step is recorded

    // A node view's anchor press during the drag finishes it the same way.
    startDragAtA();
    // No move came before this call, so finishing on an anchor does not depend on the 6 px that
    // start a drag.
    machine.finishConnection(QString("b"), ConnectionSide::bottom);
    EXPECT_EQ(host.find("a")->connections, (QStringList {"b:right:top", "b:right:bottom"}));
}

TEST_F(PointerMachine, DropOnEmptyCanvasMakesALinkedNodeUnlessTooClose)
{
    host.vp = {{100, 0}, 2}; // a's right anchor on screen: (100 + 280, 60)
    machine.onCanvasHover({380, 60});
    machine.startConnectionDrag("a", ConnectionSide::right);
    PointerInput press = at({380, 60});
    press.onNodeView = true;
    machine.onCanvasPointerDown(press);
    dragTo({404, 60});
    // The offset from the anchor is 24 px across and 18 px down, which makes 30. The drag had
    // started, yet a drop this near ends it without a node, a link or an undo step.
    machine.onCanvasPointerUp(at({404, 78})); // 30 px away
    EXPECT_EQ(host.nodes.size(), 2);
    EXPECT_EQ(host.undoSteps, 0);
    EXPECT_EQ(machine.state().connectionDragSourceId, std::nullopt);

    machine.onCanvasHover({380, 60});
    machine.startConnectionDrag("a", ConnectionSide::right);
    machine.onCanvasPointerDown(press);
    dragTo({700, 200});
    machine.onCanvasPointerUp(at({700, 200})); // canvas point (300, 100)
    ASSERT_EQ(host.nodes.size(), 3);
    const BrainstormNode made = host.nodes[2];
    // The drop at (300, 100) less half the size, (70, 30), gives the corner (230, 70).
    EXPECT_EQ(made.x, 230);
    EXPECT_EQ(made.y, 70);
    EXPECT_EQ(made.width, 140);
    EXPECT_EQ(made.height, 60);
    EXPECT_EQ(made.label, "");
    EXPECT_EQ(made.colorIndex, 5);
    EXPECT_EQ(made.shape, "pill");
    // The fake's pointerCreateNode does not copy this field or the style fields checked after it,
    // so they can only match if the machine copied them from the source and stored the node once
    // more.
    EXPECT_EQ(made.fillColorIndex, 7);
    EXPECT_EQ(made.fontSize, 18);
    EXPECT_EQ(made.cornerRadius, 3);
    EXPECT_EQ(made.strokeWidth, 2);
    EXPECT_EQ(made.strokeColorIndex, 4);
    EXPECT_EQ(made.opacity, 0.5);
    // The source (centre (70, 30)) lies up and to the left: |dx| / 140 > |dy| / 60, left side.
    EXPECT_EQ(host.find("a")->connections, QStringList {made.id + ":right:left"});
    EXPECT_EQ(host.selected, QStringList {made.id});
    EXPECT_EQ(host.editing, made.id);
    // Creating the node, styling it and linking it share one undo step, so a single undo is meant
    // to cover the whole drop.
    EXPECT_EQ(host.undoSteps, 1);
}

TEST_F(PointerMachine, ViewerSelectsPansAndZoomsButChangesNothing)
{
    host.canEdit = false;
    pen.handleUnderPointer = true;
    pen.strokeHit = QString("ink");
    machine.onCanvasPointerDown(at({600, 400}));
    EXPECT_EQ(host.selected, QStringList {"ink"}); // selected …
    EXPECT_TRUE(pen.calls.empty()); // … but no handle grabbed and no move started
    machine.onCanvasPointerUp(at({600, 400}));

    // A drag that somehow began is refused at its end.
    startDragAtA();
    // The same drop adds a linked node for an editor; here it must leave both the node list and
    // the undo history alone.
    dragTo({700, 200});
    machine.onCanvasPointerUp(at({700, 200}));
    EXPECT_EQ(host.nodes.size(), 2);
    EXPECT_EQ(host.undoSteps, 0);

    const Viewport before = host.vp;
    machine.onCanvasScroll({100, 100}, 120);
    EXPECT_LT(host.vp.zoom, before.zoom);
    // Read after the scroll, because zooming about the pointer moves the pan as well.
    const QPointF panned = host.vp.pan;
    machine.onCanvasPointerDown(at({10, 400}, Qt::MiddleButton));
    machine.onCanvasPointerMove(at({20, 400}, Qt::MiddleButton));
    EXPECT_EQ(host.vp.pan, panned + QPointF(10, 0));
    machine.onCanvasPointerUp(at({20, 400}, Qt::MiddleButton));
    EXPECT_FALSE(machine.state().pointerPanning);
}

TEST_F(PointerMachine, HoverTestsConnectionsOnlyWithAButtonHeld)
{
    auto nodes = host.nodes;
    nodes[0].connections = {"b:right:left"};
    host.setNodes(nodes);
    machine.onCanvasHover({270, 30});
    EXPECT_EQ(machine.state().hoveredConnection, std::nullopt);
    EXPECT_EQ(host.cursors, 1);
    machine.onCanvasPointerDown(at({270, 300}));
    // One pixel from the curve. The hover at its exact middle found nothing because no button was
    // held.
    dragTo({270, 31});
    EXPECT_TRUE(machine.state().hoveredConnection);
    EXPECT_EQ(machine.cursor(), CanvasCursor::click);
    dragTo({270, 200});
    EXPECT_EQ(machine.state().hoveredConnection, std::nullopt);
    machine.onCanvasExit();
    // Since the hover brought the count to 1, the press, the two moves and the exit may add just
    // three reports between them.
    EXPECT_EQ(host.cursors, 4);
}

TEST_F(PointerMachine, BandReportsItsPresenceAndEscapeClearsItWithoutSelecting)
{
    machine.onCanvasPointerDown(at({-20, -20}, Qt::LeftButton, true));
    dragTo({20, 20});
    ASSERT_FALSE(host.marquees.isEmpty());
    EXPECT_EQ(host.marquees.last(), QRectF(-20, -20, 40, 40));
    machine.cancelMarquee();
    EXPECT_EQ(host.marquees.last(), std::nullopt);
    // The band had covered a corner of a, so a release that still used it would select a.
    machine.onCanvasPointerUp(at({20, 20}));
    EXPECT_TRUE(host.selected.isEmpty());
}

TEST_F(PointerMachine, DoubleClickAddsANodeOnlyOnEmptyCanvasOutsidePenMode)
{
    machine.onCanvasDoubleTapDown({70, 30}); // inside a
    machine.onCanvasDoubleTapDown({140, 60}); // a's corner: edges count
    host.penMode = true;
    machine.onCanvasDoubleTapDown({300, 300});
    EXPECT_TRUE(host.added.isEmpty());
    host.penMode = false;
    // The first click clears, the second press of the double click is no click.
    machine.onCanvasPointerDown(at({300, 300}));
    machine.onCanvasPointerUp(at({300, 300}));
    // The double tap is reported between the second press and its release. That release must then
    // not count as a click, or clears would reach 2.
    machine.onCanvasPointerDown(at({300, 300}));
    machine.onCanvasDoubleTapDown({300, 300});
    machine.onCanvasPointerUp(at({300, 300}));
    EXPECT_EQ(host.added, QList<QPointF> {QPointF(300, 300)});
    EXPECT_EQ(host.clears, 1);
}

TEST_F(PointerMachine, WorksWithoutAPenLayer)
{
    // Takes away the pen that SetUp installed while the host still reports pen mode, so the press,
    // the move and the release all run with no pen to ask. The hidden cursor at the end follows
    // from the host's pen mode and needs no pen layer either.
    machine.setPen(nullptr);
    host.penMode = true;
    machine.onCanvasPointerDown(at({300, 300}, Qt::LeftButton, true));
    EXPECT_TRUE(machine.state().marqueeActive);
    dragTo({310, 310});
    machine.onCanvasPointerUp(at({310, 310}));
    EXPECT_FALSE(machine.state().marqueeActive);
    EXPECT_EQ(machine.cursor(), CanvasCursor::none);
}

} // namespace
} // namespace tav::brainstorm
