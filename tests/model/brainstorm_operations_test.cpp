/*
 * Exercises the operations behind the brainstorm list, its folders and its nodes. Most tests
 * follow one path: records go straight into the repositories, build() makes the notifiers read
 * them, one operation runs through a notifier, and the result is checked both in the repository
 * and in the notifier's value(). Checking both sides catches a write that never reached the shown
 * list as well as a list change that was never stored. Records put after build() are missing from
 * the lists until a reload, and some tests rely on that gap.
 */
#include "operations_fixture.h"

#include <QSignalSpy>

namespace tav::model {
namespace {

using testing::OperationsFixture;

class BrainstormOperationsTest : public OperationsFixture
{
protected:
    // Reads the repository and not the notifier's list, so a test sees what was stored. The result
    // of find() is dereferenced unchecked: the id must exist, and a test of absence has to call
    // find() itself.
    Brainstorm storedBrainstorm(const QString &id)
    {
        return *stores().brainstormRepository().find(id);
    }
    BrainstormNode storedNode(const QString &id) { return *stores().nodeRepository().find(id); }
    // Filters the whole repository by brainstorm, so nodes that the notifier's list does not hold
    // yet are counted too.
    QList<BrainstormNode> nodesOf(const QString &mindmapId)
    {
        QList<BrainstormNode> out;
        for (const BrainstormNode &n : stores().nodeRepository().all())
            if (n.mindmapId == mindmapId)
                out << n;
        return out;
    }
};

// Without a position the new order is the highest order among the folder's other brainstorms plus
// one, and 1 when there are none. With 1 and 3.5 in folder f the result is 4.5; the 9 in folder g
// plays no part.
TEST_F(BrainstormOperationsTest, MoveWithoutPositionGoesLastInTheFolder)
{
    struct Case
    {
        const char *name;
        QList<Brainstorm> others;
        std::optional<QString> target;
        double order;
    };
    // In the third case a null folder takes its maximum across spaces: 2 in the personal space and
    // 5 in "team" give 6. In the fourth the moved brainstorm is alone in f with order 100 and
    // still gets 1, not 101.
    const Case cases[] = {
        {"folder with orders 1 and 3.5",
            {brainstorm("a", "f", 1.0), brainstorm("b", "f", 3.5), brainstorm("c", "g", 9.0)}, "f",
            4.5},
        {"empty folder", {brainstorm("a", "g", 7.0)}, "f", 1.0},
        {"out of every folder, counting every space",
            {brainstorm("a", std::nullopt, 2.0), brainstorm("b", std::nullopt, 5.0, "team")},
            std::nullopt, 6.0},
        {"its own order does not count", {}, "f", 1.0},
    };
    // The repository lives on between the cases, so each pass empties it first; a record left over
    // from an earlier case would raise the maximum.
    for (const Case &c : cases) {
        for (const Brainstorm &b : stores().brainstormRepository().all())
            stores().brainstormRepository().remove(b.id);
        for (const Brainstorm &b : c.others)
            stores().brainstormRepository().put(b);
        // The moved one already sits in the folder with a high order.
        stores().brainstormRepository().put(brainstorm("m", "f", 100.0));
        // Has to come after the seeding, because the notifier's list is filled from the repository
        // here.
        build();

        stores().brainstorms().moveBrainstormToFolder("m", c.target);

        const Brainstorm moved = storedBrainstorm("m");
        EXPECT_EQ(moved.folderId, c.target) << c.name;
        EXPECT_EQ(moved.order, c.order) << c.name;
        // Whole records are compared, so this move may write nothing but the moved brainstorm: the
        // others keep their orders, gaps included.
        for (const Brainstorm &b : c.others)
            EXPECT_EQ(storedBrainstorm(b.id), b) << c.name;
        EXPECT_TRUE(stores().brainstorms().value().contains(moved)) << c.name;
    }
}

// With a position the brainstorm is inserted among the folder's others and all of them are
// renumbered in steps of ten. For position 1, x goes between a and b, giving a 10, x 20 and b 30.
// Positions out of range are clamped, so -4 means first and 99 means last.
TEST_F(BrainstormOperationsTest, MoveToAPositionRenumbersTheFolder)
{
    struct Case
    {
        const char *name;
        qsizetype position;
        QStringList order; // ids by their new order 10, 20, 30
    };
    const Case cases[] = {
        {"first", 0, {"x", "a", "b"}},
        {"middle", 1, {"a", "x", "b"}},
        {"past the end", 99, {"a", "b", "x"}},
        {"before the start", -4, {"x", "a", "b"}},
    };
    // No clean-up is needed here: each pass puts the same four ids again, which overwrites the
    // orders and folder left by the case before.
    for (const Case &c : cases) {
        stores().brainstormRepository().put(brainstorm("a", "f", 10.0));
        stores().brainstormRepository().put(brainstorm("b", "f", 20.0));
        stores().brainstormRepository().put(brainstorm("x", std::nullopt, 3.0));
        // Another space's brainstorm in the same folder id is not among the positions.
        const Brainstorm foreign = brainstorm("t", "f", 15.0, "team");
        stores().brainstormRepository().put(foreign);
        build();

        stores().brainstorms().moveBrainstormToFolder("x", QString("f"), c.position);

        for (qsizetype j = 0; j < c.order.size(); ++j) {
            const Brainstorm b = storedBrainstorm(c.order[j]);
            EXPECT_EQ(b.order, double(j + 1) * 10.0) << c.name << " " << b.id.toStdString();
            EXPECT_EQ(b.folderId, "f") << c.name;
        }
        // The foreign brainstorm keeps order 15 although it lies between the old orders 10 and 20.
        // Renumbering it would write into a space that is not the one shown.
        EXPECT_EQ(storedBrainstorm("t"), foreign) << c.name;
        // The comparison is sensitive to order, so it also shows that the list is sorted by the
        // new orders and leaves out the other space's "t".
        EXPECT_EQ(ids(stores().brainstorms().value()), c.order) << c.name;
    }
}

// Covers both forms of the move, with and without a position, since they compute the order
// differently and each has to stop at the missing id.
TEST_F(BrainstormOperationsTest, MovingAMissingBrainstormDoesNothing)
{
    build();
    QSignalSpy spy(&stores().brainstorms(), &NotifierBase::changed);
    // Even putting an unchanged record makes a box file longer, so equal lengths prove that no
    // write took place, which comparing the records could not show.
    const auto before = fileLengths();
    stores().brainstorms().moveBrainstormToFolder("none", QString("f"));
    stores().brainstorms().moveBrainstormToFolder("none", QString("f"), 0);
    EXPECT_EQ(fileLengths(), before);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(BrainstormOperationsTest, DuplicateRemapsParentsAndConnections)
{
    Brainstorm plan = brainstorm("plan", "f", 2.0);
    plan.name = "Plan";
    plan.description = "Q1";
    plan.colorIndex = 5;
    stores().brainstormRepository().put(plan);
    stores().brainstormRepository().put(brainstorm("elsewhere", std::nullopt, 1.0));

    BrainstormNode root = node("n1", "plan");
    root.x = 10;
    root.y = 20;
    root.width = 200;
    root.height = 80;
    root.shape = "hexagon";
    root.size = "large";
    root.colorIndex = 3;
    root.description = "root";
    root.imagePath = "img.png";
    // A connection text starts with the target's node id, followed by two sides and an optional
    // number. Duplicating swaps the id and has to carry the rest over as it is, including the 4
    // here.
    root.connections = {"n2:right:left:4"};
    root.connectedTo = {"n2"};
    BrainstormNode child = node("n2", "plan", QString("n1"));
    // One text for each outcome: n1 is in the copied set and gets its new id, "out" belongs to
    // another brainstorm and is dropped, and "n1:short" has too few parts and is dropped although
    // its id is known.
    child.connections = {"n1:left:right", "out:top:bottom", "n1:short"};
    child.connectedTo = {"n1", "out"};
    child.cornerRadius = 4;
    child.strokeColorIndex = 2;
    child.fillColorIndex = 6;
    child.strokeWidth = 3.5;
    child.fontSize = 18;
    child.rotation = 0.5;
    child.opacity = 0.9;
    // The parent id "gone" matches no node at all, so the copy has nothing to map it to.
    BrainstormNode pen = node("n3", "plan", QString("gone"));
    pen.shape = "pen";
    pen.size = "kurve";
    pen.penPoints = "0,0;10,10;20,5";
    const BrainstormNode outside = node("out", "elsewhere");
    for (const BrainstormNode &n : {root, child, pen, outside})
        stores().nodeRepository().put(n);
    build();
    // Counting starts after the set-up, so m_usage holds just what the duplication reports.
    countUsage();

    const std::optional<Brainstorm> copy = stores().brainstorms().duplicateBrainstorm("plan");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "Plan_copy");
    EXPECT_EQ(copy->description, "Q1");
    EXPECT_EQ(copy->colorIndex, 5);
    EXPECT_EQ(copy->folderId, "f");
    EXPECT_EQ(copy->spaceId, "personal");
    // The copy does not inherit the source's order 2; it starts at 0, as a newly created
    // brainstorm does.
    EXPECT_EQ(copy->order, 0.0);
    EXPECT_EQ(copy->createdAt, m_clock.now());
    EXPECT_EQ(storedBrainstorm(copy->id), *copy);

    const QList<BrainstormNode> copies = nodesOf(copy->id);
    ASSERT_EQ(copies.size(), 3);
    // The copies have new ids that the test cannot know, so they are looked up by label. This
    // relies on node() giving each node its id as label and on the copy keeping it.
    QHash<QString, BrainstormNode> byLabel;
    for (const BrainstormNode &n : copies)
        byLabel.insert(n.label, n);
    const BrainstormNode c1 = byLabel.value("n1"), c2 = byLabel.value("n2"),
                         c3 = byLabel.value("n3");
    // A copy that reused an id would overwrite the source's node, because the repository is keyed
    // by id.
    for (const BrainstormNode &n : copies)
        EXPECT_FALSE(QStringList({"n1", "n2", "n3"}).contains(n.id));

    EXPECT_EQ(c1.mindmapId, copy->id);
    EXPECT_EQ(c1.parentId, std::nullopt);
    // The root points at n2, which comes after it in the list, so the new ids must all be known
    // before the links are rewritten.
    EXPECT_EQ(c1.connections, QStringList({c2.id + ":right:left:4"}));
    EXPECT_EQ(c1.connectedTo, QStringList({c2.id}));
    EXPECT_EQ(c1.x, 10);
    EXPECT_EQ(c1.y, 20);
    EXPECT_EQ(c1.width, 200);
    EXPECT_EQ(c1.height, 80);
    EXPECT_EQ(c1.shape, "hexagon");
    EXPECT_EQ(c1.size, "large");
    EXPECT_EQ(c1.colorIndex, 3);
    EXPECT_EQ(c1.description, "root");
    EXPECT_EQ(c1.imagePath, "img.png");

    // Links to nodes outside the source and malformed connection texts are dropped.
    EXPECT_EQ(c2.parentId, c1.id);
    EXPECT_EQ(c2.connections, QStringList({c1.id + ":left:right"}));
    EXPECT_EQ(c2.connectedTo, QStringList({c1.id}));
    EXPECT_EQ(c2.cornerRadius, 4);
    EXPECT_EQ(c2.strokeColorIndex, 2);
    EXPECT_EQ(c2.fillColorIndex, 6);
    EXPECT_EQ(c2.strokeWidth, 3.5);
    EXPECT_EQ(c2.fontSize, 18);
    EXPECT_EQ(c2.rotation, 0.5);
    EXPECT_EQ(c2.opacity, 0.9);

    // A pen stroke keeps its points; a parent outside the copy is dropped.
    EXPECT_EQ(c3.penPoints, "0,0;10,10;20,5");
    EXPECT_EQ(c3.size, "kurve");
    EXPECT_EQ(c3.shape, "pen");
    EXPECT_EQ(c3.parentId, std::nullopt);

    // The source is unchanged and each copied node was counted as made.
    EXPECT_EQ(storedNode("n2"), child);
    EXPECT_EQ(storedNode("out"), outside);
    EXPECT_EQ(m_usage, QStringList(3, "action.node_create"));
    // Four seeded nodes and three copies: the node list spans all brainstorms, and "out" was not
    // copied.
    EXPECT_EQ(stores().nodes().value().size(), 7);
    EXPECT_TRUE(ids(stores().brainstorms().value()).contains(copy->id));

    // A missing source gives an empty result instead of an empty copy.
    EXPECT_EQ(stores().brainstorms().duplicateBrainstorm("none"), std::nullopt);
}

// The source lies in no folder, and the copy has to keep that null as well as the space, not turn
// it into some default folder.
TEST_F(BrainstormOperationsTest, DuplicateKeepsTheSourcesSpace)
{
    Space team;
    team.id = "team";
    team.name = "Team";
    stores().spaceRepository().put(team);
    stores().brainstormRepository().put(brainstorm("root", std::nullopt, 1.0, "team"));
    build();
    stores().setCurrentSpace("team");
    const std::optional<Brainstorm> copy = stores().brainstorms().duplicateBrainstorm("root");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->spaceId, "team");
    EXPECT_EQ(copy->folderId, std::nullopt);
}

// Deleting a folder hands its direct children to the folder's own parent. Deleting mid moves c1
// and c2 to top; deleting top, which has no parent, moves them to the root.
TEST_F(BrainstormOperationsTest, DeletingAFolderLiftsItsChildren)
{
    struct Case
    {
        const char *name;
        QString deleted;
        std::optional<QString> newParent;
    };
    // In the last case "ghost" is never stored, so there is no parent to read. Its children must
    // still be lifted to the root, or they would go on pointing at a folder that does not exist.
    const Case cases[] = {
        {"inside a parent", "mid", QString("top")},
        {"at the root", "top", std::nullopt},
        {"already gone", "ghost", std::nullopt},
    };
    for (const Case &c : cases) {
        for (const Folder &f : stores().folderRepository().all())
            stores().folderRepository().remove(f.id);
        stores().folderRepository().put(folder("top", std::nullopt));
        stores().folderRepository().put(folder("mid", QString("top")));
        // This child differs in area and colour so that the whole-record comparison below can show
        // two things: children of another area are lifted too, and nothing but the parent changes.
        Folder boardFolder = folder("c1", c.deleted);
        boardFolder.area = "board";
        boardFolder.colorIndex = 7;
        stores().folderRepository().put(boardFolder);
        stores().folderRepository().put(folder("c2", c.deleted));
        stores().folderRepository().put(folder("other", QString("elsewhere")));
        build();

        stores().folders().deleteFolder(c.deleted);

        EXPECT_FALSE(stores().folderRepository().find(c.deleted)) << c.name;
        Folder lifted = boardFolder;
        lifted.parentFolderId = c.newParent;
        EXPECT_EQ(*stores().folderRepository().find("c1"), lifted) << c.name;
        EXPECT_EQ(stores().folderRepository().find("c2")->parentFolderId, c.newParent) << c.name;
        // The parent "elsewhere" does not exist either, yet it is not the folder being deleted, so
        // the link stays as it is.
        EXPECT_EQ(stores().folderRepository().find("other")->parentFolderId, "elsewhere") << c.name;
        EXPECT_FALSE(ids(stores().folders().value()).contains(c.deleted)) << c.name;
    }
}

// The tree is a, then b, then c and c2 below b, so the deletion has to go down more than one
// level. The unrelated node d survives but loses its links to the deleted nodes.
TEST_F(BrainstormOperationsTest, DeletingANodeDeletesItsSubtreeAndEveryLinkToThem)
{
    stores().nodeRepository().put(node("a", "m"));
    stores().nodeRepository().put(node("b", "m", QString("a")));
    stores().nodeRepository().put(node("c", "m", QString("b")));
    stores().nodeRepository().put(node("c2", "m", QString("b")));
    BrainstormNode d = node("d", "m");
    d.connectedTo = {"a", "x", "c"};
    // Two connections lead to a, so removing just the first match would leave one behind. The
    // entry for x must survive with its trailing number.
    d.connections = {"a:right:left", "x:top:bottom:3", "a:bottom:top:2", "c:left:right"};
    stores().nodeRepository().put(d);
    stores().nodeRepository().put(node("x", "m"));
    build();
    // A drag in progress on the canvas: the preview must not be written back.
    QList<BrainstormNode> preview = stores().nodes().value();
    for (BrainstormNode &n : preview)
        n.x += 500;
    // Shifts the nodes in the notifier's list and leaves the stored ones alone. The list and the
    // repository now disagree about x by 500.
    stores().nodes().previewNodes(preview);

    stores().nodes().deleteNode("a");

    EXPECT_EQ(ids(stores().nodeRepository().all()), QStringList({"d", "x"}));
    const BrainstormNode after = storedNode("d");
    EXPECT_EQ(after.connectedTo, QStringList({"x"}));
    EXPECT_EQ(after.connections, QStringList({"x:top:bottom:3"}));
    // Cleaning the links means writing d. That write must start from the stored record; taking d
    // from the list would save the dragged position.
    EXPECT_EQ(after.x, d.x);
    EXPECT_EQ(ids(stores().nodes().value()), QStringList({"d", "x"}));
}

TEST_F(BrainstormOperationsTest, OperationsGivenABrainstormRefuseNodesOfAnother)
{
    // "a" and its child "b" live in brainstorm m; "other" and its child "o2" in n, with a child
    // "stray" of "a" stored in n (as an import could leave it).
    stores().nodeRepository().put(node("a", "m"));
    stores().nodeRepository().put(node("b", "m", QString("a")));
    stores().nodeRepository().put(node("stray", "n", QString("a")));
    BrainstormNode other = node("other", "n");
    // A link across brainstorms, used to show that link clean-up reaches further than the deletion
    // itself.
    other.connectedTo = {"a"};
    stores().nodeRepository().put(other);
    stores().nodeRepository().put(node("o2", "n", QString("other")));
    build();
    QSignalSpy written(&stores().nodes(), &NodeListNotifier::nodesWritten);

    // Deleting in m: the ids of n are refused, the subtree stays within m.
    stores().nodes().deleteNodes("m", {"other", "o2", "a", "nothing"});
    // From the four ids asked for, a passes the check and brings b along. "stray" is a child of a
    // but is stored in n, so it stays and keeps a parent id that no longer exists.
    EXPECT_EQ(ids(stores().nodeRepository().all()), QStringList({"o2", "other", "stray"}));
    EXPECT_EQ(storedNode("other").connectedTo, QStringList());
    ASSERT_EQ(written.size(), 1);
    // "other" was refused as a deletion but is reported, because its link to a was removed and it
    // was therefore written. Taking the signal out of the spy leaves it empty for the next check.
    EXPECT_EQ(written.takeFirst().at(0).value<QSet<QString>>(), QSet<QString>({"a", "b", "other"}));

    // Nothing of m is asked for: nothing is written.
    stores().nodes().deleteNodes("m", {"other"});
    EXPECT_EQ(written.size(), 0);

    // A move in m leaves n's node where it is; a write cannot move a node into m.
    stores().nodeRepository().put(node("c", "m"));
    // Node c was put behind the notifier's back, so the list has to be read again before an
    // operation can find it.
    stores().nodes().reloadNodes();
    // The brainstorm id limits the move: c takes its new position and the entry for "other" is
    // skipped without failing the whole call.
    stores().nodes().setNodePositions({{"c", {5, 6}}, {"other", {7, 8}}}, QString("m"));
    EXPECT_EQ(storedNode("c").x, 5);
    EXPECT_EQ(storedNode("other").x, node("other", "n").x);
    BrainstormNode taken = storedNode("other");
    taken.mindmapId = "m";
    taken.label = "taken";
    stores().nodes().updateMindMapNode(taken);
    EXPECT_EQ(storedNode("other").mindmapId, "n");
    // The update is refused as a whole. Keeping the old brainstorm but taking the new label would
    // still be a write to a node of n.
    EXPECT_NE(storedNode("other").label, "taken");
}

// Parent links come from stored data and may form a loop, here p and q as each other's parent and
// a node that is its own. The walk down the tree must not visit a node twice, or it would never
// end.
TEST_F(BrainstormOperationsTest, NodeTreeDeletionSurvivesAParentCycle)
{
    stores().nodeRepository().put(node("p", "m", QString("q")));
    stores().nodeRepository().put(node("q", "m", QString("p")));
    stores().nodeRepository().put(node("self", "m", QString("self")));
    stores().nodeRepository().put(node("keep", "m"));
    build();
    // Called on the repository directly, since this is where the tree is walked. Deleting p takes
    // q with it, which is p's child as well as its parent.
    stores().nodeRepository().deleteNodeTree("p");
    stores().nodeRepository().deleteNodeTree("self");
    EXPECT_EQ(ids(stores().nodeRepository().all()), QStringList({"keep"}));
}

// Brainstorm and nodes are removed by two separate calls, so a caller that wants both gone has to
// make both.
TEST_F(BrainstormOperationsTest, DeletingABrainstormsNodesAndTheBrainstorm)
{
    stores().brainstormRepository().put(brainstorm("m", std::nullopt, 1.0));
    for (const BrainstormNode &n :
        {node("a", "m"), node("b", "m", QString("a")), node("k", "other"), node("z", "m")})
        stores().nodeRepository().put(n);
    build();

    // Deleting the brainstorm alone leaves its nodes.
    stores().brainstorms().deleteBrainstorm("m");
    EXPECT_FALSE(stores().brainstormRepository().find("m"));
    EXPECT_TRUE(stores().brainstorms().value().isEmpty());
    EXPECT_EQ(nodesOf("m").size(), 3);

    // A node written but not yet in the list (a write that failed before the list was read
    // again) goes too.
    stores().nodeRepository().put(node("late", "m"));
    // The nodes are looked up in the repository and not in the notifier's list, which does not
    // know "late" and would leave it behind as an orphan.
    stores().nodes().deleteBrainstormNodes("m");
    EXPECT_EQ(ids(stores().nodeRepository().all()), QStringList({"k"}));
    EXPECT_EQ(ids(stores().nodes().value()), QStringList({"k"}));
}

TEST_F(BrainstormOperationsTest, CreatedNodesTakeTheDefaults)
{
    build();
    countUsage();
    const std::optional<BrainstormNode> made = stores().nodes().createMindMapNode(
        {.colorIndex = 2, .label = "Idea", .mindmapId = "m", .x = 5, .y = 6});
    ASSERT_TRUE(made);
    // Starts from a default record and sets just the fields that differ, so the comparison also
    // covers fields this test does not name.
    BrainstormNode expected;
    expected.id = made->id;
    expected.label = "Idea";
    expected.colorIndex = 2;
    expected.mindmapId = "m";
    expected.x = 5;
    expected.y = 6;
    expected.shape = "rounded";
    expected.size = "medium";
    expected.width = 140;
    expected.height = 60;
    expected.strokeWidth = 2;
    EXPECT_EQ(*made, expected);
    EXPECT_EQ(storedNode(made->id), expected);
    EXPECT_EQ(stores().nodes().value(), QList<BrainstormNode>({expected}));
    EXPECT_EQ(m_usage, QStringList({"action.node_create"}));

    // Values given by the caller win over the defaults: the stroke width stays 0.5 and is not
    // raised to the default 2.
    const BrainstormNode thin = *stores().nodes().createMindMapNode({.label = "Line",
        .mindmapId = "m",
        .shape = "pen",
        .penPoints = "1,2",
        .strokeWidth = 0.5,
        .parentId = made->id});
    EXPECT_EQ(thin.strokeWidth, 0.5);
    EXPECT_EQ(thin.penPoints, "1,2");
    EXPECT_EQ(thin.parentId, made->id);
}

// The list is changed and published first and the record is written after that, so the canvas does
// not wait for the disk.
TEST_F(BrainstormOperationsTest, UpdatingANodeShowsItBeforeTheWrite)
{
    stores().nodeRepository().put(node("a", "m"));
    stores().nodeRepository().put(node("b", "m"));
    build();
    // Keeps a copy of the list for each signal. Looking at value() after the call would show the
    // final state and not the step in between.
    QList<QList<BrainstormNode>> published;
    QObject::connect(
        &stores().nodes(), &NotifierBase::changed, [&] { published << stores().nodes().value(); });
    const BrainstormNode moved = storedNode("b").copyNode({.x = 99});

    stores().nodes().updateMindMapNode(moved);

    // Once with the change at once, once after the write.
    ASSERT_EQ(published.size(), 2);
    // Index 1 is b, since the list holds a before b. The first publication must already contain
    // the whole changed node.
    EXPECT_EQ(published[0][1], moved);
    EXPECT_EQ(published[1][1], moved);
    EXPECT_EQ(storedNode("b"), moved);
}

TEST_F(BrainstormOperationsTest, CreatedBrainstormsAndFoldersLandInTheCurrentSpace)
{
    Space team;
    team.id = "team";
    team.name = "Team";
    stores().spaceRepository().put(team);
    build();
    stores().setCurrentSpace("team");

    const std::optional<Brainstorm> b
        = stores().brainstorms().createBrainstorm("Ideas", QString("notes"), QString("f"), 4);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, storedBrainstorm(b->id));
    EXPECT_EQ(b->name, "Ideas");
    EXPECT_EQ(b->description, "notes");
    EXPECT_EQ(b->folderId, "f");
    EXPECT_EQ(b->colorIndex, 4);
    EXPECT_EQ(b->spaceId, "team");
    EXPECT_EQ(b->order, 0.0);
    EXPECT_EQ(b->createdAt, m_clock.now());
    // The list shows the current space, so finding the new brainstorm here proves that it was
    // created in "team" and that the list was read again.
    EXPECT_EQ(stores().brainstorms().value(), QList<Brainstorm>({*b}));

    const std::optional<Folder> f
        = stores().folders().createFolder("Boards", 2, "board", QString("parent"));
    ASSERT_TRUE(f);
    // Returned as stored, space included.
    EXPECT_EQ(*f, *stores().folderRepository().find(f->id));
    EXPECT_EQ(f->spaceId, "team");
    EXPECT_EQ(f->area, "board");
    EXPECT_EQ(f->parentFolderId, "parent");
    EXPECT_EQ(f->colorIndex, 2);
    EXPECT_EQ(f->createdAt, m_clock.now());
    EXPECT_EQ(stores().folders().value(), QList<Folder>({*f}));
    // Without an area a folder belongs to the brainstorms, so a caller making a board folder has
    // to name "board".
    EXPECT_EQ(stores().folders().createFolder("Plain")->area, "brainstorm");

    // Each is written once, with its space: no record ever stands without it.
    EXPECT_EQ(stores().brainstormRepository().box()->deadFrames(), 0u);
    // Putting a record again leaves its earlier frame dead in the box. Zero dead frames therefore
    // rules out a create followed by a second write that adds the space.
    EXPECT_EQ(stores().folderRepository().box()->deadFrames(), 0u);
    ASSERT_TRUE(stores().brainstorms().duplicateBrainstorm(b->id));
    EXPECT_EQ(stores().brainstormRepository().box()->deadFrames(), 0u);
}

} // namespace
} // namespace tav::model
