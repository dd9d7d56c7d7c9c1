#include "brainstorm/pen/pen_layer.h"

#include "brainstorm/logic/editing/undo_history.h"
#include "canvas_fixture.h"
#include "fake_pen_time.h"
#include "stroke_shapes.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace tav::brainstorm {
namespace {

using model::BrainstormNode;
using testing::FakePenTime;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// The canvas as the pen layer sees it: the shown nodes are those of "b1" in the node list.
class FakePenHost final : public PenLayerHost
{
public:
    explicit FakePenHost(model::Stores &stores)
        : m_stores(stores)
    { }
    Viewport penViewport() const override { return viewport; }
    const QList<BrainstormNode> &penCanvasNodes() const override
    {
        m_shown.clear();
        for (const auto &n : m_stores.nodes().value())
            if (n.mindmapId == QLatin1String("b1"))
                m_shown.append(n);
        return m_shown;
    }
    QStringList penSelectedIds() const override { return selected; }
    bool penModeOn() const override { return penMode; }
    bool penEraserOn() const override { return eraser; }
    qint64 penColorValue() const override { return color; }
    double penStrokeWidth() const override { return width; }
    bool penShiftHeld() const override { return shift; }
    bool multiEditUnderWay() const override { return multiEdit; }
    void showLiveStroke(const std::optional<QList<QPointF>> &points) override { live = points; }
    void showShapeMorph(const std::optional<ShapeMorph> &m) override { morph = m; }
    void showPenCursor(std::optional<QPointF> point) override { cursor = point; }
    void penHandlesChanged() override { ++handleRepaints; }

    Viewport viewport;
    QStringList selected;
    bool penMode = true;
    bool eraser = false;
    qint64 color = 0xFFFFFFFF;
    double width = 3;
    bool shift = false;
    bool multiEdit = false;
    std::optional<QList<QPointF>> live;
    std::optional<ShapeMorph> morph;
    std::optional<QPointF> cursor;
    int handleRepaints = 0;

private:
    model::Stores &m_stores;
    mutable QList<BrainstormNode> m_shown;
};

class PenLayerTest : public testing::CanvasStoreFixture
{
protected:
    void SetUp() override
    {
        CanvasStoreFixture::SetUp();
        countUsage();
        m_host = std::make_unique<FakePenHost>(stores());
        m_undo = std::make_unique<CanvasUndoHistory>(stores());
        auto time = std::make_unique<FakePenTime>();
        m_time = time.get();
        m_pen = std::make_unique<PenLayer>(*m_host, stores(), *m_undo, std::move(time));
    }
    void TearDown() override
    {
        m_pen.reset();
        m_undo.reset();
        m_host.reset();
        CanvasStoreFixture::TearDown();
    }

    // Press at the first point and move through the others, an event every 8 ms.
    void draw(const QList<QPointF> &points)
    {
        m_pen->startPenStroke(points.first());
        for (qsizetype i = 1; i < points.size(); ++i) {
            m_time->advanceMs(8);
            m_pen->appendPenPoint(points[i]);
        }
    }
    // Draws, rests until the recognised shape is held, and answers whether it is.
    bool drawAndHold(const QList<QPointF> &points)
    {
        draw(points);
        m_time->advanceMs(PenLayer::kIdleMs + PenLayer::kMorphMs + 100);
        return m_pen->shapeHeld();
    }
    QList<BrainstormNode> penNodes()
    {
        QList<BrainstormNode> out;
        for (const auto &n : stores().nodes().value())
            if (n.shape == QLatin1String("pen"))
                out.append(n);
        return out;
    }
    int undoSteps() { return m_undo->undoCount(QStringLiteral("b1")); }
    // A pen node of the kind through canvas points, stored in "b1".
    BrainstormNode storePen(const QString &id, StiftForm kind, const QList<QPointF> &points)
    {
        const EncodedStroke e = encodeStrokePoints(points);
        BrainstormNode n = testing::box(id, e.box.minX, e.box.minY, e.box.width(), e.box.height());
        n.label.clear();
        n.shape = QStringLiteral("pen");
        n.size = model::enumName(kind);
        n.penPoints = e.text;
        storeNodes({n});
        return n;
    }
    // Makes the current space a team space in which the signed-in account may only view.
    void becomeViewer()
    {
        shareSpace();
        model::Space team = *stores().currentSpace().value();
        team.members = {{"u1", "Ann", "ann@example.org", "viewer", false, std::nullopt}};
        stores().spaceRepository().put(team);
        stores().spaces().reloadSpaces();
        stores().setCurrentAccountEmail(QStringLiteral("ann@example.org"));
        ASSERT_FALSE(stores().canEdit());
        m_pen->editRightChanged();
    }

    std::unique_ptr<FakePenHost> m_host;
    std::unique_ptr<CanvasUndoHistory> m_undo;
    FakePenTime *m_time = nullptr;
    std::unique_ptr<PenLayer> m_pen;
};

// The corners joined as a hand draws them (an event every 8 ms): slowing down into each corner,
// lingering there for a few events that wobble by a pixel, and speeding up out of it; back to
// the first corner when closed.
QList<QPointF> handDrawn(const QList<QPointF> &corners, int perSide, bool close = true)
{
    QList<QPointF> out;
    const qsizetype sides = close ? corners.size() : corners.size() - 1;
    for (qsizetype s = 0; s < sides; ++s) {
        const QPointF a = corners[s];
        const QPointF b = corners[(s + 1) % corners.size()];
        if (s > 0)
            for (int i = 0; i < 12; ++i)
                out.append(a + QPointF(i % 2, 0));
        for (int i = 0; i < perSide; ++i) {
            const double t = double(i) / perSide;
            out.append(a + (b - a) * (t * t * (3 - 2 * t)));
        }
    }
    out.append(close ? corners.first() : corners.last());
    return out;
}

// A rectangle of 200 × 120 drawn clockwise from its top-left corner at (100, 100).
QList<QPointF> rectangleStroke()
{
    return handDrawn({{100, 100}, {300, 100}, {300, 220}, {100, 220}}, 20);
}

TEST(PenSmootherNumbersTest, FollowsTheOneEuroFilterStepByStep)
{
    // Worked through by hand with the filter's constants: 1 Hz, beta 0.012, 1 Hz, 60 Hz.
    PenSmoother s;
    EXPECT_EQ(s.smooth({0, 0}, 0), QPointF(0, 0));
    expectNear(s.smooth({10, 0}, 16'667), {4.619907454179, 0}, 1e-9);
    expectNear(s.smooth({20, 5}, 33'334), {11.896526404638, 2.365596607686}, 1e-9);
    expectNear(s.smooth({20, 5}, 41'334), {14.382405591670, 3.173744926569}, 1e-9);
}

TEST_F(PenLayerTest, TheFirstPointIsThePressAndTheStrokeIsShownWhileDrawing)
{
    m_host->viewport = {{50, 20}, 2.0};
    m_pen->startPenStroke({150, 120});
    ASSERT_TRUE(m_pen->strokeInProgress());
    EXPECT_EQ(*m_pen->currentStroke(), (QList<QPointF> {{50, 50}}));
    m_time->advanceMs(8);
    m_pen->appendPenPoint({170, 120});
    ASSERT_EQ(m_pen->currentStroke()->size(), 2);
    // Smoothed: on the way, not yet at the pointer.
    EXPECT_GT(m_pen->currentStroke()->last().x(), 50);
    EXPECT_LT(m_pen->currentStroke()->last().x(), 60);
    EXPECT_EQ(m_host->live, m_pen->currentStroke());
}

TEST_F(PenLayerTest, IdleTimerKeepsThroughJitterAndRestartsBeyondIt)
{
    m_pen->startPenStroke({100, 100});
    const qint64 armed = *m_time->idleDue;
    EXPECT_EQ(armed, m_time->now + PenLayer::kIdleMs * 1000);
    // Jitter of up to 4 px round the anchor never restarts the pending timer.
    for (QPointF p : {QPointF(103, 100), QPointF(100, 104), QPointF(97.2, 102.8)}) {
        m_time->advanceMs(20);
        m_pen->appendPenPoint(p);
        EXPECT_EQ(m_time->idleDue, armed);
        EXPECT_EQ(m_pen->idleAnchor(), QPointF(100, 100));
    }
    // Beyond it the timer starts again from the new place.
    m_time->advanceMs(20);
    m_pen->appendPenPoint({105, 100});
    EXPECT_EQ(m_time->idleDue, m_time->now + PenLayer::kIdleMs * 1000);
    EXPECT_EQ(m_pen->idleAnchor(), QPointF(105, 100));
}

TEST_F(PenLayerTest, RecentMovementPostponesRecognitionInStepsOf150ms)
{
    draw(rectangleStroke());
    // Small movements within the jitter keep the timer, but they are movement all the same.
    const QPointF last = rectangleStroke().last();
    for (int i = 0; i < 40; ++i) {
        m_time->advanceMs(10);
        m_pen->appendPenPoint(last + QPointF(i % 2 ? 1.5 : 0, 0));
    }
    // 400 ms after the anchor the timer found the pen moving less than 150 ms before.
    EXPECT_FALSE(m_pen->shapeMorph());
    ASSERT_TRUE(m_time->idleDue);
    EXPECT_LE(*m_time->idleDue - m_time->now, PenLayer::kRecheckMs * 1000);
    // Resting now: the next check finds the pen still and the morph begins.
    m_time->advanceMs(PenLayer::kRecheckMs + 20);
    ASSERT_TRUE(m_pen->shapeMorph());
    EXPECT_TRUE(m_pen->morphRunning());
    EXPECT_EQ(m_pen->shapeMorph()->shape.kind, StiftForm::rechteck);
}

TEST_F(PenLayerTest, AMoveDuringTheMorphCancelsItAndTheStrokeGrowsOn)
{
    draw(rectangleStroke());
    m_time->advanceMs(PenLayer::kIdleMs + 20);
    ASSERT_TRUE(m_pen->morphRunning());
    EXPECT_EQ(m_host->morph, m_pen->shapeMorph());
    const qsizetype before = m_pen->currentStroke()->size();
    // The timer has fired, so even a tiny move counts.
    m_pen->appendPenPoint(rectangleStroke().last() + QPointF(0.5, 0));
    EXPECT_FALSE(m_pen->shapeMorph());
    EXPECT_FALSE(m_host->morph);
    EXPECT_EQ(m_pen->currentStroke()->size(), before + 1);
    EXPECT_EQ(m_time->idleDue, m_time->now + PenLayer::kIdleMs * 1000);
}

TEST_F(PenLayerTest, TheMorphEasesIntoTheShapeWhichIsThenHeldAndStored)
{
    draw(rectangleStroke());
    m_time->advanceMs(PenLayer::kIdleMs + 10);
    ASSERT_TRUE(m_pen->morphRunning());
    EXPECT_EQ(m_pen->shapeMorph()->strokeSamples.size(), m_pen->currentStroke()->size());
    m_time->advanceMs(100);
    const double early = m_pen->shapeMorph()->progress;
    EXPECT_GT(early, 100.0 / 260); // an ease-out runs ahead of the clock
    EXPECT_FALSE(m_pen->shapeHeld());
    m_time->advanceMs(200);
    EXPECT_EQ(m_pen->shapeMorph()->progress, 1);
    ASSERT_TRUE(m_pen->shapeHeld());
    EXPECT_EQ(*m_pen->drawnShape(), *m_pen->heldShape());
    // The hold began at the last pointer, the stroke's end on the top-left corner.
    EXPECT_NEAR(m_pen->holdStartDistance(),
        distance(QPointF(100, 100), shapeCentroid(*m_pen->heldShape())), 1e-9);
    // Held, moves adjust the shape instead of adding points.
    const qsizetype points = m_pen->currentStroke()->size();
    m_pen->appendPenPoint({400, 400});
    EXPECT_EQ(m_pen->currentStroke()->size(), points);

    m_pen->commitPenStroke();
    const auto nodes = penNodes();
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes[0].size, "rechteck");
    EXPECT_EQ(nodes[0].penPoints, "0,0 1,1");
    EXPECT_FALSE(m_pen->strokeInProgress());
    EXPECT_FALSE(m_pen->shapeMorph());
    EXPECT_FALSE(m_pen->shapeHeld());
    EXPECT_FALSE(m_host->live);
    EXPECT_FALSE(m_time->idleDue);
}

TEST_F(PenLayerTest, ReleasingDuringTheMorphStoresTheShape)
{
    draw(rectangleStroke());
    m_time->advanceMs(PenLayer::kIdleMs + 100);
    ASSERT_TRUE(m_pen->morphRunning());
    EXPECT_TRUE(m_pen->recognisedShapeShown());
    m_pen->commitPenStroke();
    ASSERT_EQ(penNodes().size(), 1);
    EXPECT_EQ(penNodes()[0].size, "rechteck");
    // The morph's completion finds nothing left to hold.
    m_time->advanceMs(400);
    EXPECT_FALSE(m_pen->shapeHeld());
    EXPECT_FALSE(m_host->morph);
}

TEST_F(PenLayerTest, CommitWritesThePenNodeFields)
{
    m_host->color = 0xFF112233;
    m_host->width = 5;
    draw({{10, 20}, {30, 20}, {20, 35}, {60, 80}});
    const QList<QPointF> drawn = *m_pen->currentStroke();
    m_pen->commitPenStroke(); // before any recognition: the stroke as drawn
    const auto nodes = penNodes();
    ASSERT_EQ(nodes.size(), 1);
    const BrainstormNode &n = nodes[0];
    const EncodedStroke expected = encodeStrokePoints(drawn);
    EXPECT_EQ(n.mindmapId, "b1");
    EXPECT_EQ(n.shape, "pen");
    EXPECT_EQ(n.size, "kurve");
    EXPECT_EQ(n.label, "");
    EXPECT_EQ(n.penPoints, expected.text);
    EXPECT_DOUBLE_EQ(n.x, expected.box.minX);
    EXPECT_DOUBLE_EQ(n.y, expected.box.minY);
    EXPECT_DOUBLE_EQ(n.width, expected.box.width());
    EXPECT_DOUBLE_EQ(n.height, expected.box.height());
    EXPECT_EQ(n.colorIndex, qint64(0xFF112233));
    EXPECT_EQ(n.strokeWidth, 5);
    EXPECT_EQ(n.rotation, 0);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_TRUE(m_usage.contains("action.pen_draw"));
    EXPECT_TRUE(m_usage.contains("action.node_create"));
    // Read back, the points are those drawn (to five decimals of the box).
    const QList<QPointF> back = strokePoints(n);
    ASSERT_EQ(back.size(), drawn.size());
    for (qsizetype i = 0; i < back.size(); ++i)
        expectNear(back[i], drawn[i], 1e-3);
}

TEST_F(PenLayerTest, NothingIsStoredForAClickOrWithoutABrainstorm)
{
    m_pen->startPenStroke({10, 10});
    m_pen->commitPenStroke();
    EXPECT_TRUE(penNodes().isEmpty());
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_FALSE(m_pen->strokeInProgress());
    EXPECT_FALSE(m_time->idleDue);

    stores().setSelectedBrainstormId(QStringLiteral("gone"));
    draw({{10, 10}, {40, 40}, {80, 10}});
    m_pen->commitPenStroke();
    EXPECT_TRUE(penNodes().isEmpty());
    EXPECT_FALSE(m_host->live);
}

TEST_F(PenLayerTest, WithoutTheEditRightNoStrokeStartsAndOneInProgressIsCleared)
{
    draw({{10, 10}, {40, 40}, {80, 10}});
    ASSERT_TRUE(m_time->idleDue);
    becomeViewer();
    EXPECT_FALSE(m_pen->strokeInProgress());
    EXPECT_FALSE(m_host->live);
    EXPECT_FALSE(m_time->idleDue);

    EXPECT_FALSE(m_pen->isPenDrawAllowed({10, 10}, false));
    m_pen->startPenStroke({10, 10});
    EXPECT_FALSE(m_pen->strokeInProgress());
    m_pen->commitPenStroke();
    EXPECT_TRUE(penNodes().isEmpty());
}

TEST_F(PenLayerTest, AllowRules)
{
    storeNodes({testing::box("n", 100, 100, 100, 50)});
    m_host->selected = {"n"}; // screen box 100 … 200 × 100 … 150 at zoom 1
    struct Case
    {
        const char *what;
        QPointF point;
        bool shift;
        bool penMode;
        bool multiEdit;
        bool allowed;
    };
    const Case cases[] = {
        {"far from the selection", {400, 400}, false, true, false, true},
        {"Shift held", {400, 400}, true, true, false, false},
        {"pen mode off", {400, 400}, false, false, false, false},
        {"multi-node edit", {400, 400}, false, true, true, false},
        {"16 px right of the box", {216, 120}, false, true, false, false},
        {"17 px right of the box", {217, 120}, false, true, false, true},
        {"16 px above the box", {150, 84}, false, true, false, false},
        {"inside the box", {150, 120}, false, true, false, false},
    };
    for (const Case &c : cases) {
        m_host->penMode = c.penMode;
        m_host->multiEdit = c.multiEdit;
        EXPECT_EQ(m_pen->isPenDrawAllowed(c.point, c.shift), c.allowed) << c.what;
    }
}

TEST_F(PenLayerTest, AHandleOfTheSelectedCurveKeepsThePenAway)
{
    QList<QPointF> curve;
    for (int i = 0; i <= 40; ++i)
        curve.append(QPointF(500 + i * 10, 500));
    storePen("c", StiftForm::kurve, curve);
    m_host->selected = {"c"};
    m_host->viewport = {{-400, -400}, 1.0}; // the curve from (100, 100) on screen
    const auto handles = m_pen->curveHandlePoints();
    ASSERT_TRUE(handles);
    // 400 units at 130 px apart: round(3.08) = 3 steps, 4 handles.
    EXPECT_EQ(handles->indices, (QList<int> {0, 13, 27, 40}));
    // The selection box of a single curve is its own box, so only points outside it count.
    const QPointF end = m_host->viewport.toScreen(handles->points.last());
    EXPECT_TRUE(m_pen->hitCurveHandle(end + QPointF(12, 0)));
    EXPECT_FALSE(m_pen->hitCurveHandle(end + QPointF(13, 0)));
    EXPECT_FALSE(m_pen->isPenDrawAllowed(end + QPointF(12, 0), false));
}

TEST_F(PenLayerTest, CurveHandlesAreSpacedByLengthAndZoom)
{
    struct Case
    {
        double length;
        double zoom;
        qsizetype handles;
    };
    // k = round(length × zoom / 130) clamped to 2 … 6, one handle more than steps.
    const Case cases[] = {{100, 1, 3}, {520, 1, 5}, {520, 2, 7}, {5000, 1, 7}, {50, 0.5, 3}};
    for (const Case &c : cases) {
        QList<QPointF> points;
        for (int i = 0; i <= 100; ++i)
            points.append(QPointF(c.length * i / 100, (i % 2) * 0.001));
        storePen("c", StiftForm::kurve, points);
        m_host->selected = {"c"};
        m_host->viewport = {{}, c.zoom};
        const auto handles = m_pen->curveHandlePoints();
        ASSERT_TRUE(handles);
        EXPECT_EQ(handles->indices.size(), c.handles) << c.length << " at " << c.zoom;
        EXPECT_EQ(handles->indices.first(), 0);
        EXPECT_EQ(handles->indices.last(), 100);
    }
    // Only a single selected free curve has handles.
    storePen("l", StiftForm::linie, {{0, 0}, {100, 0}});
    m_host->selected = {"l"};
    EXPECT_FALSE(m_pen->curveHandlePoints());
    m_host->selected = {"c", "l"};
    EXPECT_FALSE(m_pen->curveHandlePoints());
}

TEST_F(PenLayerTest, EraserReachFollowsThePenWidthAndTheZoom)
{
    struct Case
    {
        double width;
        double zoom;
        double reachPx;
    };
    for (const Case &c : {Case {2, 1, 6}, Case {5, 1, 10}, Case {1, 1, 6}, Case {5, 2, 10}}) {
        storePen("l", StiftForm::linie, {{0, 100}, {200, 100}});
        m_host->width = c.width;
        m_host->viewport = {{}, c.zoom};
        const double lineY = 100 * c.zoom;
        m_pen->eraseStrokesAt({50, lineY + c.reachPx + 0.25});
        EXPECT_EQ(penNodes().size(), 1) << c.width << " at " << c.zoom;
        m_pen->eraseStrokesAt({50, lineY + c.reachPx - 0.25});
        EXPECT_TRUE(penNodes().isEmpty()) << c.width << " at " << c.zoom;
    }
}

TEST_F(PenLayerTest, EachErasingEventIsOneUndoStep)
{
    storePen("a", StiftForm::linie, {{0, 100}, {200, 100}});
    storePen("b", StiftForm::linie, {{0, 200}, {200, 200}});
    storeNodes({testing::box("text", 0, 300)});
    m_pen->eraseStrokesAt({50, 300}); // a text node is never erased
    EXPECT_EQ(undoSteps(), 0);
    m_pen->eraseStrokesAt({50, 100});
    m_pen->eraseStrokesAt({50, 200});
    EXPECT_TRUE(penNodes().isEmpty());
    EXPECT_EQ(undoSteps(), 2);

    storePen("c", StiftForm::linie, {{0, 0}, {200, 200}});
    storePen("d", StiftForm::linie, {{0, 200}, {200, 0}});
    m_pen->eraseStrokesAt({100, 100}); // where they cross
    EXPECT_TRUE(penNodes().isEmpty());
    EXPECT_EQ(undoSteps(), 3);
}

TEST_F(PenLayerTest, HitTestsFollowEachKindAndFindTheTopmostStroke)
{
    struct Case
    {
        StiftForm kind;
        QList<QPointF> points;
        QPointF probe;
        bool hit;
    };
    const Case cases[] = {
        // Ellipses and rectangles along their box, also near a corner outside the oval.
        {StiftForm::ellipse, {{100, 100}, {200, 160}}, {102, 102}, true},
        {StiftForm::ellipse, {{100, 100}, {200, 160}}, {150, 130}, false},
        {StiftForm::rechteck, {{100, 100}, {200, 160}}, {200, 130}, true},
        // An arc along the chord from its end back to its start.
        {StiftForm::bogen, {{100, 100}, {150, 60}, {200, 100}}, {150, 105}, true},
        // Open kinds are not closed.
        {StiftForm::linie, {{100, 100}, {200, 100}}, {150, 111}, true},
        {StiftForm::linie, {{100, 100}, {200, 100}}, {150, 113}, false},
        {StiftForm::kurve, {{100, 100}, {150, 150}, {200, 100}}, {150, 100}, false},
        {StiftForm::dreieck, {{100, 100}, {150, 150}, {200, 100}}, {150, 100}, true},
    };
    for (const Case &c : cases) {
        storePen("p", c.kind, c.points);
        EXPECT_EQ(m_pen->hitPenNode(c.probe).has_value(), c.hit)
            << model::enumName(c.kind).toStdString() << " at " << c.probe.x() << "," << c.probe.y();
        stores().nodes().deleteNode("p");
    }
    // 12 px reach, in canvas units at the zoom.
    storePen("a-low", StiftForm::linie, {{0, 100}, {200, 100}});
    storePen("b-high", StiftForm::linie, {{0, 104}, {200, 104}});
    EXPECT_EQ(m_pen->hitPenNode({50, 102}), "b-high"); // the later one lies on top
    m_host->viewport = {{}, 2.0};
    EXPECT_EQ(m_pen->hitPenNode({100, 220}), "b-high"); // 6 units from y 104 at zoom 2
    EXPECT_EQ(m_pen->hitPenNode({100, 221}), std::nullopt);
}

TEST_F(PenLayerTest, AHeldClosedShapeScalesOutsideTheDeadZone)
{
    ASSERT_TRUE(drawAndHold(rectangleStroke()));
    const RecognizedShape held = *m_pen->heldShape();
    const QPointF c = shapeCentroid(held);
    const double start = m_pen->holdStartDistance();
    // Within 25 px of where the shape became held (the top-left corner) nothing changes.
    m_pen->adjustHeldShape({100, 124});
    EXPECT_EQ(*m_pen->drawnShape(), held);
    // Beyond it the shape scales with the pointer's distance from its centroid.
    const QPointF far = c + (QPointF(100, 100) - c) * 1.5;
    m_pen->adjustHeldShape(far);
    ASSERT_TRUE(m_pen->drawnShape());
    expectNear(m_pen->drawnShape()->points[0], c + (held.points[0] - c) * 1.5);
    EXPECT_EQ(m_host->morph, ShapeMorph::shown(*m_pen->drawnShape()));
    // Back in the dead zone: the shape stays as last adjusted, for every move there.
    const RecognizedShape adjusted = *m_pen->drawnShape();
    m_pen->adjustHeldShape({110, 105});
    EXPECT_EQ(*m_pen->drawnShape(), adjusted);
    // Scaling is clamped to 0.2 … 6 times the held size.
    m_pen->adjustHeldShape(c + QPointF(0.5, 0));
    EXPECT_NEAR(
        distance(m_pen->drawnShape()->points[0], c), distance(held.points[0], c) * 0.2, 1e-6);
    m_pen->adjustHeldShape(c + QPointF(start * 10, 0));
    EXPECT_NEAR(distance(m_pen->drawnShape()->points[0], c), distance(held.points[0], c) * 6, 1e-6);
    EXPECT_EQ(*m_pen->heldShape(), held);
    // Shift squares it on the same centre.
    m_host->shift = true;
    m_pen->adjustHeldShape(far);
    const auto &square = m_pen->drawnShape()->points;
    EXPECT_NEAR(square[1].x() - square[0].x(), square[1].y() - square[0].y(), 1e-9);
    expectNear(shapeCentroid(*m_pen->drawnShape()), c);

    m_pen->commitPenStroke();
    ASSERT_EQ(penNodes().size(), 1);
    EXPECT_EQ(penNodes()[0].size, "rechteck");
    EXPECT_NEAR(penNodes()[0].width, penNodes()[0].height, 1e-4);
}

TEST_F(PenLayerTest, ARecognisedLineKeepsItsDirection)
{
    // Drawn from the bottom left to the top right.
    QList<QPointF> line;
    for (int i = 0; i <= 30; ++i)
        line.append(QPointF(100 + i * 8, 400 - i * 5));
    ASSERT_TRUE(drawAndHold(line));
    m_pen->commitPenStroke();
    ASSERT_EQ(penNodes().size(), 1);
    EXPECT_EQ(penNodes()[0].size, "linie");
    EXPECT_EQ(penNodes()[0].penPoints, "0,1 1,0");
}

TEST_F(PenLayerTest, EscapeDropsTheStrokeItsTimerAndItsShape)
{
    ASSERT_TRUE(drawAndHold(rectangleStroke()));
    m_pen->cancelStroke();
    EXPECT_FALSE(m_pen->strokeInProgress());
    EXPECT_FALSE(m_pen->shapeHeld());
    EXPECT_FALSE(m_host->live);
    EXPECT_FALSE(m_host->morph);
    EXPECT_FALSE(m_time->idleDue);
    m_pen->commitPenStroke();
    EXPECT_TRUE(penNodes().isEmpty());
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(PenLayerTest, AHeldLineSwingsItsEndWithThePointer)
{
    m_host->viewport = {{}, 2.0};
    QList<QPointF> line;
    for (int i = 0; i <= 30; ++i)
        line.append(QPointF(100 + i * 10, 300));
    ASSERT_TRUE(drawAndHold(line));
    const RecognizedShape held = *m_pen->heldShape();
    ASSERT_EQ(held.kind, StiftForm::linie);
    // Leaving the dead zone sets the anchor; from there the end follows the pointer.
    m_pen->adjustHeldShape({400, 330});
    expectNear(m_pen->drawnShape()->points.last(), held.points.last());
    m_pen->adjustHeldShape({400, 390});
    expectNear(m_pen->drawnShape()->points.first(), held.points.first());
    expectNear(m_pen->drawnShape()->points.last(), held.points.last() + QPointF(0, 30));
    // Shift snaps it to a multiple of 15° with its length kept.
    m_host->shift = true;
    m_pen->adjustHeldShape({400, 390});
    const QPointF d = m_pen->drawnShape()->points.last() - held.points.first();
    const double degrees = std::atan2(d.y(), d.x()) * 180 / std::numbers::pi;
    EXPECT_NEAR(std::remainder(degrees, 15.0), 0, 1e-9);
}

TEST_F(PenLayerTest, AStrokeMoveIsShownAtEveryStepAndStoredOnce)
{
    storePen("p", StiftForm::linie, {{100, 100}, {200, 100}});
    m_host->viewport = {{}, 2.0};
    QList<std::optional<NodeDraft>> relayed;
    m_pen->setDraftRelay(
        [&](const QString &, const std::optional<NodeDraft> &d) { relayed.append(d); });
    const quint64 fileBefore = fileLengths().value("mindmap_nodes");

    // A press and release without movement changes nothing.
    ASSERT_EQ(m_pen->hitPenNode({300, 200}), "p");
    m_pen->startStrokeMove("p", {300, 200});
    EXPECT_TRUE(m_pen->strokeMoving());
    m_pen->endStrokeMove();
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_TRUE(relayed.isEmpty());

    m_pen->startStrokeMove("p", {300, 200});
    for (int step = 1; step <= 3; ++step) {
        m_pen->moveStroke({300.0 + 10 * step, 200});
        EXPECT_DOUBLE_EQ(m_host->penCanvasNodes()[0].x, 100 + 5 * step);
        EXPECT_DOUBLE_EQ(stored("p")->x, 100); // not yet stored
    }
    EXPECT_EQ(fileLengths().value("mindmap_nodes"), fileBefore);
    m_pen->endStrokeMove();
    EXPECT_FALSE(m_pen->strokeMoving());
    EXPECT_DOUBLE_EQ(stored("p")->x, 115);
    EXPECT_DOUBLE_EQ(stored("p")->y, 100);
    EXPECT_EQ(undoSteps(), 1);
    ASSERT_EQ(relayed.size(), 4);
    EXPECT_EQ(relayed[2]->x, 115);
    EXPECT_FALSE(relayed[3]);

    // Undo puts it back where it was.
    ASSERT_TRUE(m_undo->undo());
    EXPECT_DOUBLE_EQ(stored("p")->x, 100);
}

TEST_F(PenLayerTest, AStrokeMoveNeedsTheEditRightAndAStrokeThatStillExists)
{
    storePen("p", StiftForm::linie, {{100, 100}, {200, 100}});
    m_pen->startStrokeMove("p", {150, 100});
    m_pen->moveStroke({160, 100});
    EXPECT_DOUBLE_EQ(m_host->penCanvasNodes()[0].x, 110);
    // Losing the right ends the move: the preview goes, nothing is stored, no step is left.
    becomeViewer();
    EXPECT_FALSE(m_pen->strokeMoving());
    EXPECT_DOUBLE_EQ(stored("p")->x, 100);
    EXPECT_EQ(m_undo->hasOpenGroup(), false);
    m_pen->startStrokeMove("p", {150, 100});
    EXPECT_FALSE(m_pen->strokeMoving());
}

TEST_F(PenLayerTest, AStrokeDeletedDuringItsMoveIsNotBroughtBack)
{
    storePen("p", StiftForm::linie, {{100, 100}, {200, 100}});
    m_pen->startStrokeMove("p", {150, 100});
    m_pen->moveStroke({160, 100});
    stores().nodeRepository().deleteNodeTree("p"); // a co-worker's delete arrives
    stores().nodes().reloadNodes();
    m_pen->moveStroke({170, 100});
    m_pen->endStrokeMove();
    EXPECT_FALSE(stored("p"));
    EXPECT_FALSE(m_undo->hasOpenGroup());
}

TEST_F(PenLayerTest, ReshapingACurveByItsMiddleHandleStoresOnceAtTheRelease)
{
    QList<QPointF> points;
    for (int i = 0; i <= 52; ++i)
        points.append(QPointF(100 + i * 10, 300));
    storePen("c", StiftForm::kurve, points);
    m_host->selected = {"c"};
    const auto handles = m_pen->curveHandlePoints();
    ASSERT_TRUE(handles);
    ASSERT_EQ(handles->indices, (QList<int> {0, 13, 26, 39, 52})); // 520 px: 4 steps
    const QString before = *stored("c")->penPoints;

    // A grab and release without movement leaves no step.
    ASSERT_TRUE(m_pen->grabCurveHandle({360, 305}));
    m_pen->commitCurveReshape();
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_FALSE(m_pen->curveHandleDragging());

    ASSERT_TRUE(m_pen->grabCurveHandle({360, 305}));
    EXPECT_TRUE(m_pen->curveHandleDragging());
    m_pen->reshapeCurve({360, 340});
    m_pen->reshapeCurve({360, 360});
    EXPECT_EQ(stored("c")->penPoints, before); // shown, not yet stored
    // The handles stay those of the grab while the drag lasts.
    EXPECT_EQ(m_pen->curveHandlePoints()->indices, handles->indices);
    const QList<QPointF> shown = strokePoints(m_host->penCanvasNodes()[0]);
    ASSERT_EQ(shown.size(), 53);
    // Read back from five decimals of the 520-unit box: within 0.01.
    expectNear(shown[26], {360, 360}, 0.01); // the grabbed point fully
    EXPECT_GT(shown[20].y(), 300.5); // its neighbours partly
    EXPECT_LT(shown[20].y(), 359);
    EXPECT_GT(shown[32].y(), 300.5);
    expectNear(shown[13], {230, 300}, 0.01); // the neighbouring handles and beyond not at all
    expectNear(shown[0], {100, 300}, 0.01);
    expectNear(shown[45], {550, 300}, 0.01);
    m_pen->commitCurveReshape();
    const auto node = *stored("c");
    EXPECT_NE(node.penPoints, before);
    EXPECT_NEAR(node.height, 60, 1e-9);
    EXPECT_NEAR(node.y, 300, 1e-9);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(PenLayerTest, NoHandleIsGrabbedWithoutTheEditRightOrAwayFromTheHandles)
{
    QList<QPointF> points;
    for (int i = 0; i <= 40; ++i)
        points.append(QPointF(100 + i * 10, 300));
    storePen("c", StiftForm::kurve, points);
    m_host->selected = {"c"};
    EXPECT_FALSE(m_pen->grabCurveHandle({165, 300})); // between handles 0 and 13
    becomeViewer();
    m_host->selected = {"c"};
    EXPECT_FALSE(m_pen->grabCurveHandle({230, 300}));
}

TEST_F(PenLayerTest, ThePenCursorFollowsInPenModeOnly)
{
    m_host->viewport = {{10, 10}, 2.0};
    m_pen->updatePenCursor(QPointF(30, 50));
    EXPECT_EQ(m_host->cursor, QPointF(10, 20));
    m_pen->updatePenCursor(std::nullopt);
    EXPECT_FALSE(m_host->cursor);
    m_host->penMode = false;
    m_pen->updatePenCursor(QPointF(30, 50));
    EXPECT_FALSE(m_host->cursor);
}

} // namespace
} // namespace tav::brainstorm
