/*
 * Exercises the pan-and-zoom arithmetic of a brainstorm canvas and the object that stores one view
 * per brainstorm. The first half calls free functions on plain values: a canvas point times zoom
 * plus pan gives a screen point, and decoding, zooming, fitting and centring all build on that
 * rule. The second half drives a keeper through a fake key-value store. Time is passed in as plain
 * millisecond numbers, so no test waits. There, restore comes first because it sets the owner a
 * save is written under, then setViewport, scheduleSave and poll follow.
 */
#include "brainstorm/logic/view/viewport.h"
#include "brainstorm/logic/view/viewport_keeper.h"

#include "store/value.h"

#include <gtest/gtest.h>

#include <QMap>

#include <cmath>
#include <limits>

namespace tav::brainstorm {
namespace {

using store::Value;

// Sets just the geometry; every other field keeps the node's default.
model::BrainstormNode box(double x, double y, double w, double h)
{
    model::BrainstormNode n;
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    return n;
}

TEST(ViewportTest, TransformsRoundTripAndShowTheVisibleRect)
{
    // x: 10 * 2.5 + 120 = 145; y: 20 * 2.5 - 40 = 10. The visible rect runs the other way: its
    // left edge is (0 - 120) / 2.5 = -48 and its width 1000 / 2.5 = 400.
    const Viewport v {{120, -40}, 2.5};
    EXPECT_EQ(v.toScreen(QPointF(10, 20)), QPointF(145, 10));
    EXPECT_EQ(v.toCanvas(QPointF(145, 10)), QPointF(10, 20));
    EXPECT_EQ(v.toScreen(QRectF(0, 0, 100, 40)), QRectF(120, -40, 250, 100));
    EXPECT_EQ(v.visibleCanvasRect(QSizeF(1000, 500)), QRectF(-48, 16, 400, 200));
}

TEST(ViewportTest, StoredViewportsDecodeOrFallBackToTheDefault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *what;
        Value stored;
        Viewport expected;
    };
    const Viewport def;
    // A value decodes only as a list of exactly three finite numbers with a zoom above zero; one
    // bad element drops the whole view, not just that element. The zoom limits are not applied
    // here, so a stored 9 stays 9.
    const Case cases[] = {
        {"three reals", Value::doubleList({120, -40, 2.5}), {{120, -40}, 2.5}},
        {"three ints", Value::intList({3, 4, 2}), {{3, 4}, 2}},
        {"mixed list", Value::list({Value(1), Value(2.5), Value(0.5)}), {{1, 2.5}, 0.5}},
        {"zoom kept unclamped", Value::doubleList({0, 0, 9}), {{0, 0}, 9}},
        {"missing", Value(), def},
        {"two numbers", Value::doubleList({1, 2}), def},
        {"four numbers", Value::doubleList({1, 2, 3, 4}), def},
        {"text", Value("1,2,3"), def},
        {"list with text", Value::list({Value(1), Value("2"), Value(3)}), def},
        {"zero zoom", Value::doubleList({1, 2, 0}), def},
        {"negative zoom", Value::doubleList({1, 2, -1}), def},
        {"nan zoom", Value::doubleList({1, 2, nan}), def},
        {"infinite zoom", Value::doubleList({1, 2, inf}), def},
        {"nan pan", Value::doubleList({nan, 2, 1}), def},
        {"infinite pan", Value::doubleList({1, -inf, 1}), def},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeViewport(c.stored), c.expected) << c.what;

    const Viewport v {{120, -40}, 2.5};
    EXPECT_EQ(decodeViewport(encodeViewport(v)), v);
    EXPECT_EQ(encodeViewport(v).asDoubleList(), (std::vector<double> {120, -40, 2.5}));
    EXPECT_EQ(viewportKey("abc"), "brainstormView:abc");
}

TEST(ViewportTest, ZoomKeepsTheFocalPointAndClamps)
{
    const Viewport v {{100, 50}, 1.0};
    const QPointF focal(300, 200);
    // The focal point lies over canvas point (200, 150). At zoom 2 it stays there only if the pan
    // becomes 300 - 400 = -100 and 200 - 300 = -100.
    const Viewport z = zoomedAround(v, focal, 2.0);
    EXPECT_DOUBLE_EQ(z.zoom, 2.0);
    EXPECT_NEAR((z.toScreen(v.toCanvas(focal)) - focal).manhattanLength(), 0, 1e-9);
    EXPECT_DOUBLE_EQ(zoomedAround(v, focal, 10).zoom, 4.0);
    EXPECT_DOUBLE_EQ(zoomedAround(v, focal, 0.001).zoom, 0.04);

    // Steps multiply instead of adding, so 0.1 in and 0.1 out cancel and bring back the starting
    // zoom.
    EXPECT_NEAR(zoomAfterSteps(1.0, 0.1), 1.15, 1e-12);
    EXPECT_NEAR(zoomAfterSteps(1.0, -0.1), 1 / 1.15, 1e-12);

    // The focal point: the pointer when asked for and inside, else the zoom centre.
    const QSizeF box(1000, 600);
    // The centre is that of the area right of an 80 wide band: (1000 + 80) / 2 = 540, not 500.
    EXPECT_EQ(zoomCentre(box), QPointF(540, 300));
    EXPECT_EQ(zoomFocal(true, {10, 10}, box), QPointF(10, 10));
    EXPECT_EQ(zoomFocal(true, {-1, 10}, box), QPointF(540, 300));
    EXPECT_EQ(zoomFocal(false, {10, 10}, box), QPointF(540, 300));
    // With no box there is no centre to compute, so the pointer is used even though it was not
    // asked for.
    EXPECT_EQ(zoomFocal(false, {10, 10}, std::nullopt), QPointF(10, 10));
}

TEST(ViewportTest, FitPutsTheBoundsAtTheFixedCorner)
{
    // Without nodes there are no bounds, so the result is empty and callers must check it before
    // use.
    EXPECT_FALSE(fitToView({}));
    // One node of 140 × 60: min(800 / 240, 600 / 160) = 3.33 …, clamped to 2.
    const auto one = fitToView({box(10, 20, 140, 60)});
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->zoom, 2.0);
    EXPECT_EQ(one->toScreen(QPointF(10, 20)), QPointF(130, 50));
    // A wide spread: the width decides; a huge one stops at 0.04.
    const auto wide = fitToView({box(0, 0, 100, 50), box(1500, 100, 100, 50)});
    ASSERT_TRUE(wide);
    // The bounds are 1600 wide, and 50 of margin on both sides makes 1700. The height would allow
    // 600 / 250 = 2.4, so the smaller ratio wins.
    EXPECT_DOUBLE_EQ(wide->zoom, 800.0 / 1700.0);
    EXPECT_DOUBLE_EQ(fitToView({box(0, 0, 1, 1), box(1e6, 0, 1, 1)})->zoom, 0.04);
}

TEST(ViewportTest, CentringPutsThePointRightOfTheBand)
{
    const QSizeF box(1080, 600);
    // The target is x = (1080 + 80) / 2 = 580 and y = 300, so the pan is 580 - 200 = 380 and 300 -
    // 100 = 200.
    const QPointF pan = panCentring({100, 50}, box, 2.0);
    EXPECT_EQ(Viewport({pan, 2.0}).toScreen(QPointF(100, 50)), QPointF(580, 300));
    EXPECT_DOUBLE_EQ(easeOut(0), 0);
    EXPECT_DOUBLE_EQ(easeOut(1), 1);
    EXPECT_GT(easeOut(0.5), 0.5); // ease-out runs ahead of linear
    EXPECT_NEAR(cubicTiming(0, 0, 1, 1, 0.3), 0.3, 1e-6); // the linear curve
}

// The stored "ui_state" values of the keeper, and each write in order.
struct FakeUiState
{
    QMap<QString, Value> values;
    QStringList writes;
    // The callbacks capture this, so a FakeUiState must not be copied or moved. The keeper is
    // declared last so that the map and list they use are built before it and destroyed after it.
    // An unknown key reads as an empty Value, which decodes to the default view.
    ViewportKeeper keeper {[this](const QString &k) { return values.value(k); },
        [this](const QString &k, const Value &v) {
            values[k] = v;
            writes.append(k);
        }};
};

TEST(ViewportKeeperTest, SavesFourHundredMillisecondsAfterTheLastRebuild)
{
    FakeUiState s;
    s.keeper.scheduleSave(0); // no owner: nothing pending
    EXPECT_FALSE(s.keeper.saveDueAt());

    s.keeper.restore("a");
    EXPECT_EQ(s.keeper.viewport(), Viewport {});
    s.keeper.setViewport({{5, 6}, 1.5});
    // Due at 1400 at first; the second call replaces that with 1300 + 400 = 1700 instead of adding
    // another save.
    s.keeper.scheduleSave(1000);
    s.keeper.scheduleSave(1300); // a later rebuild pushes the save on
    // Ticks that come early save nothing and say how long is left.
    EXPECT_EQ(s.keeper.poll(1400), 300);
    EXPECT_EQ(s.keeper.poll(1699), 1);
    EXPECT_TRUE(s.writes.isEmpty());
    EXPECT_EQ(s.keeper.poll(1700), std::nullopt);
    EXPECT_EQ(s.writes, QStringList {"brainstormView:a"});
    EXPECT_EQ(decodeViewport(s.values["brainstormView:a"]), Viewport({{5, 6}, 1.5}));
    EXPECT_FALSE(s.keeper.saveDueAt());
    EXPECT_EQ(s.keeper.poll(5000), std::nullopt); // fired once only
    EXPECT_EQ(s.writes.size(), 1);
}

TEST(ViewportKeeperTest, SwitchSavesTheOldAtOnceAndRestoresTheNew)
{
    FakeUiState s;
    s.values["brainstormView:b"] = Value::doubleList({120, -40, 2.5});
    s.keeper.restore("a");
    s.keeper.setViewport({{1, 2}, 3});
    s.keeper.scheduleSave(0);

    s.keeper.switched(QString("a"), QString("a")); // the same id: nothing
    EXPECT_TRUE(s.writes.isEmpty());

    // The order matters: the current view must be written under a before b's view replaces it in
    // the keeper.
    s.keeper.switched(QString("a"), QString("b"));
    EXPECT_EQ(s.writes, QStringList {"brainstormView:a"}); // at once, nothing under b
    EXPECT_FALSE(s.keeper.saveDueAt()); // the pending save was cancelled
    EXPECT_EQ(s.keeper.ownerId(), QString("b"));
    EXPECT_EQ(s.keeper.viewport(), Viewport({{120, -40}, 2.5}));

    // Back to a: the same pan and zoom return.
    s.keeper.switched(QString("b"), QString("a"));
    EXPECT_EQ(s.keeper.viewport(), Viewport({{1, 2}, 3}));

    // Deselecting saves and keeps writing under the old owner.
    s.keeper.setViewport({{7, 7}, 1});
    // With no new brainstorm there is nothing to restore, so the owner stays and later saves still
    // have a key.
    s.keeper.switched(QString("a"), std::nullopt);
    EXPECT_EQ(s.keeper.ownerId(), QString("a"));
    EXPECT_EQ(decodeViewport(s.values["brainstormView:a"]), Viewport({{7, 7}, 1}));
}

TEST(ViewportKeeperTest, DisposeSavesOnceAndThenStaysQuiet)
{
    FakeUiState s;
    s.keeper.restore("a");
    s.keeper.setViewport({{9, 9}, 2});
    s.keeper.scheduleSave(0);
    s.keeper.dispose(); // closing 100 ms after a pan still writes it
    EXPECT_EQ(s.writes, QStringList {"brainstormView:a"});
    EXPECT_EQ(decodeViewport(s.values["brainstormView:a"]), Viewport({{9, 9}, 2}));
    // Each of these calls could write on a live keeper; poll(1000), for one, lies well past 10 +
    // 400. The owner staying a shows that the switch was ignored as well.
    s.keeper.scheduleSave(10);
    s.keeper.poll(1000);
    s.keeper.save();
    s.keeper.switched(QString("a"), QString("b"));
    s.keeper.dispose();
    EXPECT_EQ(s.writes.size(), 1);
    EXPECT_EQ(s.keeper.ownerId(), QString("a"));
}

} // namespace
} // namespace tav::brainstorm
