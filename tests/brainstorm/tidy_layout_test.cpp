/*
 * Checks the tidy layout from selection to animation against exact coordinates. planTidy turns
 * selected ids into a plan that holds start and target positions; linked nodes are placed round
 * their parents, and free nodes form a row. tidyFrame then moves the nodes from start to target,
 * and spreadHandOver prepares the input for the spread layout. Boxes without a given size are 140
 * × 60, and neighbours in a row or column end up 60 apart.
 */
#include "brainstorm/logic/layout/tidy_layout.h"

#include "canvas_fixture.h"

#include <cmath>

namespace tav::brainstorm {
namespace {

using testing::box;
using testing::child;

// fmod keeps the sign of its first argument, so a negative multiple such as -80 gives -0.0, which
// still equals 0.
bool onGrid(QPointF p)
{
    return std::fmod(p.x(), 10.0) == 0 && std::fmod(p.y(), 10.0) == 0;
}

TEST(TidyLayoutTest, SnapsHalvesAwayFromZero)
{
    EXPECT_EQ(snapToGrid({5, -5}), QPointF(10, -10));
    EXPECT_EQ(snapToGrid({4.9, -14.9}), QPointF(0, -10));
    EXPECT_EQ(snapToGrid({-25, 25}), QPointF(-30, 30));
}

TEST(TidyLayoutTest, ChildrenOnTheRightFormACentredColumn)
{
    const QList<BrainstormNode> nodes {box("p", 0, 0, 140, 60, {"a:right:left", "b:right:left"}),
        box("a", 160, -50), box("b", 170, 80)};
    const std::optional<TidyPlan> plan = planTidy(nodes, {"p"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->tidySet, (QSet<QString> {"p", "a", "b"}));
    // The root keeps its place; the column stands 60 right of the parent's edge, 60 apart,
    // centred on the parent's centre line.
    EXPECT_EQ(plan->targets["p"], QPointF(0, 0));
    // Two children of 60 and a gap of 60 make a column 180 tall. Centred on y = 30 it starts at 30
    // - 90 = -60, and b follows at -60 + 120 = 60.
    EXPECT_EQ(plan->targets["a"], QPointF(200, -60));
    EXPECT_EQ(plan->targets["b"], QPointF(200, 60));
    // starts holds the place before tidying, unsnapped, because the animation begins there.
    EXPECT_EQ(plan->starts["a"], QPointF(160, -50));
}

TEST(TidyLayoutTest, RowsAndColumnsOnEverySide)
{
    struct Case
    {
        const char *name;
        QPointF childAt;
        QPointF target;
    };
    // Parent 100 × 100 at the origin (centre 50, 50), one child of 100 × 100.
    const Case cases[] = {
        {"diagonal counts as a row below", {100, 100}, {0, 160}},
        {"far below keeps its distance", {10, 400}, {0, 400}},
        {"above", {20, -300}, {0, -300}},
        {"left", {-300, 20}, {-300, 0}},
        {"close on the right", {101, 20}, {160, 0}},
    };
    // The larger centre distance picks the side, and a tie (100 and 100 in the first case) gives a
    // row. The gap to the parent is at least 60, so 101 becomes 100 + 60 = 160, while 400 is
    // already farther and stays. On the other axis the child is centred on the parent, which turns
    // 10 and 20 into 0.
    for (const Case &c : cases) {
        // The connection says bottom to top in every case, even for a child above or beside p: the
        // side follows from the positions, not from the anchors named here.
        const QList<BrainstormNode> linked {box("p", 0, 0, 100, 100, {"c:bottom:top"}),
            box("c", c.childAt.x(), c.childAt.y(), 100, 100)};
        const Positions targets = layoutBranches(linked, {});
        EXPECT_EQ(targets["p"], QPointF(0, 0)) << c.name;
        EXPECT_EQ(targets["c"], c.target) << c.name;
    }
}

TEST(TidyLayoutTest, ASubtreeMovesWithItsParentAndIsThenLaidOut)
{
    // p → a (by connection), b under a (by parentId). a is moved below p; b follows and is
    // then placed below a.
    const QList<BrainstormNode> linked {box("p", 0, 0, 100, 100, {"a:bottom:top"}),
        box("a", 0, 150, 100, 100), child("b", "a", 3, 400, 100, 100)};
    // Parents have to be placed before their children, since b's place depends on where a ends up.
    // b's x = 3 becomes 0 because it is centred under a.
    const Positions targets = layoutBranches(linked, {});
    EXPECT_EQ(targets["a"], QPointF(0, 160));
    EXPECT_EQ(targets["b"], QPointF(0, 410)); // moved with a by 10, then 250 below a's centre
    for (const QPointF &p : targets)
        EXPECT_TRUE(onGrid(p));
}

TEST(TidyLayoutTest, RootHintCyclesAndFirstAttachmentWins)
{
    // Linked both ways: without a root hint neither is a root, so both keep their places.
    const QList<BrainstormNode> pair {
        box("a", 3, 7, 100, 100, {"b:right:left"}), box("b", 500, 9, 100, 100, {"a:left:right"})};
    const Positions kept = layoutBranches(pair, {});
    EXPECT_EQ(kept["a"], QPointF(3, 7));
    EXPECT_EQ(kept["b"], QPointF(500, 9));
    // With b as the hint b is the root and a its child.
    const Positions hinted = layoutBranches(pair, {"b"});
    EXPECT_EQ(hinted["b"], QPointF(500, 9));
    // a lies left of b with a gap of 397, which is kept. Its x = 3 snaps to 0; its y is centred on
    // b at 9 and snaps to 10. The root b is not snapped.
    EXPECT_EQ(hinted["a"], QPointF(0, 10));

    // A node named by two parents stays with the first.
    const QList<BrainstormNode> two {box("p", 0, 0, 100, 100, {"c:right:left"}),
        box("q", 1000, 0, 100, 100, {"c:left:right"}), box("c", 400, 0, 100, 100)};
    EXPECT_EQ(layoutBranches(two, {})["c"], QPointF(400, 0));
    EXPECT_EQ(layoutBranches(two, {})["q"], QPointF(1000, 0));
}

TEST(TidyLayoutTest, EqualChildrenKeepTheirOrder)
{
    const QList<BrainstormNode> linked {box("p", 0, 0, 100, 100, {"a:bottom:top", "b:bottom:top"}),
        box("a", 0, 300, 100, 100), box("b", 0, 300, 100, 100)};
    const Positions targets = layoutBranches(linked, {});
    // Equal positions cannot order the children, so the given order decides. The row is 100 + 60 +
    // 100 = 260 wide and starts at 50 - 130 = -80.
    EXPECT_EQ(targets["a"], QPointF(-80, 300));
    EXPECT_EQ(targets["b"], QPointF(80, 300));
}

TEST(TidyLayoutTest, FreeNodesLineUpByTheirOldX)
{
    const QList<BrainstormNode> free {
        box("c", 500, 100, 100, 40), box("a", 0, 0, 140, 60), box("b", 200, 37, 120, 80)};
    const Positions targets = lineUpFreeNodes(free);
    // Mean centre y = (120 + 30 + 77) / 3 = 75.67; running x 0, 200, 380.
    EXPECT_EQ(targets["a"], QPointF(0, 50));
    // Each top is the mean centre minus half the node's own height, then snapped: 75.67 - 40 =
    // 35.67 gives 40 here, and 75.67 - 20 = 55.67 gives 60 for c.
    EXPECT_EQ(targets["b"], QPointF(200, 40));
    EXPECT_EQ(targets["c"], QPointF(380, 60));
    EXPECT_EQ(lineUpFreeNodes({box("x", 14, 16)})["x"], QPointF(10, 20));
    EXPECT_TRUE(lineUpFreeNodes({}).isEmpty());
}

TEST(TidyLayoutTest, PlanGrowsOneNodeToItsBranchAndSplitsLinkedFromFree)
{
    const QList<BrainstormNode> nodes {box("root", 0, 0, 140, 60, {"a:right:left"}),
        box("a", 300, 0), child("b", "a", 300, 200), box("other", 900, 900),
        box("lonely", 50, 500)};
    // A single selected node brings in its whole branch, a through the connection and b through
    // parentId, and becomes the root hint.
    const std::optional<TidyPlan> branch = planTidy(nodes, {"root"});
    ASSERT_TRUE(branch);
    EXPECT_EQ(branch->tidySet, (QSet<QString> {"root", "a", "b"}));
    EXPECT_EQ(branch->rootHint, QSet<QString> {"root"});
    EXPECT_TRUE(branch->freeNodes.isEmpty());

    // Several ids are taken as they are: root is not added although it links to a. ghost matches
    // no node and is dropped, which leaves four.
    const std::optional<TidyPlan> mixed = planTidy(nodes, {"a", "b", "other", "lonely", "ghost"});
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->nodes.size(), 4);
    EXPECT_EQ(mixed->groups, (LinkedGroups {{"a", 0}, {"b", 0}}));
    EXPECT_EQ(testing::nodeIds(mixed->freeNodes), (QStringList {"other", "lonely"}));
    EXPECT_TRUE(mixed->rootHint.isEmpty());
    EXPECT_EQ(mixed->targets.size(), 4);

    EXPECT_FALSE(planTidy(nodes, {"lonely"}));
    // With ghost dropped only lonely remains, and one node without a branch gives no plan.
    EXPECT_FALSE(planTidy(nodes, {"ghost", "lonely"}));
    EXPECT_FALSE(planTidy(nodes, {}));
}

TEST(TidyLayoutTest, LinkedGroupsNumberComponentsInOrder)
{
    const QList<BrainstormNode> nodes {box("a", 0, 0, 1, 1, {"a:top:top"}), box("b", 0, 0),
        box("c", 0, 0, 1, 1, {"b:top:top"}), child("d", "e", 0, 0), box("e", 0, 0),
        child("f", "zzz", 0, 0)};
    // A link to itself (a) or to an unknown parent (f) makes no group and uses up no number.
    // Connections and parentId both join nodes, and groups are numbered by their first member in
    // the list.
    EXPECT_EQ(linkedGroups(nodes), (LinkedGroups {{"b", 0}, {"c", 0}, {"d", 1}, {"e", 1}}));
}

TEST(TidyLayoutTest, FramesEaseFromStartToTarget)
{
    EXPECT_EQ(tidyEasing(0), 0);
    EXPECT_EQ(tidyEasing(1), 1);
    EXPECT_NEAR(tidyEasing(0.5), 0.516875, 1e-9); // x(0.5) is 0.5 on this curve
    EXPECT_LT(tidyEasing(0.25), 0.25); // slow start
    double last = 0;
    // Each frame must lie beyond the one before, so a node neither pauses nor runs backwards.
    for (int k = 1; k <= kTidyFrames; ++k) {
        const double t = tidyEasing(double(k) / kTidyFrames);
        EXPECT_GT(t, last);
        last = t;
    }
    const QList<BrainstormNode> nodes {box("a", 0, 0), box("b", 1000, 0)};
    const std::optional<TidyPlan> plan = planTidy(nodes, {"a", "b"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(tidyFrame(*plan, kTidyFrames)["b"], QPointF(200, 0));
    // Frame 7 is the halfway point only while kTidyFrames is 14; another frame count needs another
    // number here.
    EXPECT_NEAR(tidyFrame(*plan, 7)["b"].x(), 1000 - 800 * 0.516875, 1e-6);
}

TEST(TidyLayoutTest, SpreadHandOverPinsRootsAndFreeNodes)
{
    const QList<BrainstormNode> nodes {box("r", 0, 0, 140, 60, {"a:right:left"}), box("a", 300, 0),
        child("b", "a", 300, 200), box("free", 0, 900)};
    const std::optional<TidyPlan> plan = planTidy(nodes, {"r", "a", "b", "free"});
    ASSERT_TRUE(plan);
    // The current list lost "b" meanwhile; it is not handed over.
    const SpreadHandOver handOver = spreadHandOver(*plan, {nodes[0], nodes[1], nodes[3]});
    EXPECT_EQ(testing::nodeIds(handOver.nodes), (QStringList {"r", "a", "free"}));
    // The root and the free node stay put while spreading; a may still be pushed.
    EXPECT_EQ(handOver.pinned, (QSet<QString> {"r", "free"}));
    // The groups are passed on unfiltered, so they still name b although its node is gone.
    EXPECT_EQ(handOver.groups, plan->groups);

    const QList<BrainstormNode> shown = withPositions(nodes, {{"a", {1, 2}}, {"ghost", {3, 4}}});
    EXPECT_EQ(shown.size(), 4);
    // Only positions of known ids are applied: ghost adds no node, and the list keeps its order.
    EXPECT_EQ(QPointF(shown[1].x, shown[1].y), QPointF(1, 2));
}

} // namespace
} // namespace tav::brainstorm
