/*
 * Checks that a member with the viewer role cannot change a space through the stores, while an
 * editor can. In the main test the data goes straight into the repositories, past the operations
 * under test. The fixture then builds the stores, signs in by email and selects the space, which
 * makes it read-only. A table of operations runs against this one state, and file lengths, usage
 * counts, change signals and results are checked after each case. Two smaller tests cover finding
 * a board without creating one, and the same member with the editor role.
 */
#include "operations_fixture.h"

#include <QSignalSpy>

#include <functional>
#include <memory>
#include <vector>

namespace tav::model {
namespace {

using testing::OperationsFixture;

// Every change operation run by a viewer of the current space: nothing is written, counted,
// reloaded or returned.
class ViewerGuardTest : public OperationsFixture
{
protected:
    // The space is stored here but build() is left to the tests, so a test can still alter the
    // stored row first, as the editor test does with members[0].
    void SetUp() override
    {
        OperationsFixture::SetUp();
        Space team;
        team.id = "team";
        team.name = "Team";
        team.members = {SpaceMember {"u1", "Ann", "ann@x.org", "viewer", false, std::nullopt}};
        stores().spaceRepository().put(team);
    }

    // Signs in as the viewer and makes the team space current.
    void becomeViewer()
    {
        build();
        stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
        stores().setCurrentSpace("team");
        // Without a read-only space the later checks would prove nothing about the guard. A fatal
        // assertion leaves only this helper, not the calling test, and countUsage() is then not
        // reached.
        ASSERT_TRUE(stores().isCurrentSpaceReadOnly());
        countUsage();
    }

    std::vector<std::unique_ptr<QSignalSpy>> spyOnEveryList()
    {
        // QSignalSpy is a QObject and can be neither copied nor moved, hence the pointers.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // The addresses have different static types, so the list type is spelled out to convert
        // them to the common base. A list left out here could publish a change unnoticed.
        for (NotifierBase *n :
            std::initializer_list<NotifierBase *> {&stores().categories(), &stores().tags(),
                &stores().events(), &stores().folders(), &stores().tasks(), &stores().boards(),
                &stores().spaces(), &stores().nodes(), &stores().brainstorms()})
            spies.push_back(std::make_unique<QSignalSpy>(n, &NotifierBase::changed));
        return spies;
    }
};

// The cases share one set of data and run in table order without a reset. deleteBoard runs third,
// yet later cases still use b1 and t1, which works only because the earlier calls were dropped.
// When several cases fail, look at the first one.
TEST_F(ViewerGuardTest, EveryChangeIsDropped)
{
    const QString team = QStringLiteral("team");
    stores().boardRepository().put(board("b1", {column("todo", 0), column("done", 1)}, team));
    Task open = task("t1", "b1", "todo");
    // The tag is used by t1 and by event e1, so deleteTag is asked to remove a tag that is in use.
    open.tags = {"l1"};
    stores().taskRepository().put(open);
    Task done = task("t2", "b1", "done");
    done.completedAt = DateTime::local(2026, 12, 1);
    stores().taskRepository().put(done);
    stores().tagRepository().put(Tag {"l1", "label", 0, -1, "b1"});
    stores().eventRepository().put(
        Event {.id = "e1", .title = "e", .tags = {"l1"}, .spaceId = team});
    stores().brainstormRepository().put(brainstorm("br", QString("fo"), 1.0, team));
    stores().brainstormRepository().put(brainstorm("br2", QString("fo"), 2.0, team));
    stores().folderRepository().put(folder("fo", std::nullopt, team));
    // deleteFolder runs on fo, which holds this subfolder and both brainstorms, so the guard is
    // tried on a folder with contents.
    stores().folderRepository().put(folder("sub", QString("fo"), team));
    BrainstormNode root = node("n1", "br");
    stores().nodeRepository().put(root);
    BrainstormNode linked = node("n2", "br", QString("n1"));
    // n2 refers to n1 in both link fields, so deleteNode on n1 meets a node that is still linked
    // to it.
    linked.connectedTo = {"n1"};
    linked.connections = {"n1:left:right"};
    stores().nodeRepository().put(linked);
    becomeViewer();

    // An operation that has a result records here whether it gave one.
    bool gaveResult = false;
    // Generic because the operations return different optional types. Cases that do not go through
    // note leave the flag false.
    auto note = [&](const auto &result) { gaveResult = result.has_value(); };
    struct Case
    {
        const char *name;
        // Some cases capture note by reference, so they must run while the locals of this test are
        // alive, as the loop below does.
        std::function<void(Stores &)> run;
    };
    const Case cases[] = {
        {"createBoard", [](Stores &s) { s.boards().createBoard("x"); }},
        {"updateBoard",
            [](Stores &s) {
                const Board b = *s.boardRepository().find("b1");
                s.boards().updateBoard(b.copyBoard({.name = QString("renamed")}));
            }},
        {"deleteBoard", [](Stores &s) { s.boards().deleteBoard("b1"); }},
        {"setDoneColumn", [](Stores &s) { s.boards().setDoneColumn("b1", QString("todo")); }},
        {"addColumn", [](Stores &s) { s.boards().addColumn("b1", "x"); }},
        {"moveColumn", [](Stores &s) { s.boards().moveColumn("b1", "todo", 1); }},
        {"renameColumn", [](Stores &s) { s.boards().renameColumn("b1", "todo", "x"); }},
        {"deleteColumn", [](Stores &s) { s.boards().deleteColumn("b1", "todo"); }},
        {"createTask", [](Stores &s) { s.tasks().createTask("b1", "todo", "x"); }},
        {"updateTask",
            [](Stores &s) {
                const Task t = *s.taskRepository().find("t1");
                s.tasks().updateTask(t.copyTask({.title = QString("x")}));
            }},
        {"removeTask", [](Stores &s) { s.tasks().removeTask("t1"); }},
        {"duplicateTask",
            [&](Stores &s) { note(s.tasks().duplicateTask(*s.taskRepository().find("t1"))); }},
        {"moveTask into done", [](Stores &s) { s.tasks().moveTask("t1", "done", 5); }},
        {"moveTask out of done", [](Stores &s) { s.tasks().moveTask("t2", "todo", 5); }},
        {"toggleTaskDone", [](Stores &s) { s.tasks().toggleTaskDone("t1"); }},
        {"deleteColumnTasks", [](Stores &s) { s.tasks().deleteColumnTasks("b1", "todo"); }},
        {"restoreTasks", [](Stores &s) { s.tasks().restoreTasks({}); }},
        {"createTag", [&](Stores &s) { note(s.tags().createTag(QString("b1"), -1, "x")); }},
        {"updateTag",
            [](Stores &s) {
                s.tags().updateTag(Tag {"l1", "renamed", 0, -1, QString("b1")});
            }},
        {"deleteTag", [](Stores &s) { s.tags().deleteTag("l1"); }},
        {"createEvent", [](Stores &s) { s.events().createEvent(Event {.title = "x"}); }},
        {"createBrainstorm", [&](Stores &s) { note(s.brainstorms().createBrainstorm("x")); }},
        {"duplicateBrainstorm",
            [&](Stores &s) { note(s.brainstorms().duplicateBrainstorm("br")); }},
        {"moveBrainstormToFolder",
            [](Stores &s) { s.brainstorms().moveBrainstormToFolder("br", std::nullopt); }},
        {"moveBrainstormToFolder at a position",
            [](Stores &s) { s.brainstorms().moveBrainstormToFolder("br2", QString("fo"), 0); }},
        {"deleteBrainstorm", [](Stores &s) { s.brainstorms().deleteBrainstorm("br"); }},
        {"createFolder", [&](Stores &s) { note(s.folders().createFolder("x")); }},
        {"deleteFolder", [](Stores &s) { s.folders().deleteFolder("fo"); }},
        {"createMindMapNode",
            [&](Stores &s) {
                note(s.nodes().createMindMapNode({.label = "x", .mindmapId = "br"}));
            }},
        {"updateMindMapNode",
            [](Stores &s) {
                const BrainstormNode n = *s.nodeRepository().find("n1");
                s.nodes().updateMindMapNode(n.copyNode({.x = 9}));
            }},
        {"deleteNode", [](Stores &s) { s.nodes().deleteNode("n1"); }},
        {"deleteBrainstormNodes", [](Stores &s) { s.nodes().deleteBrainstormNodes("br"); }},
    };
    for (const Case &c : cases) {
        // Taken anew for each case, so a difference belongs to the case named in the message and
        // not to the seeding.
        const auto before = fileLengths();
        const auto spies = spyOnEveryList();
        gaveResult = false;
        c.run(stores());
        EXPECT_FALSE(gaveResult) << c.name << " gave a result";
        EXPECT_EQ(fileLengths(), before) << c.name << " wrote";
        // m_usage is not cleared between cases, so one counted entry makes this check fail for the
        // following cases too.
        EXPECT_TRUE(m_usage.isEmpty()) << c.name << " counted " << m_usage.join(",").toStdString();
        for (const auto &spy : spies)
            EXPECT_EQ(spy->count(), 0) << c.name << " published a list";
    }
}

TEST_F(ViewerGuardTest, EnsureBoardForSpaceMakesNoBoardForAViewer)
{
    becomeViewer();
    const auto before = fileLengths();
    // No board has been stored yet, so a result here could only come from creating one.
    EXPECT_EQ(stores().boards().ensureBoardForSpace(), std::nullopt);
    EXPECT_EQ(fileLengths(), before);

    // A board that is already there is still found: finding changes nothing.
    stores().boardRepository().put(board("b1", {}, QStringLiteral("team")));
    // Measured again after the put, so that the test's own write is not mistaken for one made by
    // the lookup.
    const auto withBoard = fileLengths();
    EXPECT_EQ(stores().boards().ensureBoardForSpace()->id, "b1");
    EXPECT_EQ(fileLengths(), withBoard);
}

// Counterpart to the viewer tests: person, space and sign-in are the same and only the role
// differs, so a guard that blocked everybody would fail here.
TEST_F(ViewerGuardTest, AnEditorOfTheSameSpaceMayChange)
{
    Space team = *stores().spaceRepository().find("team");
    team.members[0].role = "editor";
    stores().spaceRepository().put(team);
    build();
    stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
    stores().setCurrentSpace("team");
    ASSERT_FALSE(stores().isCurrentSpaceReadOnly());
    stores().boards().createBoard("x");
    // No board was seeded, so a size of 1 means the new board has reached the list.
    EXPECT_EQ(stores().boards().value().size(), 1);
    EXPECT_TRUE(stores().tags().createTag(std::nullopt, -1, "x"));
}

} // namespace
} // namespace tav::model
