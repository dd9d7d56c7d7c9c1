/*
 * Runs the canvas actions that work on a whole selection or one connection against real stores,
 * without a canvas. Each action gets the history, the node store and the nodes to look at, and
 * answers whether it changed anything. The tests hold that answer against two other things: the
 * stored records and the number of undo steps, so that a call without effect also leaves no empty
 * step behind.
 */
#include "brainstorm/logic/editing/canvas_actions.h"
#include "brainstorm/logic/editing/undo_history.h"

#include "canvas_fixture.h"

namespace tav::brainstorm {
namespace {

using testing::box;

class CanvasActionsTest : public testing::CanvasStoreFixture
{
protected:
    void SetUp() override
    {
        CanvasStoreFixture::SetUp();
        testing::ensureGuiApp();
        // The history is built on the stores, so the base set-up has to come first and the reset
        // in TearDown before the base tear-down.
        m_history = std::make_unique<CanvasUndoHistory>(stores());
    }
    void TearDown() override
    {
        m_history.reset();
        CanvasStoreFixture::TearDown();
    }
    QList<BrainstormNode> canvasNodes() { return m_history->nodeSnapshot(); }
    int steps() { return m_history->undoCount("b1"); }

    std::unique_ptr<CanvasUndoHistory> m_history;
};

TEST_F(CanvasActionsTest, OptimisingIsOneStepAndTheSecondRunChangesNothing)
{
    // a ends at x = 140 and b begins at x = 300, so the facing sides are a's right and b's left.
    // An entry reads target, side at the source, side at the target and an optional colour; the
    // colour 3 has to survive the new sides.
    storeNodes({box("a", 0, 0, 140, 60, {"b:top:bottom:3"}), box("b", 300, 20)});
    EXPECT_TRUE(optimizeConnections(*m_history, stores().nodes(), canvasNodes(), {}));
    EXPECT_EQ(stored("a")->connections, QStringList {"b:right:left:3"});
    EXPECT_EQ(steps(), 1);
    // canvasNodes() is taken afresh, so this run sees the sides already improved.
    EXPECT_FALSE(optimizeConnections(*m_history, stores().nodes(), canvasNodes(), {}));
    EXPECT_EQ(steps(), 1);
}

TEST_F(CanvasActionsTest, RecolouringAndDeletingTheSelectedConnection)
{
    // Two entries join the same sides of a and b and differ only in colour. A ConnectionRef
    // carries no colour, so it stands for both, and every action on it must treat them alike while
    // leaving the entry to x alone.
    storeNodes({box("a", 0, 0, 140, 60, {"x:top:top", "b:right:left:5", "b:right:left:6"}),
        box("b", 300, 0)});
    const ConnectionRef ref {"a", ConnectionSide::right, "b", ConnectionSide::left};
    // -1 means no colour: the fourth part of the entry goes away instead of being written as a
    // number.
    EXPECT_TRUE(setConnectionColor(*m_history, stores().nodes(), canvasNodes(), ref, -1));
    EXPECT_EQ(
        stored("a")->connections, (QStringList {"x:top:top", "b:right:left", "b:right:left"}));
    EXPECT_TRUE(setConnectionColor(*m_history, stores().nodes(), canvasNodes(), ref, 7));
    EXPECT_EQ(
        stored("a")->connections, (QStringList {"x:top:top", "b:right:left:7", "b:right:left:7"}));
    EXPECT_EQ(steps(), 2);
    // The same colour again, or a source that is gone: no change and no step.
    EXPECT_FALSE(setConnectionColor(*m_history, stores().nodes(), canvasNodes(), ref, 7));
    const ConnectionRef gone {"zzz", ConnectionSide::right, "b", ConnectionSide::left};
    EXPECT_FALSE(setConnectionColor(*m_history, stores().nodes(), canvasNodes(), gone, 1));
    EXPECT_FALSE(deleteConnection(*m_history, stores().nodes(), canvasNodes(), gone));
    EXPECT_EQ(steps(), 2);

    // Both entries go in one step, which is why a single undo brings the list from one entry back
    // to three.
    EXPECT_TRUE(deleteConnection(*m_history, stores().nodes(), canvasNodes(), ref));
    EXPECT_EQ(stored("a")->connections, QStringList {"x:top:top"});
    EXPECT_EQ(steps(), 3);
    m_history->undo();
    EXPECT_EQ(stored("a")->connections.size(), 3);
}

TEST_F(CanvasActionsTest, FittingToTextSkipsImagesAndNodesThatFit)
{
    BrainstormNode image = box("img", 0, 0, 300, 200);
    image.imagePath = "bild:abc.png";
    BrainstormNode empty = box("e", 0, 0, 10, 10);
    empty.label.clear();
    storeNodes({image, empty});
    // Only the nodes handed in count: e is stored and does not fit, yet with the image alone there
    // is nothing to do.
    EXPECT_FALSE(fitNodesToText(*m_history, stores().nodes(), {*stored("img")}));
    EXPECT_EQ(steps(), 0);

    EXPECT_TRUE(fitNodesToText(*m_history, stores().nodes(), {*stored("img"), *stored("e")}));
    EXPECT_EQ(stored("e")->width, 80);
    EXPECT_EQ(stored("img")->width, 300);
    EXPECT_EQ(steps(), 1);

    // Within half a unit in both directions counts as fitting.
    BrainstormNode nearly = *stored("e");
    nearly.width += 0.4;
    nearly.height -= 0.4;
    EXPECT_FALSE(fitNodesToText(*m_history, stores().nodes(), {nearly}));
    EXPECT_EQ(steps(), 1);
}

} // namespace
} // namespace tav::brainstorm
