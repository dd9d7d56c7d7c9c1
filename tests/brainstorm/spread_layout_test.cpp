#include "brainstorm/logic/layout/spread_layout.h"

#include "canvas_fixture.h"

namespace tav::brainstorm {
namespace {

using testing::box;

TEST(SpreadLayoutTest, CoincidingNodesArePushedApartVertically)
{
    SpreadLayout spread({box("a", 0, 0), box("b", 0, 0)});
    const QList<QString> stored = spread.step();
    // ox = 164, oy = 84: vertical; each moves 0.18 × 84 / 2 = 7.56, the first one down.
    EXPECT_DOUBLE_EQ(spread.position("a").y(), 7.56);
    EXPECT_DOUBLE_EQ(spread.position("b").y(), -7.56);
    EXPECT_EQ(spread.position("a").x(), 0);
    EXPECT_EQ(stored, (QList<QString> {"a", "b"})); // step 0 stores what moved
    EXPECT_TRUE(spread.step().isEmpty());
    EXPECT_TRUE(spread.step().isEmpty());
    EXPECT_EQ(spread.step().size(), 2);
}

TEST(SpreadLayoutTest, ANearNeighbourIsPushedSidewaysForFortySteps)
{
    SpreadLayout spread({box("a", 0, 0), box("b", 160, 0)}); // 20 apart, inside the margin
    double gap = 20;
    int steps = 0;
    while (!spread.finished()) {
        spread.step();
        ++steps;
        const double now = spread.position("b").x() - spread.position("a").x() - 140;
        EXPECT_GT(now, gap);
        // The overlap within the 24 unit margin shrinks by 18 % per step.
        EXPECT_NEAR(24 - now, (24 - gap) * 0.82, 1e-9);
        gap = now;
        EXPECT_EQ(spread.position("a").y(), 0);
    }
    EXPECT_EQ(steps, kSpreadSteps);
}

TEST(SpreadLayoutTest, StepCounts)
{
    struct Case
    {
        const char *name;
        QList<BrainstormNode> nodes;
        QSet<QString> pinned;
        int steps;
    };
    const Case cases[] = {
        {"nothing overlaps: four steps", {box("a", 0, 0), box("b", 500, 0)}, {}, 4},
        {"overlapping pinned nodes keep it running", {box("a", 0, 0), box("b", 0, 0)}, {"a", "b"},
            kSpreadSteps},
        {"exactly the margin apart: four steps", {box("a", 0, 0), box("b", 0, 84)}, {}, 4},
        {"an overlap only shrinks, so it runs to the limit", {box("a", 0, 0), box("b", 0, 70)}, {},
            kSpreadSteps},
    };
    for (const Case &c : cases) {
        SpreadLayout spread(c.nodes, SpreadOptions {std::nullopt, c.pinned});
        int steps = 0;
        while (!spread.finished()) {
            spread.step();
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_TRUE(spread.step().isEmpty()) << c.name;
    }
}

TEST(SpreadLayoutTest, PinnedNodesStayAndTheirPartnersTakeTheDoubleShare)
{
    SpreadLayout spread({box("a", 0, 0), box("b", 0, 0)}, SpreadOptions {std::nullopt, {"a"}});
    spread.step();
    EXPECT_EQ(spread.position("a"), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(spread.position("b").y(), -15.12);
    spread.run();
    EXPECT_EQ(spread.position("a"), QPointF(0, 0));
    EXPECT_EQ(spread.movedIds(), QList<QString> {"b"});
}

TEST(SpreadLayoutTest, GroupsOnlyPushWithinThemselves)
{
    const QList<BrainstormNode> nodes {
        box("a", 0, 0), box("b", 0, 0), box("c", 0, 0), box("d", 0, 0)};
    // a and b are in different groups; c and d have none, so they push each other only.
    SpreadLayout spread(nodes, SpreadOptions {LinkedGroups {{"a", 0}, {"b", 1}}, {}});
    spread.run();
    EXPECT_EQ(spread.position("a"), QPointF(0, 0));
    EXPECT_EQ(spread.position("b"), QPointF(0, 0));
    EXPECT_NE(spread.position("c").y(), 0);
    EXPECT_EQ(spread.position("c").y(), -spread.position("d").y());
}

TEST(SpreadLayoutTest, NodesArePushedOffAConnectionCurve)
{
    // a's right side to b's left side runs straight through m, which overlaps neither.
    const QList<BrainstormNode> nodes {
        box("a", 0, 0, 140, 60, {"b:right:left"}), box("b", 600, 0), box("m", 260, 20, 100, 40)};
    SpreadLayout first(nodes);
    first.step();
    EXPECT_EQ(first.position("a"), QPointF(0, 0));
    EXPECT_EQ(first.position("b"), QPointF(600, 0));
    // The curve passes at y = 30, 22 units into m's clearance box (top at 8): the shortest
    // move pushes m down by 0.18 of that.
    EXPECT_DOUBLE_EQ(first.position("m").y(), 20 + 0.18 * 22);
    EXPECT_EQ(first.position("m").x(), 260);

    SpreadLayout spread(nodes);
    spread.run();
    EXPECT_NEAR(spread.position("m").y() - 12, 30, 0.01); // pushed to the curve's edge
    EXPECT_EQ(spread.position("m").x(), 260);

    // Pinned nodes and malformed connections are left alone.
    SpreadLayout pinned(nodes, SpreadOptions {std::nullopt, {"m"}});
    pinned.run();
    EXPECT_EQ(pinned.position("m"), QPointF(260, 20));
    QList<BrainstormNode> broken = nodes;
    broken[0].connections = {"b:right", "b:Right:left", "zzz:right:left"};
    SpreadLayout ignored(broken);
    ignored.run();
    EXPECT_EQ(ignored.position("m"), QPointF(260, 20));
}

TEST(SpreadLayoutTest, ManyNodesGiveTheSameResultAsThePairwiseRule)
{
    // A crowd of overlapping nodes of mixed sizes, one of them very large (outside the grid):
    // after every step no moved node may differ from the plain pairwise rule.
    QList<BrainstormNode> nodes;
    for (int i = 0; i < 60; ++i)
        nodes.append(box(QString::number(i), (i * 37) % 300, (i * 53) % 200, 60 + (i % 5) * 30,
            40 + (i % 3) * 20));
    nodes.append(box("huge", -5000, -5000, 20000, 20000));
    SpreadLayout spread(nodes, SpreadOptions {std::nullopt, {"huge"}});

    Positions pos;
    for (const BrainstormNode &n : nodes)
        pos.insert(n.id, QPointF(n.x, n.y));
    for (int step = 0; step < 3; ++step) {
        spread.step();
        QHash<QString, QPointF> delta;
        for (int i = 0; i < nodes.size(); ++i) {
            for (int j = i + 1; j < nodes.size(); ++j) {
                const BrainstormNode &a = nodes[i];
                const BrainstormNode &b = nodes[j];
                const QPointF pa = pos[a.id], pb = pos[b.id];
                const double dx = (pa.x() + a.width / 2) - (pb.x() + b.width / 2);
                const double dy = (pa.y() + a.height / 2) - (pb.y() + b.height / 2);
                const double ox = (a.width + b.width) / 2 + 24 - std::abs(dx);
                const double oy = (a.height + b.height) / 2 + 24 - std::abs(dy);
                if (!(ox > 0 && oy > 0))
                    continue;
                const double si = a.id == "huge" ? 0 : (b.id == "huge" ? 2 : 1);
                const double sj = b.id == "huge" ? 0 : (a.id == "huge" ? 2 : 1);
                if (ox >= oy) {
                    const double e = (dy >= 0 ? 1 : -1) * oy * 0.18 / 2;
                    delta[a.id].ry() += si * e;
                    delta[b.id].ry() -= sj * e;
                } else {
                    const double d = (dx >= 0 ? 1 : -1) * ox * 0.18 / 2;
                    delta[a.id].rx() += si * d;
                    delta[b.id].rx() -= sj * d;
                }
            }
        }
        for (auto it = pos.begin(); it != pos.end(); ++it) {
            it.value() += delta.value(it.key());
            EXPECT_EQ(spread.position(it.key()).x(), it.value().x()) << it.key().toStdString();
            EXPECT_EQ(spread.position(it.key()).y(), it.value().y()) << it.key().toStdString();
        }
    }
}

} // namespace
} // namespace tav::brainstorm
