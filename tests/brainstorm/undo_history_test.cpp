/*
 * Checks that the undo history restores the node list of the selected brainstorm. A snapshot is
 * taken before a change, by pushUndo or by the first beginUndoGroup, and undo and redo then move
 * between the stored lists. The tests edit nodes through the same stores the history works on, so
 * each expectation reads the stored result. They also cover what must stay untouched: other
 * brainstorms and, in a shared space, a co-worker's changes.
 */
#include "brainstorm/logic/editing/undo_history.h"

#include "canvas_fixture.h"

#include <QSignalSpy>

namespace tav::brainstorm {
namespace {

using testing::box;

class UndoHistoryTest : public testing::CanvasStoreFixture
{
protected:
    // n1 and n2 belong to the selected brainstorm b1. o1 lies in b2 and shows whether an undo
    // reaches beyond its own brainstorm.
    void SetUp() override
    {
        CanvasStoreFixture::SetUp();
        storeNodes({box("n1", 0, 0), box("n2", 200, 0)});
        BrainstormNode other = box("o1", 0, 0);
        other.mindmapId = "b2";
        storeNodes({other});
        m_history = std::make_unique<CanvasUndoHistory>(stores());
    }
    void TearDown() override
    {
        // The history works on the fixture's stores, so it is destroyed before the base class
        // tears them down.
        m_history.reset();
        CanvasStoreFixture::TearDown();
    }

    // Moves a node the way the canvas does.
    void moveNode(const QString &id, double x)
    {
        // The id must be stored, because the result is dereferenced unchecked. The same holds for
        // remoteMove and xOf, so tests for deleted nodes ask stored() instead.
        BrainstormNode n = *stored(id);
        n.x = x;
        stores().nodes().updateMindMapNode(n);
    }
    // A co-worker's change: written into the box by sync, then the list reloads.
    void remoteMove(const QString &id, double y)
    {
        BrainstormNode n = *stored(id);
        n.y = y;
        stores().nodeRepository().put(n);
        stores().nodes().reloadNodes();
    }
    double xOf(const QString &id) { return stored(id)->x; }

    std::unique_ptr<CanvasUndoHistory> m_history;
};

TEST_F(UndoHistoryTest, TheStackHoldsFiftyAndAPushClearsRedo)
{
    // Each push records the state after the move, so the 51 snapshots hold x = 0 to 50, one more
    // than the cap.
    for (int i = 0; i < 51; ++i) {
        moveNode("n1", i);
        m_history->pushUndo();
    }
    const QList<QList<BrainstormNode>> snapshots = m_history->undoSnapshots("b1");
    ASSERT_EQ(snapshots.size(), CanvasUndoHistory::kCap);
    EXPECT_EQ(snapshots.first()[0].x, 1); // the snapshot taken at x = 0 is gone
    EXPECT_EQ(snapshots.last()[0].x, 50);

    EXPECT_TRUE(m_history->undo());
    EXPECT_TRUE(m_history->undo());
    EXPECT_EQ(m_history->redoCount("b1"), 2);
    m_history->pushUndo();
    EXPECT_EQ(m_history->redoCount("b1"), 0);
    // Two undos leave 48 of the 50 snapshots, and the new push makes 49.
    EXPECT_EQ(m_history->undoCount("b1"), 49);
}

TEST_F(UndoHistoryTest, UndoAndRedoRestoreTheWholeList)
{
    QSignalSpy changed(m_history.get(), &CanvasUndoHistory::historyChanged);
    m_history->pushUndo();
    moveNode("n1", 40);
    m_history->pushUndo();
    stores().nodes().deleteNode("n2");
    model::NewNode made;
    made.mindmapId = "b1";
    stores().nodes().createMindMapNode(made);
    ASSERT_EQ(m_history->nodeSnapshot().size(), 2);

    // The state before an undo has to be kept for redo: the deletion of n2 was never pushed, yet
    // the second redo below brings it back.
    EXPECT_TRUE(m_history->undo());
    EXPECT_EQ(ids(m_history->nodeSnapshot()), (QStringList {"n1", "n2"}));
    EXPECT_EQ(xOf("n1"), 40);
    EXPECT_TRUE(m_history->undo());
    EXPECT_EQ(xOf("n1"), 0);
    EXPECT_FALSE(m_history->undo());
    EXPECT_TRUE(m_history->redo());
    EXPECT_EQ(xOf("n1"), 40);
    EXPECT_TRUE(m_history->redo());
    EXPECT_FALSE(stored("n2"));
    EXPECT_FALSE(m_history->redo());
    EXPECT_EQ(m_history->undoCount("b1"), 2);
    // Two pushes, two undos and two redos signal at least once each; further signals are allowed.
    EXPECT_GE(changed.size(), 6);
    // The other brainstorm was never written.
    EXPECT_TRUE(stored("o1"));
}

TEST_F(UndoHistoryTest, GroupsTakeOneSnapshotAndDropItWhenNothingChanged)
{
    struct Case
    {
        const char *name;
        bool change;
        int steps;
    };
    const Case cases[] = {{"unchanged", false, 0}, {"moved", true, 1}};
    for (const Case &c : cases) {
        // A fresh history for each case starts the counts at zero and leaves m_history empty for
        // the text edit below.
        CanvasUndoHistory history(stores());
        history.beginUndoGroup("gesture:n1");
        history.beginUndoGroup("multi");
        history.beginUndoGroup("multi");
        history.pushUndo(); // suppressed while a group is open
        if (c.change)
            moveNode("n1", xOf("n1") + 10);
        EXPECT_EQ(history.undoCount("b1"), 1) << c.name;
        // One end closes "multi" although it was begun twice: open groups are told apart by key,
        // not counted. The step stays until the last key is closed.
        history.endUndoGroup("multi");
        EXPECT_TRUE(history.hasOpenGroup()) << c.name;
        EXPECT_EQ(history.undoCount("b1"), 1) << c.name;
        history.endUndoGroup("gesture:n1");
        EXPECT_FALSE(history.hasOpenGroup()) << c.name;
        // Only when the last group closes is the snapshot compared with the current list, and it
        // is dropped if they are equal.
        EXPECT_EQ(history.undoCount("b1"), c.steps) << c.name;
        history.endUndoGroup("never-opened"); // no effect
        EXPECT_EQ(history.undoCount("b1"), c.steps) << c.name;
    }

    // A text edit that ends with the text it began with leaves no step.
    m_history->beginUndoGroup("edit:n1");
    BrainstormNode n = *stored("n1");
    n.label = "typing";
    stores().nodes().updateMindMapNode(n);
    n.label = "n1";
    stores().nodes().updateMindMapNode(n);
    // Start and end are what count here, so two writes that cancel each other out leave nothing to
    // undo.
    m_history->endUndoGroup("edit:n1");
    EXPECT_EQ(m_history->undoCount("b1"), 0);
}

TEST_F(UndoHistoryTest, EachBrainstormKeepsItsOwnStacks)
{
    m_history->pushUndo();
    moveNode("n1", 70);
    // The spy starts after the push and the move, so the one signal it sees comes from switching
    // brainstorms. Listeners need it because canUndo depends on the selection.
    QSignalSpy changed(m_history.get(), &CanvasUndoHistory::historyChanged);
    stores().setSelectedBrainstormId(QStringLiteral("b2"));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(m_history->canUndo());
    // Undo in the other brainstorm finds nothing of the first and writes nothing into it.
    EXPECT_FALSE(m_history->undo());
    EXPECT_EQ(xOf("n1"), 70);
    m_history->pushUndo();
    moveNode("o1", 5);
    EXPECT_TRUE(m_history->undo());
    EXPECT_EQ(xOf("o1"), 0);
    EXPECT_EQ(xOf("n1"), 70);
    EXPECT_TRUE(stored("n2"));

    stores().setSelectedBrainstormId(QStringLiteral("b1"));
    EXPECT_TRUE(m_history->canUndo());
    EXPECT_TRUE(m_history->undo());
    EXPECT_EQ(xOf("n1"), 0);
    // o1 is not in the snapshot of b1, but that must not be taken as a deletion when the list is
    // restored.
    EXPECT_TRUE(stored("o1"));

    // Without a selected brainstorm nothing is recorded and nothing undone.
    stores().setSelectedBrainstormId(std::nullopt);
    m_history->pushUndo();
    EXPECT_FALSE(m_history->undo());
    EXPECT_TRUE(m_history->nodeSnapshot().isEmpty());
}

TEST_F(UndoHistoryTest, InASharedSpaceUndoRestoresOnlyTheUsersOwnNodes)
{
    shareSpace();
    m_history->pushUndo();
    moveNode("n1", 90);
    model::NewNode made;
    made.mindmapId = "b1";
    const QString created = stores().nodes().createMindMapNode(made)->id;
    remoteMove("n2", 300); // a co-worker meanwhile

    // The snapshot predates all three changes. Restoring it whole would also put n2 back to y = 0,
    // so the co-worker's node has to be left out.
    EXPECT_TRUE(m_history->undo());
    EXPECT_EQ(xOf("n1"), 0);
    EXPECT_FALSE(stored(created));
    EXPECT_EQ(stored("n2")->y, 300); // the co-worker's change stays

    // Another remote change between undo and redo shows that redo does not bring back the 300 that
    // n2 had at the time of the undo.
    remoteMove("n2", 400);
    EXPECT_TRUE(m_history->redo());
    EXPECT_EQ(xOf("n1"), 90);
    // Redo creates the node again under its old id, so the id taken earlier still finds it.
    EXPECT_TRUE(stored(created));
    EXPECT_EQ(stored("n2")->y, 400);
}

TEST_F(UndoHistoryTest, InThePersonalSpaceUndoRestoresTheWholeList)
{
    m_history->pushUndo();
    moveNode("n1", 90);
    remoteMove("n2", 300);
    EXPECT_TRUE(m_history->undo());
    EXPECT_EQ(xOf("n1"), 0);
    // The same remote change is rolled back here, since shareSpace was not called and the snapshot
    // replaces the whole list.
    EXPECT_EQ(stored("n2")->y, 0);
}

} // namespace
} // namespace tav::brainstorm
