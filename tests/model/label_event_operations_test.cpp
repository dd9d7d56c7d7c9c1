/*
 * Checks the label and event operations of the stores from two sides: the records left in the
 * repositories and the lists the stores hand out through value(). Records that a test starts from
 * go straight into the repositories before build(); the operation itself then runs through
 * stores().tags() or stores().events(). Signal spies and the usage counter are attached after
 * build(), so they count what the operation does and not the preparation.
 */
#include "operations_fixture.h"

#include <QSignalSpy>

namespace tav::model {
namespace {

using testing::OperationsFixture;

class LabelEventOperationsTest : public OperationsFixture
{
};

TEST_F(LabelEventOperationsTest, DeletingALabelRemovesItFromEveryEventAndTask)
{
    stores().boardRepository().put(board("b1", {column("c", 0)}));
    stores().boardRepository().put(board("b2", {column("c", 0)}));
    // Three labels cover the cases: "l" is deleted, "m" shares its board and must survive, and "n"
    // belongs to the other board.
    stores().tagRepository().put(Tag {"l", "gone", 0, -1, "b1"});
    stores().tagRepository().put(Tag {"m", "stays", 0, -1, "b1"});
    stores().tagRepository().put(Tag {"n", "other board", 0, -1, "b2"});
    Task t1 = task("t1", "b1", "c");
    // "l" is listed twice on purpose: removing just the first match would leave {"m", "l"} instead
    // of {"m"}.
    t1.tags = {"m", "l", "l"};
    Task t2 = task("t2", "b1", "c");
    t2.tags = {"l"};
    Task t3 = task("t3", "b2", "c");
    t3.tags = {"n"};
    for (const Task &t : {t1, t2, t3})
        stores().taskRepository().put(t);
    // The two events carrying "l" lie in different spaces, so the removal may not stop at the
    // space of the label's board.
    const Event mine {.id = "e1", .title = "mine", .tags = {"l", "m"}, .spaceId = "personal"};
    const Event theirs {.id = "e2", .title = "theirs", .tags = {"l"}, .spaceId = "team"};
    const Event untouched {.id = "e3", .title = "other", .tags = {"n"}, .spaceId = "personal"};
    for (const Event &e : {mine, theirs, untouched})
        stores().eventRepository().put(e);
    build();
    QSignalSpy tagsSpy(&stores().tags(), &NotifierBase::changed);
    QSignalSpy eventsSpy(&stores().events(), &NotifierBase::changed);
    QSignalSpy tasksSpy(&stores().tasks(), &NotifierBase::changed);
    stores().tags().deleteTag("l");

    // The survivors keep the order in which they were put, which is why the lists can be compared
    // as they are.
    EXPECT_EQ(ids(stores().tagRepository().all()), QStringList({"m", "n"}));
    EXPECT_EQ(stores().taskRepository().find("t1")->tags, QStringList({"m"}));
    EXPECT_EQ(stores().taskRepository().find("t2")->tags, QStringList());
    EXPECT_EQ(stores().taskRepository().find("t3")->tags, QStringList({"n"}));
    EXPECT_EQ(stores().eventRepository().find("e1")->tags, QStringList({"m"}));
    EXPECT_EQ(stores().eventRepository().find("e2")->tags, QStringList());
    // Compares the whole record with the original given new tags, so a field lost while rewriting
    // the event would show here.
    EXPECT_EQ(*stores().eventRepository().find("e1"), mine.copyEvent({.tags = QStringList {"m"}}));
    EXPECT_EQ(ids(stores().tags().value()), QStringList({"m", "n"}));
    // Two tasks and two events lose the label, yet each store signals once: the changes are
    // reported as a batch, not per record.
    EXPECT_EQ(tagsSpy.count(), 1);
    EXPECT_EQ(eventsSpy.count(), 1);
    EXPECT_EQ(tasksSpy.count(), 1);
    EXPECT_EQ(stores().events().value()[0].tags, QStringList({"m"}));
    EXPECT_EQ(stores().tasks().value()[0].tags, QStringList({"m"}));
}

TEST_F(LabelEventOperationsTest, DeletingALabelLeavesTheRecordsOfSpacesTheUserOnlyViews)
{
    // Ann edits "team" and only views "watched"; the label is deleted from "team".
    Space team;
    team.id = "team";
    team.members = {SpaceMember {"u1", "Ann", "ann@x.org", "editor", false, std::nullopt}};
    Space watched;
    watched.id = "watched";
    watched.members = {SpaceMember {"u1", "Ann", "ann@x.org", "viewer", false, std::nullopt}};
    stores().spaceRepository().put(team);
    stores().spaceRepository().put(watched);
    stores().boardRepository().put(board("bt", {column("c", 0)}, QString("team")));
    stores().boardRepository().put(board("bw", {column("c", 0)}, QString("watched")));
    stores().boardRepository().put(board("bp", {column("c", 0)}));
    stores().tagRepository().put(Tag {"l", "shared", 0, -1, std::nullopt});
    // One row of the table: a task and an event that both carry the label. taskId serves as the id
    // of the event too; the two live in separate repositories.
    struct Carrier
    {
        QString taskId;
        QString boardId;
        QString eventSpace;
        bool stripped;
    };
    // Board "bp" takes the fixture's default space, "personal". Its records are stripped although
    // "team" is the current space, so what decides is whether the user may write to the record's
    // space, not which space is selected.
    const QList<Carrier> carriers = {
        {"in-team", "bt", "team", true},
        {"in-personal", "bp", "personal", true},
        {"in-watched", "bw", "watched", false},
    };
    for (const Carrier &c : carriers) {
        Task t = task(c.taskId, c.boardId, "c");
        t.tags = {"l"};
        stores().taskRepository().put(t);
        stores().eventRepository().put(
            Event {.id = c.taskId, .title = "e", .tags = {"l"}, .spaceId = c.eventSpace});
    }
    build();
    stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
    stores().setCurrentSpace("team");
    // If the current space were read-only, records left untouched would prove nothing about
    // "watched", so this must hold before the deletion.
    ASSERT_FALSE(stores().isCurrentSpaceReadOnly());

    stores().tags().deleteTag("l");

    EXPECT_FALSE(stores().tagRepository().find("l"));
    for (const Carrier &c : carriers) {
        const QStringList expected = c.stripped ? QStringList() : QStringList({"l"});
        EXPECT_EQ(stores().taskRepository().find(c.taskId)->tags, expected)
            << c.taskId.toStdString();
        EXPECT_EQ(stores().eventRepository().find(c.taskId)->tags, expected)
            << c.taskId.toStdString();
    }
}

TEST_F(LabelEventOperationsTest, CreateAndUpdateLabels)
{
    build();
    // The colour has its top byte set and exceeds a signed 32-bit integer (4281558681 against
    // 2147483647), so it must stay 64 bits wide on its way to the record. No board "b1" is stored
    // here; the id is kept as given.
    const std::optional<Tag> made
        = stores().tags().createTag(QString("b1"), 0xFF336699LL, QStringLiteral("Urgent"));
    ASSERT_TRUE(made);
    const Tag stored = *stores().tagRepository().find(made->id);
    EXPECT_EQ(stored.name, "Urgent");
    EXPECT_EQ(stored.colorIndex, 0);
    EXPECT_EQ(stored.colorValue, 0xFF336699LL);
    EXPECT_EQ(stored.boardId, "b1");
    EXPECT_EQ(stores().tags().value().size(), 1);

    const std::optional<Tag> everywhere = stores().tags().createTag(std::nullopt, -1, "Any");
    EXPECT_EQ(stores().tagRepository().find(everywhere->id)->boardId, std::nullopt);
    EXPECT_NE(everywhere->id, made->id);

    // copyTag keeps the id and replaces the name, and the id is how updateTag finds the stored
    // record. The label also keeps its place at the front of value().
    stores().tags().updateTag(made->copyTag({.name = QString("Later")}));
    EXPECT_EQ(stores().tagRepository().find(made->id)->name, "Later");
    EXPECT_EQ(stores().tags().value()[0].name, "Later");
}

TEST_F(LabelEventOperationsTest, CreateEventTakesTheTemplateIntoTheCurrentSpace)
{
    Space team;
    team.id = "team";
    team.name = "Team";
    stores().spaceRepository().put(team);
    build();
    stores().setCurrentSpace("team");
    countUsage();

    // The template fills its fields with values that would be noticed if dropped. Its id, labels,
    // sort order and space are set as well, to show that these are not carried over.
    Event tmpl;
    tmpl.id = "template-id";
    tmpl.title = "Standup";
    tmpl.description = "Daily";
    tmpl.startDate = DateTime::local(2026, 12, 14);
    tmpl.endDate = DateTime::local(2026, 12, 14);
    tmpl.startTime = "09:00";
    tmpl.endTime = "09:15";
    tmpl.category = "work";
    tmpl.colorIndex = 4;
    tmpl.reminder = "10m";
    tmpl.isAllDay = false;
    tmpl.recurrence = "weekly";
    tmpl.isPinned = true;
    tmpl.pinnedWeekday = 1;
    tmpl.tags = {"l1"};
    tmpl.sortOrder = 3.5;
    tmpl.spaceId = "personal";

    stores().events().createEvent(tmpl);

    const QList<Event> all = stores().eventRepository().all();
    ASSERT_EQ(all.size(), 1);
    const Event made = all[0];
    EXPECT_NE(made.id, tmpl.id);
    // Everything but the id, the labels, the sort order and the space comes from the template;
    // the pin too, so that a pinned event made in the week planner stays pinned.
    Event expected = tmpl;
    expected.id = made.id;
    expected.tags.clear();
    expected.sortOrder = 0;
    expected.spaceId = "team";
    EXPECT_EQ(made, expected);
    EXPECT_EQ(stores().events().value(), QList<Event>({made}));
    // The list holds a single entry, so creating one event reports one usage key.
    EXPECT_EQ(m_usage, QStringList({"action.event_create"}));
}

} // namespace
} // namespace tav::model
