// The overlays that show co-workers: pointers with name tags, edge indicators and the dots of
// who else looks at a document.

#include "ui/presence/item_presence_badge.h"
#include "ui/presence/offscreen_peer_layer.h"
#include "ui/presence/remote_cursor_layer.h"

#include <QGraphicsEffect>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace tav::ui {
namespace {

DateTime at(double seconds)
{
    return DateTime(qint64(seconds * 1'000'000), true);
}

RemoteCursorInput pointer(qint64 client, QPointF position, DateTime seen, QString name = "Ann Lee")
{
    return RemoteCursorInput {
        client, {name, QString(), std::nullopt, QColor(0xF4, 0x72, 0xB6)}, position, seen};
}

class RemoteCursorLayerTest : public ::testing::Test
{
protected:
    RemoteCursorLayerTest()
    {
        host.resize(800, 600);
        layer = new RemoteCursorLayer(clock, &host);
        layer->setGeometry(host.rect());
        host.show();
    }
    FakeClock clock {at(0)};
    QWidget host;
    RemoteCursorLayer *layer = nullptr;
};

TEST_F(RemoteCursorLayerTest, APointerWithoutNewsFadesAfterTenSecondsAndComesBackAtOnce)
{
    layer->setCursors({pointer(1, {100, 100}, at(0))}, 1);
    RemoteCursorEntry *entry = layer->entry(1);
    ASSERT_TRUE(entry);
    clock.set(at(9.9));
    layer->refresh();
    EXPECT_TRUE(entry->isShown());
    EXPECT_EQ(entry->opacity(), 1);
    // Drawn through the opacity effect only while it fades or is faded.
    const auto throughEffect = [&] { return entry->cursor()->graphicsEffect()->isEnabled(); };
    EXPECT_FALSE(throughEffect());

    // No message: the once-a-second refresh alone fades it, over 200 ms.
    clock.set(at(10));
    layer->refresh();
    EXPECT_FALSE(entry->isShown());
    EXPECT_EQ(entry->opacity(), 1); // it fades, it does not vanish
    EXPECT_TRUE(throughEffect());
    EXPECT_TRUE(QTest::qWaitFor([&] { return entry->opacity() < 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return entry->opacity() == 0; }, 5000));

    // News: shown again at once, in the same entry.
    layer->setCursors({pointer(1, {100, 100}, at(10))}, 1);
    EXPECT_EQ(layer->entry(1), entry);
    EXPECT_TRUE(entry->isShown());
    EXPECT_EQ(entry->opacity(), 1);
    EXPECT_FALSE(throughEffect());
}

TEST_F(RemoteCursorLayerTest, ScaleFollowsTheZoomWithinBounds)
{
    struct Case
    {
        double zoom;
        double scale;
    };
    for (const Case c : {Case {2, 1.6}, Case {0.3, 0.6}, Case {1, 1}, Case {1.25, 1.25}}) {
        layer->setCursors({pointer(1, {10, 10}, at(0))}, c.zoom);
        EXPECT_DOUBLE_EQ(layer->entry(1)->scale(), c.scale) << c.zoom;
        // The widget covers the arrow and the avatar (34 by 40 of its 240 by 60 box) while the
        // name tag is hidden: a pointer's move repaints only that much of the view beneath.
        EXPECT_EQ(layer->entry(1)->cursor()->size(),
            QSize(int(std::ceil(34 * c.scale)), int(std::ceil(40 * c.scale))));
    }
}

TEST_F(RemoteCursorLayerTest, AnEntryKeepsItsWidgetAsThePeerMovesAndGlidesThere)
{
    layer->setCursors({pointer(1, {10, 10}, at(0)), pointer(2, {50, 50}, at(0))}, 1);
    RemoteCursor *first = layer->entry(1)->cursor();
    RemoteCursor *second = layer->entry(2)->cursor();
    layer->setCursors({pointer(2, {60, 60}, at(0)), pointer(1, {200, 100}, at(0))}, 1);
    EXPECT_EQ(layer->entry(1)->cursor(), first);
    EXPECT_EQ(layer->entry(2)->cursor(), second);
    EXPECT_NE(first->pos(), QPoint(200, 100)); // on its way,
    EXPECT_NE(first->pos(), QPoint(10, 10)); // its first step taken at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->pos() == QPoint(200, 100); }, 5000));
    // The peer left: its entry goes.
    layer->setCursors({pointer(2, {60, 60}, at(0))}, 1);
    EXPECT_EQ(layer->entry(1), nullptr);
    EXPECT_EQ(layer->clientIds(), QList<qint64>({2}));
}

TEST_F(RemoteCursorLayerTest, PointersRideAlongWithTheViewAndAGlideKeepsItsCourse)
{
    const auto pan = [](QPointF by) { return [by](QPointF p) { return p + by; }; };
    layer->setCursors({pointer(1, {100, 100}, at(0))}, 1);
    RemoteCursor *cursor = layer->entry(1)->cursor();
    // At rest: the pointer moves with the view at once, no glide.
    layer->followView(pan({50, -20}));
    layer->setCursors({pointer(1, {150, 80}, at(0))}, 1);
    EXPECT_EQ(cursor->pos(), QPoint(150, 80));
    // The view moves while the pointer glides to a new place: it is carried along at once and
    // goes on to the moved place.
    layer->setCursors({pointer(1, {350, 80}, at(0))}, 1);
    layer->followView(pan({0, 100}));
    layer->setCursors({pointer(1, {350, 180}, at(0))}, 1);
    EXPECT_EQ(cursor->pos().y(), 180);
    EXPECT_LT(cursor->pos().x(), 350);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cursor->pos() == QPoint(350, 180); }, 5000));
    // The once-a-second refresh keeps the moved place.
    layer->refresh();
    EXPECT_EQ(layer->entry(1)->position(), QPointF(350, 180));
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

TEST_F(RemoteCursorLayerTest, PointersAreStackedInPeerOrderAndRestackedOnlyWhenItChanges)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QList<RemoteCursorInput> both
        = {pointer(1, {100, 100}, at(0)), pointer(2, {300, 200}, at(0), "Bo Chen")};
    layer->setCursors(both, 1);
    const auto stackOf
        = [&](qint64 client) { return layer->children().indexOf(layer->entry(client)->cursor()); };
    EXPECT_LT(stackOf(1), stackOf(2));
    host.repaint();
    QCoreApplication::processEvents();
    PaintCounter counter;
    for (qint64 client : {1, 2})
        layer->entry(client)->cursor()->installEventFilter(&counter);

    // The same pointers again (a refresh for another peer's news): nothing is drawn anew. Each
    // restack repainted every pointer and the view beneath, hundreds of times a second.
    for (int i = 0; i < 3; ++i)
        layer->setCursors(both, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    // Another order: the later one goes above.
    layer->setCursors({both[1], both[0]}, 1);
    EXPECT_LT(stackOf(2), stackOf(1));
}

TEST_F(RemoteCursorLayerTest, TheNameTagShowsWhileTheMouseIsOverTheRow)
{
    layer->setCursors({pointer(1, {100, 100}, at(0))}, 1);
    RemoteCursor *cursor = layer->entry(1)->cursor();
    EXPECT_EQ(cursor->tagWidth(), 0);
    EXPECT_EQ(cursor->tagText(), QStringLiteral("Ann"));
    // The layer takes no mouse itself: the moves reach the widget beneath.
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseMove(&host, QPoint(100 + 12 + 11, 100 + 18 + 11)); // over the avatar
    EXPECT_TRUE(cursor->isHovered());
    EXPECT_TRUE(QTest::qWaitFor([&] { return cursor->tagWidth() > 20; }, 5000));
    QTest::mouseMove(&host, QPoint(400, 400));
    EXPECT_FALSE(cursor->isHovered());
    EXPECT_TRUE(QTest::qWaitFor([&] { return cursor->tagWidth() == 0; }, 5000));
}

TEST(OffscreenPeerLayer, IndicatorsForPointersOutOfSightAndAClickNamesThePoint)
{
    QWidget host;
    host.resize(400, 200);
    auto *layer = new OffscreenPeerLayer(&host);
    layer->setGeometry(host.rect());
    host.show();
    layer->setVisibleRect([](QSizeF size) { return QRectF(QPointF(0, 0), size); });
    const QColor color(0x22, 0xD3, 0xEE);
    layer->setPeers({{1, "Inside", color, {100, 100}}, {2, "Ann Lee", color, {2000, 100}},
        {3, "Bo", color, {200, -500}}, {4, "Cy", color, {-300, 100}},
        {5, "Di", color, {200, 900}}});
    const QList<OffscreenPeerIndicator *> shown = layer->indicators();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0]->place().side, IndicatorSide::right);
    EXPECT_EQ(shown[0]->geometry().right() + 1, 400 - 8);
    EXPECT_EQ(shown[1]->place().side, IndicatorSide::top);
    EXPECT_EQ(shown[1]->geometry().top(), 8);
    EXPECT_EQ(shown[2]->place().side, IndicatorSide::left);
    EXPECT_EQ(shown[2]->geometry().left(), 8);
    EXPECT_EQ(shown[3]->place().side, IndicatorSide::bottom);
    EXPECT_EQ(shown[3]->geometry().bottom() + 1, 200 - 8);
    EXPECT_NEAR(shown[1]->place().angle, -M_PI / 2, 1e-9);

    QSignalSpy clicked(layer, &OffscreenPeerLayer::peerClicked);
    // What is under the mouse: the indicator at its place, and nothing of the layer elsewhere.
    const QPoint centre = shown[0]->geometry().center();
    EXPECT_EQ(host.childAt(centre), shown[0]);
    QTest::mouseClick(shown[0], Qt::LeftButton, {}, shown[0]->rect().center());
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toPointF(), QPointF(2000, 100));
    // Anywhere else the view beneath gets the mouse.
    EXPECT_EQ(host.childAt(QPoint(200, 100)), nullptr);
}

TEST(ItemPresenceBadge, ThreeDotsAtMostAndEveryNameInTheTooltip)
{
    ItemPresenceBadge badge;
    EXPECT_TRUE(badge.isHidden());
    const QColor c(0xA3, 0xE6, 0x35);
    badge.setViewers({{"Ann Lee", c}});
    EXPECT_EQ(badge.size(), QSize(9, 9));
    badge.setViewers({{"Ann Lee", c}, {"Bo", c}, {"Cy Young", c}, {"Di", c}});
    EXPECT_EQ(badge.size(), QSize(21, 9));
    EXPECT_EQ(badge.tooltipText(), QStringLiteral("Ann, Bo, Cy, Di"));
    badge.setViewers({});
    EXPECT_TRUE(badge.isHidden());
}

TEST(OffscreenIndicators, SideAndPointOnTheEdge)
{
    struct Case
    {
        QPointF d;
        QSizeF visible;
        QSizeF layer;
        IndicatorSide side;
        QPointF point;
    };
    const Case cases[] = {
        // Straight right: the middle of the right edge, kept 24 in.
        {{500, 0}, {200, 100}, {400, 200}, IndicatorSide::right, {376, 100}},
        {{-500, 0}, {200, 100}, {400, 200}, IndicatorSide::left, {24, 100}},
        // Far above and a little left: top edge, slightly left of the middle.
        {{-20, -1000}, {200, 100}, {400, 200}, IndicatorSide::top, {198, 24}},
        {{0, 80}, {200, 100}, {400, 200}, IndicatorSide::bottom, {200, 176}},
        // Exactly on the diagonal the horizontal side wins.
        {{100, 50}, {200, 100}, {400, 200}, IndicatorSide::right, {376, 176}},
        // A view 40 wide: x is 24 whatever the direction.
        {{500, 0}, {40, 100}, {40, 200}, IndicatorSide::right, {24, 100}},
        {{-500, 0}, {40, 100}, {40, 200}, IndicatorSide::left, {24, 100}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(edgeSideOf(c.d, c.visible), c.side) << c.d.x() << "," << c.d.y();
        const QPointF p = edgePointOf(c.d, c.visible, c.layer);
        EXPECT_NEAR(p.x(), c.point.x(), 1e-9) << c.d.x() << "," << c.d.y();
        EXPECT_NEAR(p.y(), c.point.y(), 1e-9) << c.d.x() << "," << c.d.y();
    }
}

} // namespace
} // namespace tav::ui
