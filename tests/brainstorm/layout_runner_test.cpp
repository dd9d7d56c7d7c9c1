/*
 * Drives the animated canvas layouts frame by frame with explicit ticks and checks what is shown,
 * stored and undoable at each point. A tidy opens the "tidy" undo group, shows its frames without
 * storing them, stores the positions on its last frame and hands over to the spread, which
 * finishes inside the same undo step. The spread can also run by itself, with an action to call at
 * the end. Both work on stores shared with other writers, so the tests also edit, delete and
 * cancel midway.
 */
#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/logic/layout/layout_runner.h"

#include "canvas_fixture.h"

#include <QSignalSpy>

#include <cmath>

namespace tav::brainstorm {
namespace {

using testing::box;

class LayoutRunnerTest : public testing::CanvasStoreFixture
{
protected:
    void SetUp() override
    {
        CanvasStoreFixture::SetUp();
        testing::ensureGuiApp(); // for the layout timer
        m_history = std::make_unique<CanvasUndoHistory>(stores());
        m_runner = std::make_unique<LayoutRunner>(stores(), *m_history);
    }
    void TearDown() override
    {
        // The runner was built on the history and the stores, so it goes first; the history
        // follows, and the base fixture takes down the stores last.
        m_runner.reset();
        m_history.reset();
        CanvasStoreFixture::TearDown();
    }
    QList<BrainstormNode> canvasNodes() { return m_history->nodeSnapshot(); }
    // Ticks until the layout is no longer busy; returns the number of ticks.
    int runToEnd()
    {
        int ticks = 0;
        // The cap keeps a layout that never ends from hanging the test; the count of 1000 then
        // fails the callers that compare it.
        while (m_runner->isBusy() && ticks < 1000) {
            m_runner->tick();
            ++ticks;
        }
        return ticks;
    }
    // The node must be stored: the lookup is empty for an unknown id and is dereferenced here
    // unchecked.
    QPointF storedAt(const QString &id) { return QPointF(stored(id)->x, stored(id)->y); }

    std::unique_ptr<CanvasUndoHistory> m_history;
    std::unique_ptr<LayoutRunner> m_runner;
};

TEST_F(LayoutRunnerTest, TidyAnimatesStoresSpreadsAndIsOneUndoStep)
{
    storeNodes({box("a", 0, 0), box("b", 1000, 3), box("c", 503, 500)});
    QSignalSpy busy(m_runner.get(), &LayoutRunner::busyChanged);
    ASSERT_EQ(m_runner->tidyUp(canvasNodes(), {"a", "b", "c"}), LayoutRunner::TidyStart::started);
    EXPECT_TRUE(m_runner->isBusy());
    EXPECT_TRUE(m_runner->isTimerActive());
    EXPECT_TRUE(m_history->isGroupOpen("tidy"));

    // While busy neither tidy nor spread starts, and the spread's done action does not run.
    bool doneRan = false;
    // One node alone would be refused as too few when idle, so the answer here shows that the busy
    // check comes first.
    EXPECT_EQ(m_runner->tidyUp(canvasNodes(), {"a"}), LayoutRunner::TidyStart::busy);
    EXPECT_FALSE(m_runner->resolveOverlaps(canvasNodes(), {}, [&] { doneRan = true; }));
    EXPECT_FALSE(doneRan);

    // Thirteen frames are shown, not stored.
    for (int k = 1; k < kTidyFrames; ++k)
        m_runner->tick();
    EXPECT_EQ(storedAt("b"), QPointF(1000, 3));
    // The store's current value carries the shown frame, while storedAt reads what was saved;
    // halfway through a tidy the two differ.
    const BrainstormNode shown = *std::find_if(stores().nodes().value().begin(),
        stores().nodes().value().end(), [](const auto &n) { return n.id == "b"; });
    EXPECT_NE(shown.x, 1000);
    m_runner->tick(); // frame 14: stored, then the spread takes over
    // The three end in one row, 200 apart, in the order of their starting x: 0, 503 and 1000
    // become 0, 200 and 400.
    EXPECT_EQ(storedAt("a"), QPointF(0, 170));
    EXPECT_EQ(storedAt("c"), QPointF(200, 170));
    EXPECT_EQ(storedAt("b"), QPointF(400, 170));
    EXPECT_TRUE(m_runner->isBusy());
    EXPECT_EQ(runToEnd(), 4 + 1); // nothing overlaps: four steps and the finishing tick
    EXPECT_FALSE(m_runner->isTimerActive());
    EXPECT_FALSE(m_history->hasOpenGroup());
    EXPECT_EQ(m_history->undoCount("b1"), 1);
    EXPECT_GE(busy.size(), 2);

    m_history->undo();
    EXPECT_EQ(storedAt("b"), QPointF(1000, 3));
}

TEST_F(LayoutRunnerTest, TidyStartsOnlyWithEnoughNodes)
{
    storeNodes({box("a", 0, 0), box("b", 300, 0)});
    EXPECT_EQ(m_runner->tidyUp(canvasNodes(), {}), LayoutRunner::TidyStart::noSelection);
    EXPECT_EQ(LayoutRunner::tidyNoSelectionMessage(),
        "Tidy up: select nodes first – one node tidies up its whole branch");
    // The selected node has no connections here, so its branch is the node itself and there is
    // nothing to line up.
    EXPECT_EQ(m_runner->tidyUp(canvasNodes(), {"a"}), LayoutRunner::TidyStart::tooFew);
    EXPECT_FALSE(m_runner->isBusy());
    EXPECT_EQ(m_history->undoCount("b1"), 0);
}

TEST_F(LayoutRunnerTest, ATidyThatMovesNothingLeavesNoUndoStep)
{
    storeNodes({box("a", 0, 0), box("b", 200, 0)});
    // The pair already stands in a row 200 apart. The tidy still starts; that nothing moved only
    // shows in the undo count at the end.
    ASSERT_EQ(m_runner->tidyUp(canvasNodes(), {"a", "b"}), LayoutRunner::TidyStart::started);
    runToEnd();
    EXPECT_EQ(m_history->undoCount("b1"), 0);
}

TEST_F(LayoutRunnerTest, LayoutsWriteOnlyPositionsOntoTheNodesAsStoredNow)
{
    storeNodes({box("a", 0, 0), box("b", 1000, 3), box("c", 503, 500)});
    ASSERT_EQ(m_runner->tidyUp(canvasNodes(), {"a", "b", "c"}), LayoutRunner::TidyStart::started);
    m_runner->tick();
    // Meanwhile "c" is deleted and "b" renamed (by a co-worker or another view).
    stores().nodes().deleteNode("c");
    BrainstormNode renamed = *stored("b");
    renamed.label = "renamed";
    stores().nodes().updateMindMapNode(renamed);
    runToEnd();
    EXPECT_FALSE(stored("c"));
    EXPECT_EQ(stored("b")->label, "renamed");
    // The targets are fixed when the tidy starts: "b" still goes to the third place at 400,
    // although "c" at 200 is gone.
    EXPECT_EQ(storedAt("b"), QPointF(400, 170));
    for (const BrainstormNode &n : stores().nodes().value())
        EXPECT_NE(n.id, "c");
}

TEST_F(LayoutRunnerTest, PositionsThatAreNotFiniteAreRefused)
{
    storeNodes({box("a", 5, 6)});
    // One bad coordinate refuses the whole position, so the valid 1 beside it is not taken either.
    stores().nodes().setNodePosition("a", std::nan(""), 1);
    stores().nodes().setNodePosition("a", 1, INFINITY);
    stores().nodes().setNodePosition("ghost", 1, 2);
    EXPECT_EQ(storedAt("a"), QPointF(5, 6));
    EXPECT_FALSE(stored("ghost"));
    stores().nodes().setNodePosition("a", 7, 8);
    EXPECT_EQ(storedAt("a"), QPointF(7, 8));
}

TEST_F(LayoutRunnerTest, SpreadByItselfIsOneStepAndRunsItsDoneAction)
{
    storeNodes({box("a", 0, 0), box("b", 0, 0)});
    int done = 0;
    ASSERT_TRUE(m_runner->resolveOverlaps(canvasNodes(), {}, [&] { ++done; }));
    // The undo step exists as soon as the spread starts, before the first tick.
    EXPECT_EQ(m_history->undoCount("b1"), 1);
    m_runner->tick();
    EXPECT_DOUBLE_EQ(stored("a")->y, 7.56); // stored on the first step
    m_runner->tick();
    EXPECT_DOUBLE_EQ(stored("a")->y, 7.56); // not on the second
    // Two steps were ticked by hand above; what remains is the other steps and the finishing tick
    // that runs the action.
    EXPECT_EQ(runToEnd(), kSpreadSteps - 2 + 1);
    EXPECT_EQ(done, 1);
    EXPECT_GT(stored("a")->y - stored("b")->y, 60);

    // One node: only the done action.
    EXPECT_TRUE(m_runner->resolveOverlaps({box("a", 0, 0)}, {}, [&] { ++done; }));
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(m_runner->isBusy());
}

TEST_F(LayoutRunnerTest, CancelStopsWithoutTheDoneActionAndClosesTheTidyGroup)
{
    storeNodes({box("a", 0, 0), box("b", 1000, 3)});
    ASSERT_EQ(m_runner->tidyUp(canvasNodes(), {"a", "b"}), LayoutRunner::TidyStart::started);
    m_runner->tick();
    m_runner->cancel();
    EXPECT_FALSE(m_runner->isBusy());
    EXPECT_FALSE(m_runner->isTimerActive());
    EXPECT_FALSE(m_history->hasOpenGroup());
    // Cancelling drops the frames shown so far, and the store keeps the starting position.
    EXPECT_EQ(storedAt("b"), QPointF(1000, 3));

    int done = 0;
    storeNodes({box("a", 0, 0), box("b", 0, 0)});
    ASSERT_TRUE(m_runner->resolveOverlaps(canvasNodes(), {}, [&] { ++done; }));
    m_runner->tick();
    m_runner->cancel();
    EXPECT_EQ(done, 0);
}

} // namespace
} // namespace tav::brainstorm
