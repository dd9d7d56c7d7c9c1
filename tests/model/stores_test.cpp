/*
 * Checks what loading a profile does to its stored records, and how the current space, the
 * account's role and the published lists follow from them. The usual path is to put raw records
 * through the repositories, call build() to run the load, and compare the repositories with the
 * lists the stores publish. Records put after the load reach a list through its own reload call.
 * Where a choice must survive a restart, or must not be written at all, the tests look into the
 * ui_state box itself.
 */
#include "operations_fixture.h"
#include "store/box.h"
#include "store/value.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace tav::model {
namespace {

using testing::OperationsFixture;

class StoresTest : public OperationsFixture
{
protected:
    Space team(const QString &id, QList<SpaceMember> members = {})
    {
        Space s;
        s.id = id;
        // The id doubles as the name, so a failure message shows which space is meant.
        s.name = id;
        s.createdAt = DateTime::local(2026, 1, 1);
        s.members = std::move(members);
        return s;
    }
    std::shared_ptr<store::Box> uiState()
    {
        // Reads the box directly, past the stores, so a test sees what is stored and not what is
        // published.
        return m_engine.lookupBox("ui_state", store::ValueType::any());
    }
};

TEST_F(StoresTest, BeforeAnyProfileTheListsAreEmptyAndTheSpaceIsPersonal)
{
    // SetUp has already opened a profile, so it is closed here to get the state without one.
    // TearDown closes it again, so close() has to accept a profile that is already closed.
    m_profiles->close();
    EXPECT_EQ(stores().currentSpaceId().value(), "personal");
    EXPECT_TRUE(stores().tasks().value().isEmpty());
    // Without a profile, looking up one record answers with nothing, while reading all records or
    // loading throws. Callers cannot treat the two alike.
    EXPECT_FALSE(stores().taskRepository().find("x"));
    EXPECT_THROW(stores().taskRepository().all(), std::exception);
    EXPECT_THROW(build(), std::exception);
}

TEST_F(StoresTest, FirstBuildMakesThePersonalSpaceAndDefaultCategories)
{
    build();
    ASSERT_EQ(stores().spaces().value().size(), 1);
    const Space personal = stores().spaces().value().first();
    EXPECT_EQ(personal.id, "personal");
    EXPECT_EQ(personal.name, "Personal");
    EXPECT_TRUE(personal.isPersonal);
    // The fake clock moves only when a test moves it, so the creation time can be compared
    // exactly.
    EXPECT_EQ(personal.createdAt, m_clock.now());
    ASSERT_EQ(personal.members.size(), 1);
    EXPECT_EQ(personal.members[0], (SpaceMember {"me", "You", "", "owner", false, std::nullopt}));
    EXPECT_EQ(stores().currentSpace().value(), personal);

    QStringList names;
    QList<qint64> colors;
    for (const EventCategory &c : stores().categories().value()) {
        names << c.name;
        colors << c.colorIndex;
    }
    // Listed in key order: the generated ids id-1..id-5 keep the seeding order.
    EXPECT_EQ(names, QStringList({"Arbeit", "Persönlich", "Gesundheit", "Meeting", "Deadline"}));
    // Colours belong to the names by position: Arbeit has 1, Persönlich has 0, and so on. Both
    // lists are filled in the same loop, so they stay in step.
    EXPECT_EQ(colors, QList<qint64>({1, 0, 2, 3, 5}));
}

TEST_F(StoresTest, CategoriesAreSeededOnlyIntoAnEmptyBox)
{
    // One category stored before the first load is enough to stop the seeding: the list ends with
    // this one entry and not with five more.
    stores().categoryRepository().addCategory("mine", "Mine", 4);
    build();
    ASSERT_EQ(stores().categories().value().size(), 1);
    EXPECT_EQ(stores().categories().value()[0].name, "Mine");
    // A stored personal space keeps the name the user gave it.
    Space renamed = stores().ensurePersonalSpace();
    renamed.name = "Ich";
    stores().spaceRepository().put(renamed);
    // The second load meets a personal space that already exists and must leave the stored record
    // as it is.
    build();
    EXPECT_EQ(stores().currentSpace().value()->name, "Ich");
}

TEST_F(StoresTest, EventsOfDeletedCategoriesLoseTheirCategory)
{
    stores().categoryRepository().addCategory("work", "Work", 1);
    // All three events start with colour 4, so a colour of -1 afterwards shows exactly which one
    // the load has changed.
    Event kept {.id = "e1", .title = "a", .category = "work", .colorIndex = 4};
    Event none {.id = "e2", .title = "b", .category = "", .colorIndex = 4};
    Event orphan {.id = "e3", .title = "c", .category = "gone", .colorIndex = 4};
    for (const Event &e : {kept, none, orphan})
        stores().eventRepository().put(e);
    build();
    // Records come back in key order, so the indices 0, 1 and 2 stand for e1, e2 and e3.
    const auto events = stores().eventRepository().all();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].category, "work");
    EXPECT_EQ(events[1].colorIndex, 4); // an empty category is never touched
    EXPECT_EQ(events[2].category, "");
    EXPECT_EQ(events[2].colorIndex, -1);
    EXPECT_EQ(events[2].title, "c");
    // The published list has to show the repaired event as well, not the one that was read before
    // the repair.
    EXPECT_EQ(stores().events().value()[2].category, "");
}

// A team space's event may name a co-worker's category that has not arrived here yet: loading
// the profile never writes it (sync would send the wiped event to everyone), whatever the role.
TEST_F(StoresTest, OnlyPersonalEventsOfUnknownCategoriesLoseTheirCategory)
{
    // crew and watch carry a remoteId and local has none, so the table below covers shared and
    // unshared team spaces. The account is a viewer in watch, which covers the role.
    Space crew = team("crew", {SpaceMember {"u1", "Ann", "ann@example.com"}});
    crew.remoteId = QStringLiteral("r-crew");
    stores().spaceRepository().put(crew);
    Space watched = team("watch", {SpaceMember {"u1", "Ann", "ann@example.com", "viewer"}});
    watched.remoteId = QStringLiteral("r-watch");
    stores().spaceRepository().put(watched);
    stores().spaceRepository().put(team("local")); // made here, never shared
    stores().setCurrentAccountEmail(QStringLiteral("ann@example.com"));
    stores().categoryRepository().addCategory("work", "Work", 1);
    // An event counts as personal when its space is missing or is "personal". Only there does an
    // unknown category end as "" with colour -1. For example, "gone" is wiped in personal-named
    // but kept with colour 4 in local-team-unknown.
    const struct
    {
        const char *id;
        std::optional<QString> space;
        const char *category;
        const char *kept; // the category after the load
        qint64 colorIndex; // the colour after the load
    } cases[] = {
        {"personal-unknown", std::nullopt, "gone", "", -1},
        {"personal-named", QString("personal"), "gone", "", -1},
        {"personal-known", std::nullopt, "work", "work", 4},
        {"team-unknown", QString("crew"), "cat-of-ann", "cat-of-ann", 4},
        {"viewer-unknown", QString("watch"), "cat-of-ann", "cat-of-ann", 4},
        {"local-team-unknown", QString("local"), "gone", "gone", 4},
        {"team-known", QString("crew"), "work", "work", 4},
    };
    // Each event is stored with colour 4, so an expected 4 means the load left it untouched.
    for (const auto &c : cases)
        stores().eventRepository().put(Event {
            .id = c.id, .title = "t", .category = c.category, .colorIndex = 4, .spaceId = c.space});
    build();
    for (const auto &c : cases) {
        const std::optional<Event> event = stores().eventRepository().find(c.id);
        ASSERT_TRUE(event) << c.id;
        EXPECT_EQ(event->category, c.kept) << c.id;
        EXPECT_EQ(event->colorIndex, c.colorIndex) << c.id;
    }
}

TEST_F(StoresTest, LegacySubtasksBecomeOneChecklist)
{
    // The board must exist, or the load would remove both tasks as orphans before their checklists
    // could be compared.
    stores().boardRepository().put(board("b"));
    Task legacy = task("t1", "b", "c");
    legacy.subtasks = {{"s1", "one", true}, {"s2", "two", false}};
    // A task that already has a checklist is not migrated: it keeps its old subtasks next to the
    // checklist, and the whole record must come back unchanged.
    Task both = task("t2", "b", "c");
    both.subtasks = {{"s3", "three", false}};
    both.checklists = {{"k", "Mine", {}}};
    stores().taskRepository().put(legacy);
    stores().taskRepository().put(both);
    build();
    const Task migrated = *stores().taskRepository().find("t1");
    EXPECT_TRUE(migrated.subtasks.isEmpty());
    ASSERT_EQ(migrated.checklists.size(), 1);
    // The checklist's id is made from the task's id, "legacy-" and "t1", and is not taken from the
    // id generator. The items keep their ids, their order and their ticks.
    EXPECT_EQ(migrated.checklists[0],
        (Checklist {"legacy-t1", "Checklist", {{"s1", "one", true}, {"s2", "two", false}}}));
    EXPECT_EQ(*stores().taskRepository().find("t2"), both);
    EXPECT_EQ(stores().tasks().value()[0], migrated);
}

TEST_F(StoresTest, TasksOfDeletedBoardsAreRemovedWithOneLogLine)
{
    // The board lies in a space that is not the current one. Its task must survive all the same,
    // so the orphan check has to look at the boards of all spaces, and the task list is not
    // narrowed to the current space.
    stores().boardRepository().put(board("b", {}, "team"));
    // Subtasks make this orphan a candidate for the checklist migration too, so two steps of the
    // load want to change the same record.
    Task orphanWithSubtasks = task("o1", "gone", "c");
    orphanWithSubtasks.subtasks = {{"s", "x", false}};
    for (const Task &t : {task("t", "b", "c"), orphanWithSubtasks, task("o2", "gone", "c"),
             task("o3", "other", "c")})
        stores().taskRepository().put(t);
    build();
    EXPECT_EQ(ids(stores().tasks().value()), QStringList({"t"}));
    // The migration ran first; the orphan it migrated is not written back afterwards.
    EXPECT_EQ(ids(stores().taskRepository().all()), QStringList({"t"}));
    // The three are o1 and o2 of board "gone" and o3 of board "other": one line gives the total,
    // not one line per missing board.
    EXPECT_TRUE(logText().contains("  INFO  3 Aufgaben ohne Board entfernt\n"));

    // The second load finds no orphans, and then no line is written, not even one with a count of
    // 0.
    build();
    EXPECT_EQ(logText().count("Aufgaben ohne Board entfernt"), 1);
}

TEST_F(StoresTest, LabelsWithoutBoardTakeTheBoardOfTheFirstTaskCarryingThem)
{
    stores().boardRepository().put(board("b1"));
    stores().boardRepository().put(board("b2"));
    // The first task sits on b2 and the second on b1. A label that ends on b2 therefore shows that
    // the order of the tasks decides, not the order of the boards.
    Task first = task("a", "b2", "c");
    first.tags = {"l1"};
    Task second = task("b", "b1", "c");
    second.tags = {"l1", "l2"};
    stores().taskRepository().put(first);
    stores().taskRepository().put(second);
    stores().tagRepository().put(Tag {"l1", "one", 0, -1, std::nullopt});
    // This label already names a board. It keeps b9, although no such board is stored and a task
    // on b1 carries the label.
    stores().tagRepository().put(Tag {"l2", "two", 0, -1, "b9"});
    // No task carries this label, so there is no board to take and it stays without one.
    stores().tagRepository().put(Tag {"l3", "three", 0, -1, std::nullopt});
    build();
    const auto tags = stores().tags().value();
    ASSERT_EQ(tags.size(), 3);
    EXPECT_EQ(tags[0].boardId, "b2"); // first task in key order
    EXPECT_EQ(tags[1].boardId, "b9");
    EXPECT_EQ(tags[2].boardId, std::nullopt);
}

TEST_F(StoresTest, LegacyColumnNamesAreRenamedInTheCurrentSpace)
{
    // Only the exact name in_progress is replaced. In_Progress differs in case and stays. The
    // first colour is above the largest signed 32-bit number, so it also shows that the value is
    // kept in full.
    const QList<BoardColumn> columns = {{"c1", "todo", 0, 2, 0xFF00FF00LL},
        {"c2", "in_progress", 1, 3, -1}, {"c3", "In_Progress", 2, 0, -1}};
    stores().boardRepository().put(board("mine", columns));
    stores().boardRepository().put(board("theirs", columns, "team"));
    build();
    const Board renamed = *stores().boardRepository().find("mine");
    ASSERT_EQ(renamed.columns.size(), 3);
    EXPECT_EQ(renamed.columns[0], columns[0]);
    // Only the name changes; the id and the three numbers of the column must be the same as
    // before.
    EXPECT_EQ(renamed.columns[1], (BoardColumn {"c2", "in Progress", 1, 3, -1}));
    EXPECT_EQ(renamed.columns[2].name, "In_Progress");
    EXPECT_EQ(stores().boardRepository().find("theirs")->columns[1].name, "in_progress");
    // The team's board gets the new name once its space is current.
    stores().spaceRepository().put(team("team"));
    // The space was stored after the load, so the list of spaces is read again before the space is
    // made current.
    stores().spaces().reloadSpaces();
    stores().setCurrentSpace("team");
    EXPECT_EQ(stores().boardRepository().find("theirs")->columns[1].name, "in Progress");
}

TEST_F(StoresTest, RecordsWithoutSpaceAreStampedPersonal)
{
    stores().boardRepository().put(board("b", {}, std::nullopt));
    stores().boardRepository().put(board("t", {}, "team"));
    stores().brainstormRepository().put(Brainstorm {.id = "m", .name = "m"});
    stores().folderRepository().put(Folder {.id = "f", .name = "f"});
    stores().eventRepository().put(Event {.id = "e", .title = "e"});
    build();
    // The four are board b, brainstorm m, folder f and event e. Board t already names its space
    // and is neither counted nor changed.
    EXPECT_TRUE(logText().contains("  INFO  4 Einträge in den persönlichen Space übernommen\n"));
    EXPECT_EQ(stores().boardRepository().find("b")->spaceId, "personal");
    EXPECT_EQ(stores().boardRepository().find("t")->spaceId, "team");
    EXPECT_EQ(stores().brainstormRepository().find("m")->spaceId, "personal");
    EXPECT_EQ(stores().folderRepository().find("f")->spaceId, "personal");
    EXPECT_EQ(stores().eventRepository().find("e")->spaceId, "personal");
    // By now each record has its space, so a second load has nothing to stamp and adds no line to
    // the log.
    build();
    EXPECT_EQ(logText().count("Einträge in den persönlichen Space"), 1);
}

TEST_F(StoresTest, ListsOfOneSpaceFollowTheCurrentSpace)
{
    stores().spaceRepository().put(team("team"));
    build();
    // Written after the build, so the record keeps no space id.
    stores().boardRepository().put(board("loose", {}, std::nullopt));
    stores().boardRepository().put(board("t", {}, "team"));
    stores().boards().reloadBoards();
    // A record without a space id is shown in the personal space, and the team's board is held
    // back.
    EXPECT_EQ(ids(stores().boards().value()), QStringList({"loose"}));

    QSignalSpy spy(&stores().boards(), &NotifierBase::changed);
    stores().setCurrentSpace("team");
    // The switch has to publish the boards, but the test leaves open whether that happens once or
    // several times.
    EXPECT_GE(spy.count(), 1);
    EXPECT_EQ(ids(stores().boards().value()), QStringList({"t"}));
    EXPECT_EQ(stores().currentSpace().value()->id, "team");
    // The choice is stored at once, which is what lets a later start find it.
    EXPECT_EQ(QString::fromStdString(uiState()->get("currentSpaceId").asText()), "team");
}

TEST_F(StoresTest, SettingTheCurrentSpaceAgainWritesNothing)
{
    build();
    // The length of the box file serves as a count of writes: storing a record makes the file
    // grow, so an equal length means that nothing was put.
    const uint64_t length = uiState()->fileLength();
    QSignalSpy spy(&stores().currentSpaceId(), &NotifierBase::changed);
    stores().setCurrentSpace("personal");
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(uiState()->fileLength(), length);
}

TEST_F(StoresTest, StoredCurrentSpaceIsReadAgainAndFallsBackWhenGone)
{
    stores().spaceRepository().put(team("team"));
    // Written straight into the box before the load, as an earlier run would have left it.
    uiState()->put("currentSpaceId", store::Value("team"));
    build();
    EXPECT_EQ(stores().currentSpaceId().value(), "team");

    // The space has gone (for example removed on another device): back to personal, stored.
    stores().spaceRepository().remove("team");
    build();
    EXPECT_EQ(stores().currentSpaceId().value(), "personal");
    // Falling back is not only a matter of the running stores: the replaced choice is written too,
    // so the next start does not look for the missing space again.
    EXPECT_EQ(QString::fromStdString(uiState()->get("currentSpaceId").asText()), "personal");
}

TEST_F(StoresTest, SelectedBrainstormIsStoredButNoneIsNot)
{
    build();
    stores().setSelectedBrainstormId(QStringLiteral("b1"));
    // Clearing the selection changes the running value only. The box still holds b1, which the
    // second Stores object below reads.
    stores().setSelectedBrainstormId(std::nullopt);
    EXPECT_EQ(stores().selectedBrainstormId().value(), std::nullopt);

    // A second Stores over the same engine starts with no state of its own, so what it shows can
    // only come from the boxes. It needs a load first, just as build() gives the fixture's stores.
    Stores restarted(m_engine, m_clock);
    restarted.raiseStorageRevision();
    EXPECT_EQ(restarted.selectedBrainstormId().value(), QStringLiteral("b1"));
}

TEST_F(StoresTest, RoleComesFromTheMemberWithTheAccountsEmail)
{
    struct Case
    {
        const char *name;
        bool personal;
        QList<SpaceMember> members;
        std::optional<QString> account;
        SpaceRole role;
    };
    // Only the email and the role matter for the result, so the members share one id and one name.
    auto m = [](const char *email, const char *role) {
        return SpaceMember {"u", "U", email, role, false, std::nullopt};
    };
    const Case cases[] = {
        {"viewer", false, {m("ann@x.org", "viewer")}, "ann@x.org", SpaceRole::viewer},
        {"owner", false, {m("ann@x.org", "owner")}, "ann@x.org", SpaceRole::owner},
        {"editor", false, {m("ann@x.org", "editor")}, "ann@x.org", SpaceRole::editor},
        {"case of email", false, {m("Ann@X.org", "viewer")}, "ann@x.ORG", SpaceRole::viewer},
        {"blank around email", false, {m(" ann@x.org", "viewer")}, "ann@x.org", SpaceRole::owner},
        {"capital role", false, {m("ann@x.org", "Viewer")}, "ann@x.org", SpaceRole::editor},
        {"unknown role", false, {m("ann@x.org", "guest")}, "ann@x.org", SpaceRole::editor},
        {"no member", false, {m("bob@x.org", "viewer")}, "ann@x.org", SpaceRole::owner},
        {"first match", false,
            {m("", "viewer"), m("ann@x.org", "editor"), m("ann@x.org", "viewer")}, "ann@x.org",
            SpaceRole::editor},
        {"signed out", false, {m("ann@x.org", "viewer")}, std::nullopt, SpaceRole::owner},
        {"personal", true, {m("ann@x.org", "viewer")}, "ann@x.org", SpaceRole::owner},
    };
    for (const Case &c : cases) {
        Space space = team("s", c.members);
        space.isPersonal = c.personal;
        EXPECT_EQ(Stores::roleIn(space, c.account), c.role) << c.name;
    }
    // Without a space the answer is owner too, so a caller does not need to check for one first.
    EXPECT_EQ(Stores::roleIn(std::nullopt, "ann@x.org"), SpaceRole::owner);
}

TEST_F(StoresTest, ViewerOfTheCurrentSpaceCannotEdit)
{
    stores().spaceRepository().put(team("team", {{"u", "U", "ann@x.org", "viewer", false, {}}}));
    build();
    stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
    // The account is already set, but the personal space is still current, and there the account
    // is the owner.
    EXPECT_TRUE(stores().canEdit());
    QSignalSpy spy(&stores().currentSpaceRole(), &NotifierBase::changed);
    stores().setCurrentSpace("team");
    // The role goes from owner to viewer in a single notification, so listeners see no state in
    // between.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(stores().canEdit());
    EXPECT_TRUE(stores().isCurrentSpaceReadOnly());
    // Signing out leaves no member to match, and the role falls back to owner. Editing is possible
    // again although the team space is still current.
    stores().setCurrentAccountEmail(std::nullopt);
    EXPECT_TRUE(stores().canEdit());
}

TEST_F(StoresTest, CurrentSpaceFallsBackToPersonalThenFirst)
{
    build();
    Space a = team("a");
    a.createdAt = DateTime::local(2026, 2, 1);
    Space b = team("b");
    b.createdAt = DateTime::local(2026, 1, 1);
    stores().spaceRepository().put(a);
    stores().spaceRepository().put(b);
    stores().spaces().reloadSpaces();
    // The personal space comes first although it was created in December 2026, after the other
    // two. The rest follow by creation time: b from 1 January before a from 1 February, against
    // their key order.
    EXPECT_EQ(ids(stores().spaces().value()), QStringList({"personal", "b", "a"}));
    stores().spaceRepository().remove("personal");
    // Reloading the spaces alone does not make the missing personal space again. The current space
    // then falls to the first one in the list, which is b.
    stores().spaces().reloadSpaces();
    EXPECT_EQ(stores().currentSpace().value()->id, "b");
    stores().spaceRepository().remove("a");
    stores().spaceRepository().remove("b");
    stores().spaces().reloadSpaces();
    // With no space left the answer is empty, so callers must be ready for a current space without
    // a value.
    EXPECT_EQ(stores().currentSpace().value(), std::nullopt);
}

TEST_F(StoresTest, SortOrders)
{
    auto bs = [](const char *id, double order, int day) {
        return Brainstorm {
            .id = id, .name = id, .createdAt = DateTime::local(2026, 1, day), .order = order};
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each pair of neighbours in the result tests one rule. Negative zero goes before zero
    // although the two compare as equal, and it stands after zero in the input, so a stable sort
    // by value alone would fail. At the equal order 1.0 the newer one, from 5 January, goes first.
    // NaN goes last; a plain less-than would give the sort no consistent order for it.
    QList<Brainstorm> brainstorms = {bs("nan", nan, 1), bs("two", 2.0, 1), bs("zero", 0.0, 1),
        bs("negzero", -0.0, 1), bs("old1", 1.0, 1), bs("new1", 1.0, 5), bs("neg", -3.0, 1)};
    sortBrainstormsByOrder(brainstorms);
    EXPECT_EQ(
        ids(brainstorms), QStringList({"neg", "negzero", "zero", "new1", "old1", "two", "nan"}));

    QList<Folder> folders = {{.id = "beta", .name = "beta"}, {.id = "Alpha", .name = "Alpha"},
        {.id = "alpha2", .name = "alpha2"}, {.id = "Ä", .name = "Ä"}};
    sortFoldersByName(folders);
    // Ä comes after beta, so this is not the order of a dictionary, where Ä stands next to A.
    EXPECT_EQ(ids(folders), QStringList({"Alpha", "alpha2", "beta", "Ä"}));
}

TEST_F(StoresTest, DeletingATeamSpaceLocallyKeepsLabelsAndOtherSpaces)
{
    build();
    // These records form chains that the deletion must follow: space team, board tb, task tt; and
    // space team, brainstorm tm, node n. Tasks and nodes name no space themselves here, so they
    // can only be found through their parent.
    stores().spaceRepository().put(team("team"));
    stores().boardRepository().put(board("tb", {}, "team"));
    stores().boardRepository().put(board("pb"));
    stores().taskRepository().put(task("tt", "tb", "c"));
    stores().taskRepository().put(task("pt", "pb", "c"));
    stores().tagRepository().put(Tag {"l", "l", 0, -1, "tb"});
    stores().brainstormRepository().put(Brainstorm {.id = "tm", .spaceId = "team"});
    stores().nodeRepository().put(BrainstormNode {.id = "n", .mindmapId = "tm"});
    stores().nodeRepository().put(BrainstormNode {.id = "pn", .mindmapId = "other"});
    stores().folderRepository().put(Folder {.id = "tf", .spaceId = "team"});
    stores().eventRepository().put(Event {.id = "te", .spaceId = "team"});
    // An event without a space id does not belong to the team, so it has to stay.
    stores().eventRepository().put(Event {.id = "loose"});

    // Asking for the personal space to be deleted leaves it in place, so callers need no check of
    // their own.
    stores().deleteSpaceLocally("personal");
    EXPECT_TRUE(stores().spaceRepository().find("personal"));

    stores().deleteSpaceLocally("team");
    EXPECT_FALSE(stores().spaceRepository().find("team"));
    EXPECT_EQ(ids(stores().boardRepository().all()), QStringList({"pb"}));
    EXPECT_EQ(ids(stores().taskRepository().all()), QStringList({"pt"}));
    // pn points to a brainstorm that is not stored. It stays, because the deletion removes the
    // nodes of the team's brainstorms and does not clean up other leftovers.
    EXPECT_EQ(ids(stores().nodeRepository().all()), QStringList({"pn"}));
    EXPECT_TRUE(stores().brainstormRepository().all().isEmpty());
    EXPECT_TRUE(stores().folderRepository().all().isEmpty());
    EXPECT_EQ(ids(stores().eventRepository().all()), QStringList({"loose"}));
    // The label stays although its board tb is gone, so a label may name a board that no longer
    // exists.
    EXPECT_EQ(ids(stores().tagRepository().all()), QStringList({"l"}));
}

TEST_F(StoresTest, EachReloadPublishesANewList)
{
    build();
    QSignalSpy spy(&stores().nodes(), &NotifierBase::changed);
    stores().nodes().reloadNodes();
    stores().nodes().reloadNodes();
    // Both reloads read the same empty box, and each still notifies: the list is published without
    // comparing it with the one before.
    EXPECT_EQ(spy.count(), 2);
    // A preview replaces the published list but stores nothing, so the next reload drops it again.
    stores().nodes().previewNodes({BrainstormNode {.id = "preview"}});
    EXPECT_EQ(stores().nodes().value().size(), 1);
    stores().nodes().reloadNodes();
    EXPECT_TRUE(stores().nodes().value().isEmpty());
}

} // namespace
} // namespace tav::model
