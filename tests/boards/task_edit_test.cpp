/*
 * Tests the edits of a task, alone and through TaskDetailWriter on real stores. An edit function
 * takes a task and returns a changed copy, or nothing if there is nothing to change; in that case
 * the writer returns false and leaves the files alone. The writer applies an edit to the task as
 * stored at that moment, so changes that arrived since the last drawing survive. The last tests
 * call the edits and the choice of a comment's author directly, without any store.
 */
#include "boards/logic/task_detail_writer.h"
#include "boards/logic/task_edits.h"
#include "model/repositories/stores.h"
#include "operations_fixture.h"

#include <functional>

namespace tav::boards {
namespace {

using model::Checklist;
using model::Comment;
using model::Subtask;
using model::Task;

// The stored task "t": two checklists, a label and a comment.
class TaskEditTest : public model::testing::OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        stores().boardRepository().put(board("b", {column("todo", 0)}));
        Task t = task("t", "b", "todo");
        t.title = "Plan";
        t.tags = {"red"};
        // Both items of "c1" start unticked, so a tick on either one is a real change. The ids
        // "c1", "c2", "i1", "i2" and "m1" are used by the cases below.
        t.checklists = {Checklist {"c1", "Checklist", {{"i1", "one"}, {"i2", "two"}}},
            Checklist {"c2", "Checklist 2", {{"i3", "three"}}}};
        t.comments = {Comment {.id = "m1", .text = "first"}};
        stores().taskRepository().put(t);
        build();
    }
    // Reads the repository, not the list held by tasks(). The result is dereferenced unchecked, so
    // call it only while "t" exists.
    Task stored() const { return *m_stores->taskRepository().find("t"); }
    // A change made elsewhere (sync, the local API) after the dialog last drew the task.
    void changeMeanwhile(const std::function<void(Task &)> &change)
    {
        // Goes straight into the repository without reloading the list in tasks(). An edit based
        // on that list would therefore work on an old task and lose this change.
        Task t = stored();
        change(t);
        stores().taskRepository().put(t);
    }
};

TEST_F(TaskEditTest, EachActionKeepsAChangeThatArrivedMeanwhile)
{
    using Change = std::function<void(Task &)>;
    using Action = std::function<bool(TaskDetailWriter &)>;
    const Change coWorkerComment
        = [](Task &t) { t.comments << Comment {.id = "m2", .text = "from Mia"}; };
    const Change otherTick = [](Task &t) { t.checklists[0].items[1].isCompleted = true; };
    const Change otherLabel = [](Task &t) { t.tags << "blue"; };
    struct Case
    {
        // Order within a case: meanwhile changes the stored task, action edits it through the
        // writer, and check looks at what is stored afterwards.
        const char *name;
        Change meanwhile;
        Action action;
        std::function<void(const Task &)> check;
    };
    const QList<Case> cases = {
        {"tick after another tick", otherTick,
            [](TaskDetailWriter &w) {
                // The edit names one item by id instead of handing over a whole checklist, so the
                // tick on "i2" is not overwritten.
                return w.apply(
                    [](const Task &t) { return setChecklistItemDone(t, "c1", "i1", true); });
            },
            [](const Task &t) {
                EXPECT_TRUE(t.checklists[0].items[0].isCompleted);
                EXPECT_TRUE(t.checklists[0].items[1].isCompleted);
            }},
        {"comment after a co-worker's comment", coWorkerComment,
            [](TaskDetailWriter &w) { return w.addComment("  mine  ", std::nullopt); },
            [](const Task &t) {
                // A failed ASSERT leaves only this lambda, before the indexes below could run past
                // the end; the loop goes on with the next case.
                ASSERT_EQ(t.comments.size(), 3);
                EXPECT_EQ(t.comments[1].id, "m2");
                EXPECT_EQ(t.comments[2].text, "mine");
            }},
        {"title after a co-worker's comment", coWorkerComment,
            [](TaskDetailWriter &w) {
                return w.apply([](const Task &t) { return editTitle(t, " Ship "); });
            },
            [](const Task &t) {
                EXPECT_EQ(t.title, "Ship");
                EXPECT_EQ(t.comments.size(), 2);
            }},
        {"label ticked after another label", otherLabel,
            [](TaskDetailWriter &w) {
                return w.apply([](const Task &t) { return changeLabels(t, {{"green"}, {"red"}}); });
            },
            [](const Task &t) {
                // The edit carries a difference, not a full list: "red", "blue" minus "red" plus
                // "green" gives "blue", "green". Passing the dialog's own selection would have
                // dropped "blue".
                EXPECT_EQ(t.tags, QStringList({"blue", "green"}));
            }},
        {"checklist renamed after a tick", otherTick,
            [](TaskDetailWriter &w) {
                return w.apply([](const Task &t) { return renameChecklist(t, "c2", "Later"); });
            },
            [](const Task &t) {
                EXPECT_EQ(t.checklists[1].title, "Later");
                EXPECT_TRUE(t.checklists[0].items[1].isCompleted);
            }},
        {"item added after a tick", otherTick,
            [](TaskDetailWriter &w) {
                return w.apply(
                    [](const Task &t) { return addChecklistItem(t, "c1", "i9", " four "); });
            },
            [](const Task &t) {
                ASSERT_EQ(t.checklists[0].items.size(), 3);
                // The caller supplies the id; the text is trimmed, and the new item goes to the
                // end, not done.
                EXPECT_EQ(t.checklists[0].items[2], (Subtask {"i9", "four", false}));
                EXPECT_TRUE(t.checklists[0].items[1].isCompleted);
            }},
        {"comment edited after a co-worker's comment", coWorkerComment,
            [](TaskDetailWriter &w) { return w.editComment("m1", "first, edited"); },
            [](const Task &t) {
                // An edited comment keeps its place and no new one is added, so "m2" stays second.
                ASSERT_EQ(t.comments.size(), 2);
                EXPECT_EQ(t.comments[0].text, "first, edited");
                EXPECT_EQ(t.comments[1].text, "from Mia");
            }},
        {"comment deleted after a co-worker's comment", coWorkerComment,
            [](TaskDetailWriter &w) {
                return w.apply([](const Task &t) { return removeComment(t, "m1"); });
            },
            [](const Task &t) {
                ASSERT_EQ(t.comments.size(), 1);
                EXPECT_EQ(t.comments[0].id, "m2");
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Snapshot taken before the outside change and put back at the end, so that each case
        // starts from the same task.
        const Task before = stored();
        changeMeanwhile(c.meanwhile);
        TaskDetailWriter writer(stores(), "t");
        EXPECT_TRUE(c.action(writer));
        c.check(stored());
        // Index 0 is enough, as "t" is the only task in the fixture. The outside change did not
        // reload the list, so equality shows that the writer did.
        EXPECT_EQ(stores().tasks().value()[0], stored()) << "the list is reloaded";
        stores().taskRepository().put(before);
    }
}

TEST_F(TaskEditTest, NothingIsWrittenForAGoneTaskOrAChangeThatChangesNothing)
{
    TaskDetailWriter writer(stores(), "t");
    // Texts are trimmed before they are compared: " Plan " equals the stored "Plan", and a blank
    // text is refused. Ids that no longer exist also lead to no change rather than to an error.
    const QList<std::pair<const char *, std::function<bool()>>> unchanged = {
        {"blank title",
            [&] { return writer.apply([](const Task &t) { return editTitle(t, "  "); }); }},
        {"same title",
            [&] { return writer.apply([](const Task &t) { return editTitle(t, " Plan "); }); }},
        {"blank comment", [&] { return writer.addComment(" \n ", std::nullopt); }},
        {"blank comment edit", [&] { return writer.editComment("m1", "   "); }},
        {"same checklist title",
            [&] {
                return writer.apply(
                    [](const Task &t) { return renameChecklist(t, "c1", " Checklist "); });
            }},
        {"blank item",
            [&] {
                return writer.apply(
                    [](const Task &t) { return addChecklistItem(t, "c1", "x", " "); });
            }},
        {"tick of a deleted item",
            [&] {
                return writer.apply(
                    [](const Task &t) { return setChecklistItemDone(t, "c1", "gone", true); });
            }},
        {"item of a deleted checklist",
            [&] {
                return writer.apply(
                    [](const Task &t) { return addChecklistItem(t, "gone", "x", "a"); });
            }},
        {"removing a label it lacks",
            [&] { return writer.apply([](const Task &t) { return removeLabel(t, "blue"); }); }},
        {"no description to remove",
            [&] { return writer.apply([](const Task &t) { return removeDescription(t); }); }},
        {"same priority",
            [&] { return writer.apply([](const Task &t) { return setPriority(t, "medium"); }); }},
    };
    // Taken before the loop, so that a write by any of these actions that changes a file's length
    // shows up in the comparison after it.
    const auto lengths = fileLengths();
    for (const auto &[name, action] : unchanged)
        EXPECT_FALSE(action()) << name;
    EXPECT_EQ(fileLengths(), lengths);

    stores().tasks().removeTask("t");
    // Measured again because the removal itself may write; only what follows must leave the files
    // as they are.
    const auto afterDelete = fileLengths();
    // The writer was made while the task still existed, so it has to look the task up on each call
    // and must not put back a copy it remembers.
    EXPECT_FALSE(writer.apply([](const Task &t) { return editTitle(t, "Back"); }));
    EXPECT_FALSE(writer.addComment("hello", std::nullopt));
    EXPECT_FALSE(writer.apply([](const Task &t) { return addChecklist(t, "c9"); }));
    EXPECT_FALSE(stores().taskRepository().find("t")) << "a deleted task does not come back";
    EXPECT_EQ(fileLengths(), afterDelete);
}

TEST(TaskEdits, FieldsAndLists)
{
    Task t;
    t.id = "t";
    t.title = "T";
    t.priority = "medium";
    t.tags = {"a", "b", "a"};
    const DateTime now = DateTime::local(2026, 12, 16, 9, 0);

    EXPECT_EQ(editDescription(t, "  text \n")->description, "text");
    // No result means no change. Two lines below there is a result whose description is empty: the
    // change that clears it. Callers must keep these two apart.
    EXPECT_FALSE(editDescription(t, "   ")) << "nothing to clear";
    Task described = t.copyTask({.description = QString("old")});
    EXPECT_FALSE(editDescription(described, "  ")->description) << "blank clears";
    EXPECT_FALSE(editDescription(described, " old "));

    EXPECT_EQ(setCompletion(t, true, now)->completedAt, now);
    EXPECT_FALSE(setCompletion(t, false, now)) << "already not done";
    Task done = t.copyTask({.completedAt = now});
    // Marking a done task as done again is no change, even with a later time, so completedAt keeps
    // the moment of the first completion.
    EXPECT_FALSE(setCompletion(done, true, now.addMicroseconds(5))) << "keeps the first stamp";
    EXPECT_FALSE(setCompletion(done, false, now)->completedAt);

    EXPECT_EQ(removeLabel(t, "a")->tags, QStringList({"b"})) << "every occurrence";
    // "b" is already there and is not added twice, while the repeated "a" stays untouched: "a",
    // "b", "a" becomes "a", "b", "a", "c".
    EXPECT_EQ(changeLabels(t, {{"c", "b"}, {}})->tags, QStringList({"a", "b", "a", "c"}));

    // Checklist names count the checklists stored when the checklist is added.
    Task three = t;
    for (const char *id : {"x", "y", "z"})
        three = *addChecklist(three, id);
    EXPECT_EQ(three.checklists[0].title, "Checklist");
    EXPECT_EQ(three.checklists[2].title, "Checklist 3");
    // Two checklists remain, so the next one is again named "Checklist 3", the title "z" already
    // has. Titles can repeat; only the ids tell checklists apart.
    three = *deleteChecklist(three, "y");
    EXPECT_EQ(addChecklist(three, "w")->checklists.last().title, "Checklist 3");

    Task dated = *setDeadline(t, now);
    EXPECT_EQ(dated.deadline, now);
    // Setting the deadline it already has is no change, whereas clearing it returns a task without
    // one.
    EXPECT_FALSE(setDeadline(dated, now));
    EXPECT_FALSE(clearDeadline(dated)->deadline);
}

TEST(TaskEdits, CommentAuthorIsTheMemberOfTheAccountElseTheAccount)
{
    model::Space team;
    team.id = "team";
    // The address differs from that of the account below only in upper and lower case, and must
    // still match.
    team.members = {{"u-ann", "Ann", "Ann@Example.org", "editor", false, std::nullopt}};
    model::Space personal;
    personal.id = "personal";
    personal.isPersonal = true;
    // This member has the account's address too, yet in a personal space the author is the account
    // itself and not "me".
    personal.members = {{"me", "You", "ann@example.org", "owner", false, std::nullopt}};
    const CommentAccount ann {"acc-1", "Ann Stone", "ann@example.org"};
    const CommentAccount bob {"acc-2", "Bob", "bob@example.org"};
    // The id comes from the member, the name from the account: the member's own shorter name is
    // not used.
    EXPECT_EQ(commentAuthor(team, ann), (CommentAuthor {"u-ann", "Ann Stone"}));
    EXPECT_EQ(commentAuthor(team, bob), (CommentAuthor {"acc-2", "Bob"}));
    EXPECT_EQ(commentAuthor(personal, ann), (CommentAuthor {"acc-1", "Ann Stone"}));
    // Without an account the author is left empty.
    EXPECT_EQ(commentAuthor(team, std::nullopt), CommentAuthor {});
}

} // namespace
} // namespace tav::boards
