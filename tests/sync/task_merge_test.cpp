// Two sides' changes of one task put together against the state both last agreed on.

#include "model/forms/record_json.h"
#include "services/sync/exchange/record_merge.h"

#include <gtest/gtest.h>

#include <optional>

namespace tav::sync {
namespace {

// A task written out in a few words.
class T
{
public:
    // Every field gets a fixed value, the creation time included, so two fresh tasks are equal and
    // a case needs to spell out only what differs between the sides.
    T()
    {
        m_task.id = "t1";
        m_task.title = "Press kit";
        m_task.boardId = "b1";
        m_task.columnId = "todo";
        m_task.priority = "medium";
        m_task.createdAt = DateTime::local(2026, 12, 1, 9, 0);
        m_task.order = 1;
    }
    // The setters change the task in place and return it for chaining. This one and those for
    // priority, column and labels replace the value, while comment() and checklist() append, so
    // the order of those calls is the order in the list.
    T &title(const QString &title)
    {
        m_task.title = title;
        return *this;
    }
    T &priority(const QString &priority)
    {
        m_task.priority = priority;
        return *this;
    }
    // Column and order are set together because a move changes both, and the cases expect both to
    // come from the same side.
    T &column(const QString &column, qint64 order)
    {
        m_task.columnId = column;
        m_task.order = order;
        return *this;
    }
    T &labels(const QStringList &ids)
    {
        m_task.tags = ids;
        return *this;
    }
    // The author is always the same, and the minute is 0 unless given. Two comments with the same
    // id and text are therefore equal, and an edit in the cases is the same id with another text.
    T &comment(const QString &id, const QString &text, int minute = 0)
    {
        m_task.comments.append(
            model::Comment {id, text, DateTime::local(2026, 12, 1, 10, minute), "u1", "Ann", {}});
        return *this;
    }
    // A checklist; "x" in front of an item's id ticks it.
    T &checklist(const QString &id, const QString &title, const QStringList &items)
    {
        model::Checklist list {id, title, {}};
        for (const QString &item : items) {
            // The title is made from the id: "xa" gives the item "a" with the title "A", ticked,
            // and "a" the same item unticked. An id that itself begins with x cannot be written
            // this way.
            const bool done = item.startsWith(u'x');
            const QString itemId = done ? item.mid(1) : item;
            list.items.append({itemId, itemId.toUpper(), done});
        }
        m_task.checklists.append(list);
        return *this;
    }
    // Lets a chain of calls stand directly where a MergeCase expects a task; each use gets its own
    // copy.
    operator model::Task() const { return m_task; }

private:
    model::Task m_task;
};

// The field order is the order in which the cases below are written: what both sides last agreed
// on, our state, their state and the expected result.
struct MergeCase
{
    const char *name;
    // Empty when there is no agreed state, which is not the same as an agreed state with empty
    // lists.
    std::optional<model::Task> base;
    model::Task ours;
    model::Task theirs;
    model::Task merged;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter. Without
// it a failure would show the raw bytes of the struct.
void PrintTo(const MergeCase &c, std::ostream *out)
{
    *out << c.name;
}

class TaskMergeTest : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(TaskMergeTest, BothSidesChangesStand)
{
    const MergeCase &c = GetParam();
    // The order of the arguments matters: where both sides changed the same value ours wins, so
    // swapping them would turn these results round.
    const model::Task merged = mergeTask(c.base, c.ours, c.theirs);
    // Whole tasks are compared, so a field that no case mentions must also come through unchanged.
    // Both tasks are printed as JSON, where a difference is easier to find.
    EXPECT_EQ(merged, c.merged) << "got      " << model::taskToJson(merged).dump() << "\nexpected "
                                << model::taskToJson(c.merged).dump();
}

// The usual starting checklist: two items, neither ticked.
const QStringList kOpen = {"a", "b"};

// The cases add up to these rules. A value changed on one side is taken from that side. An entry
// deleted on either side is gone, even if the other side edited or ticked it. Entries added on
// both sides all stay, ours first whatever their times: our comment of 10:05 comes before theirs
// of 10:04. Labels show it together: from red and blue, we add green while they drop red and add
// pink, which gives blue, green, pink. The lambda at the end makes each name part of the test's
// name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TaskMergeTest,
    ::testing::Values(
        // The fault this rule is for: a tick here, a comment there, made at once.
        MergeCase {"ATickHereAndACommentThere", T().checklist("l1", "Checklist", kOpen),
            T().checklist("l1", "Checklist", {"xa", "b"}),
            T().checklist("l1", "Checklist", kOpen).comment("c1", "Same moment"),
            T().checklist("l1", "Checklist", {"xa", "b"}).comment("c1", "Same moment")},
        MergeCase {"ACommentHereAndATickThere", T().checklist("l1", "Checklist", kOpen),
            T().checklist("l1", "Checklist", kOpen).comment("c1", "Same moment"),
            T().checklist("l1", "Checklist", {"a", "xb"}),
            T().checklist("l1", "Checklist", {"a", "xb"}).comment("c1", "Same moment")},
        MergeCase {"CommentsAddedOnBothSidesOursFirst", T().comment("c0", "old"),
            T().comment("c0", "old").comment("c1", "mine", 5),
            T().comment("c0", "old").comment("c2", "theirs", 4),
            T().comment("c0", "old").comment("c1", "mine", 5).comment("c2", "theirs", 4)},
        MergeCase {"ACommentDeletedThereIsGone", T().comment("c1", "a").comment("c2", "b"),
            T().comment("c1", "a").comment("c2", "b").comment("c3", "new"), T().comment("c2", "b"),
            T().comment("c2", "b").comment("c3", "new")},
        MergeCase {"ACommentDeletedHereStaysGoneThoughEditedThere", T().comment("c1", "a"), T(),
            T().comment("c1", "edited"), T()},
        MergeCase {"ACommentEditedOnOneSideTakesThatSide",
            T().comment("c1", "a").comment("c2", "b"),
            T().comment("c1", "a").comment("c2", "b edited"),
            T().comment("c1", "a edited").comment("c2", "b"),
            T().comment("c1", "a edited").comment("c2", "b edited")},
        MergeCase {"ACommentEditedOnBothSidesIsOurs", T().comment("c1", "a"),
            T().comment("c1", "mine"), T().comment("c1", "theirs"), T().comment("c1", "mine")},
        MergeCase {"AnItemDeletedThereIsGoneThoughTickedHere",
            T().checklist("l1", "Checklist", kOpen), T().checklist("l1", "Checklist", {"xa", "b"}),
            T().checklist("l1", "Checklist", {"b"}), T().checklist("l1", "Checklist", {"b"})},
        MergeCase {"ItemsAddedOnBothSidesAndARenameThere", T().checklist("l1", "Checklist", {"a"}),
            T().checklist("l1", "Checklist", {"a", "c"}), T().checklist("l1", "Steps", {"a", "d"}),
            T().checklist("l1", "Steps", {"a", "c", "d"})},
        MergeCase {"ChecklistsAddedOnBothSidesAndOneDeletedThere",
            T().checklist("l1", "One", kOpen),
            T().checklist("l1", "One", {"xa", "b"}).checklist("l2", "Two", {"c"}),
            T().checklist("l3", "Three", {}),
            T().checklist("l2", "Two", {"c"}).checklist("l3", "Three", {})},
        MergeCase {"ATitleChangedThereAndACommentHere", T(), T().comment("c1", "hi"),
            T().title("Press kit v2"), T().title("Press kit v2").comment("c1", "hi")},
        MergeCase {"ATitleChangedOnBothSidesIsOurs", T(), T().title("mine"), T().title("theirs"),
            T().title("mine")},
        MergeCase {"AMoveThereAndAPriorityHere", T(), T().priority("high"), T().column("done", 4),
            T().priority("high").column("done", 4)},
        MergeCase {"MovesOnBothSidesAreOurs", T(), T().column("doing", 2), T().column("done", 7),
            T().column("doing", 2)},
        MergeCase {"LabelsAddedOnBothSidesAndOneTakenOffThere", T().labels({"red", "blue"}),
            T().labels({"red", "blue", "green"}), T().labels({"blue", "pink"}),
            T().labels({"blue", "green", "pink"})},
        // Without a base nothing counts as removed: the lists are joined, the rest is ours.
        MergeCase {"WithoutABaseListsAreJoinedAndTheRestIsOurs", std::nullopt,
            T().title("mine").comment("c1", "a").checklist("l1", "Checklist", {"xa"}),
            T().title("theirs").comment("c2", "b").checklist("l1", "Checklist", {"a", "b"}),
            T().title("mine").comment("c1", "a").comment("c2", "b").checklist(
                "l1", "Checklist", {"xa", "b"})},
        MergeCase {"TheSameCommentOnBothSidesIsKeptOnce", std::nullopt, T().comment("c1", "a"),
            T().comment("c1", "a"), T().comment("c1", "a")},
        MergeCase {"NothingChangedThereKeepsOurs", T().comment("c1", "a"),
            T().comment("c1", "a").checklist("l1", "Checklist", {"xa"}).title("new"),
            T().comment("c1", "a"),
            T().comment("c1", "a").checklist("l1", "Checklist", {"xa"}).title("new")}),
    [](const ::testing::TestParamInfo<MergeCase> &info) { return info.param.name; });

} // namespace
} // namespace tav::sync
