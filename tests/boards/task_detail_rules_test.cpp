/*
 * Checks the rules behind the task detail view and the label picker: overdue state, date texts,
 * the date picker's start day, breadcrumb, checklist counts and label choice. Rules that depend on
 * time take both the current time and a zone as arguments, so the results do not hang on the
 * machine's clock or zone. Most cases call a rule directly and compare its result; the label
 * toggles run as a sequence, each result being the input of the next call.
 */
#include "boards/logic/label_picker_rules.h"
#include "boards/logic/task_detail_rules.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace tav::boards {
namespace {

using model::Task;

const QTimeZone kBerlin("Europe/Berlin");
// Brazil moved its clocks from 00:00 to 01:00 on 4 November 2018: that day has no midnight.
const QTimeZone kSaoPaulo("America/Sao_Paulo");

// The zone serves only to find the instant: DateTime receives milliseconds and a flag, not the
// zone. That is why the same zone is passed again to the rule under test.
DateTime at(const QTimeZone &zone, int y, int mo, int d, int h = 0, int mi = 0)
{
    return DateTime::fromMilliseconds(
        QDateTime(QDate(y, mo, d), QTime(h, mi), zone).toMSecsSinceEpoch(), false);
}

TEST(Overdue, BeforeTheStartOfTodayAndNotDone)
{
    // At 09:00 the deadline of 00:00 today has already passed, yet it must not count as overdue.
    // The limit is the start of the local day, not the current time.
    const DateTime now = at(kBerlin, 2026, 12, 16, 9, 0);
    struct Case
    {
        const char *name;
        std::optional<DateTime> deadline;
        bool done;
        bool overdue;
    };
    const QList<Case> cases = {
        {"today at midnight", at(kBerlin, 2026, 12, 16), false, false},
        {"today later", at(kBerlin, 2026, 12, 16, 23, 0), false, false},
        {"yesterday", at(kBerlin, 2026, 12, 15), false, true},
        {"yesterday, last minute", at(kBerlin, 2026, 12, 15, 23, 59), false, true},
        {"yesterday but done", at(kBerlin, 2026, 12, 15), true, false},
        {"no deadline", std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        Task t;
        t.deadline = c.deadline;
        if (c.done)
            t.completedAt = now;
        EXPECT_EQ(isTaskOverdue(t, now, kBerlin), c.overdue) << c.name;
    }
}

TEST(Overdue, ADayWithoutMidnightStartsAtItsFirstInstant)
{
    // Without this zone in the system's time zone data, the checks below would say nothing about
    // the missing midnight.
    ASSERT_TRUE(kSaoPaulo.isValid());
    const DateTime start = startOfDay(QDate(2018, 11, 4), kSaoPaulo);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(start.millisecondsSinceEpoch(), kSaoPaulo).time(),
        QTime(1, 0));
    EXPECT_EQ(start, at(kSaoPaulo, 2018, 11, 4, 1, 0));
    const DateTime now = at(kSaoPaulo, 2018, 11, 4, 15, 0);
    Task t;
    // The deadline equals the start of the day exactly, so the comparison has to be strict. 23:30
    // the evening before is only 30 minutes earlier and already overdue.
    t.deadline = start;
    EXPECT_FALSE(isTaskOverdue(t, now, kSaoPaulo)) << "today's deadline";
    t.deadline = at(kSaoPaulo, 2018, 11, 3, 23, 30);
    EXPECT_TRUE(isTaskOverdue(t, now, kSaoPaulo));
}

TEST(CommentTimeLabel, TodayElseFullDate)
{
    const DateTime now = at(kBerlin, 2025, 2, 4, 8, 0);
    // 09:05 is still ahead of the 08:00 used as now: the label looks at the day alone, not at
    // whether the time has passed.
    EXPECT_EQ(commentTimeLabel(at(kBerlin, 2025, 2, 4, 9, 5), now, kBerlin), "today 09:05");
    EXPECT_EQ(commentTimeLabel(at(kBerlin, 2025, 2, 4, 0, 0), now, kBerlin), "today 00:00");
    // The month comes first: 02/03/2025 is 3 February.
    EXPECT_EQ(commentTimeLabel(at(kBerlin, 2025, 2, 3, 17, 30), now, kBerlin), "02/03/2025 17:30");
    EXPECT_EQ(commentTimeLabel(at(kBerlin, 2024, 2, 4, 9, 5), now, kBerlin), "02/04/2024 09:05")
        << "same day of another year";
    // The day is the local day: 23:30 UTC on the 3rd is already the 4th in Berlin.
    const DateTime utcLate = DateTime::fromMilliseconds(
        QDateTime(QDate(2025, 2, 3), QTime(23, 30), QTimeZone::utc()).toMSecsSinceEpoch(), true);
    // Berlin is one hour ahead of UTC in February, so 23:30 becomes 00:30 of the next day.
    EXPECT_EQ(commentTimeLabel(utcLate, now, kBerlin), "today 00:30");
}

TEST(TaskDetailRules, DatePickerOpensInsideTheOfferedDays)
{
    const DateTime now = at(kBerlin, 2026, 12, 16, 9, 0);
    // Without a deadline the picker opens on today; a deadline outside the offered range is moved
    // to the nearer end.
    EXPECT_EQ(deadlinePickerStart(std::nullopt, now, kBerlin), QDate(2026, 12, 16));
    EXPECT_EQ(deadlinePickerStart(at(kBerlin, 2027, 3, 1), now, kBerlin), QDate(2027, 3, 1));
    EXPECT_EQ(deadlinePickerStart(at(kBerlin, 1999, 3, 1), now, kBerlin), kFirstDeadlineDay);
    EXPECT_EQ(deadlinePickerStart(at(kBerlin, 2040, 3, 1), now, kBerlin), kLastDeadlineDay);
    EXPECT_EQ(deadlinePickerStart(at(kBerlin, 2035, 1, 1, 12), now, kBerlin), kLastDeadlineDay);
    EXPECT_EQ(deadlineText(at(kBerlin, 2026, 3, 4, 12), kBerlin), "03/04/2026");
}

TEST(TaskDetailRules, BreadcrumbAndPrioritySection)
{
    model::Board b;
    b.id = "b";
    b.columns = {{"c1", "todo", 0, 0, -1}, {"c2", "in Progress", 1, 0, -1}};
    Task t;
    t.boardId = "b";
    t.columnId = "c2";
    t.priority = "medium";
    EXPECT_EQ(taskBreadcrumb(t, {b}), "boards/in Progress");
    t.columnId = "gone";
    EXPECT_EQ(taskBreadcrumb(t, {b}), "boards");
    // The column is still "gone" here; an unknown board gives the same short text as an unknown
    // column.
    t.boardId = "other";
    EXPECT_EQ(taskBreadcrumb(t, {b}), "boards");

    // Medium priority stays hidden unless the second argument asks for it; the other priorities
    // show either way.
    EXPECT_FALSE(showsPrioritySection(t, false));
    EXPECT_TRUE(showsPrioritySection(t, true));
    for (const char *p : {"low", "high", "urgent"}) {
        t.priority = p;
        EXPECT_TRUE(showsPrioritySection(t, false)) << p;
    }
}

TEST(Checklist, NamesCountsAndProgress)
{
    // The argument is the number of checklists already there, so n gives the number n + 1, and the
    // first one carries no number.
    EXPECT_EQ(newChecklistTitle(0), "Checklist");
    EXPECT_EQ(newChecklistTitle(1), "Checklist 2");
    EXPECT_EQ(newChecklistTitle(2), "Checklist 3");
    model::Checklist c {"c", "C", {}};
    // An empty checklist gives an empty text, not "0/0".
    EXPECT_EQ(checklistCountText(c), "");
    c.items = {{"1", "a", true}, {"2", "b", true}, {"3", "c", false}};
    EXPECT_EQ(checklistDoneCount(c), 2);
    EXPECT_EQ(checklistCountText(c), "2/3");
    c.items[2].isCompleted = true;
    EXPECT_EQ(checklistCountText(c), "3/3");
}

TEST(LabelPicker, OfferedLabelsAndEmptyTexts)
{
    const QList<model::Tag> labels
        = {{"u", "Urgent", 0, -1, QString("b")}, {"s", "surge", 0, -1, std::nullopt},
            {"o", "Other board", 0, -1, QString("x")}, {"w", "Waiting", 0, -1, QString("b")}};
    auto offered = [&](const QString &query) {
        QStringList ids;
        for (const model::Tag &t : offeredLabels(labels, "b", query))
            ids << t.id;
        return ids;
    };
    EXPECT_EQ(offered(""), QStringList({"u", "s", "w"}));
    // The search ignores case and matches inside a word: "URG" finds both "Urgent" and "surge".
    EXPECT_EQ(offered("URG"), QStringList({"u", "s"}));
    // Only "Other board" contains this text, and it belongs to board "x", so it is not offered on
    // "b".
    EXPECT_EQ(offered("board"), QStringList());
    EXPECT_EQ(emptyLabelListText(labels, "b"), "Nothing found");
    // A label of another board does not count: for "b" this list is as good as empty, so the text
    // differs from that of a search without hits.
    EXPECT_EQ(emptyLabelListText({labels[2]}, "b"), "No labels yet");
}

TEST(LabelPicker, ToggleSequencesAndTheChangesTheyReport)
{
    QStringList selection;
    QList<QStringList> reports;
    QList<LabelChange> changes;
    for (const char *id : {"a", "b", "a"}) {
        const QStringList next = toggleLabel(selection, id);
        // Must run before selection is overwritten, since the change is the difference between the
        // old and the new list.
        changes << selectionChange(selection, next);
        reports << next;
        selection = next;
    }
    EXPECT_EQ(reports, (QList<QStringList> {{"a"}, {"a", "b"}, {"b"}}));
    // The first list of a change holds the added ids, the second the removed ones: the third
    // toggle takes "a" out again.
    EXPECT_EQ(changes, (QList<LabelChange> {{{"a"}, {}}, {{"b"}, {}}, {{}, {"a"}}}));
    EXPECT_EQ(toggleLabel({"a", "b", "a"}, "a"), QStringList({"b", "a"})) << "first occurrence";
}

} // namespace
} // namespace tav::boards
