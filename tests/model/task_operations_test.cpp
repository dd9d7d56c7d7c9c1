/*
 * Drives the operations on the task list and checks that three results agree: the stored record,
 * the published list and the day's count of completed tasks. Boards are stored before tasks,
 * because the load removes tasks without a board and the done column is found through the board.
 * Each test then calls build() and works through the task list as a caller would. Box file lengths
 * show that a step wrote nothing, or wrote only once, and the tasksWritten signal shows which
 * records it changed.
 */
#include "operations_fixture.h"

#include <QSet>
#include <QSignalSpy>

#include <functional>

namespace tav::model {
namespace {

using testing::OperationsFixture;

class TaskOperationsTest : public OperationsFixture
{
protected:
    // The result of find() is used without a check, so the id must exist. Use the repository
    // directly to test that a task is gone.
    Task stored(const QString &id) { return *stores().taskRepository().find(id); }
    qint64 completedToday()
    {
        const auto stats = stores().statsRepository().statsForDay(m_clock.now());
        // A day without a completion has no record. Reading that as 0 lets a test take the
        // difference before and after its first completion.
        return stats ? stats->tasksCompleted : 0;
    }
    // The task created last by createTask (the only one not among the given ids).
    Task createdAfter(const QStringList &before)
    {
        for (const Task &t : stores().taskRepository().all())
            if (!before.contains(t.id))
                return t;
        // A fatal assertion can be used only in functions returning void, so this one records the
        // failure and goes on. The empty task returned then fails the caller's comparisons as
        // well.
        ADD_FAILURE() << "no task was created";
        return {};
    }
};

TEST_F(TaskOperationsTest, NewTaskGoesToTheEndOfItsColumn)
{
    // Column "c" of board "b" holds orders 1, 2 and 7; the same column id on another board and
    // another column of the same board hold higher orders that must not count.
    stores().boardRepository().put(board("b", {column("c", 0), column("d", 1)}));
    stores().boardRepository().put(board("other", {column("c", 0)}));
    for (const Task &t : {task("t1", "b", "c", 1), task("t2", "b", "c", 7), task("t3", "b", "c", 2),
             task("t4", "other", "c", 40), task("t5", "b", "d", 50)})
        stores().taskRepository().put(t);
    stores().boardRepository().put(board("empty", {column("e", 0)}));
    build();
    countUsage();

    struct Case
    {
        const char *name;
        QString boardId, columnId;
        qint64 order;
    };
    // A new card gets the highest order in its column plus 1, and an empty column counts as 0.
    // Column c holds 1, 2 and 7, so the next cards get 8 and 9. Counting the cards would give 4.
    const Case cases[] = {
        {"empty column", "empty", "e", 1},
        {"filled column", "b", "c", 8},
        {"again, after the first", "b", "c", 9},
    };
    for (const Case &c : cases) {
        // The ids are collected before the call, because the new task is found as the one that was
        // not there before.
        const QStringList before = ids(stores().taskRepository().all());
        stores().tasks().createTask(c.boardId, c.columnId, "New");
        const Task made = createdAfter(before);
        EXPECT_EQ(made.order, c.order) << c.name;
        EXPECT_EQ(made.boardId, c.boardId) << c.name;
        EXPECT_EQ(made.columnId, c.columnId) << c.name;
        EXPECT_TRUE(ids(stores().tasks().value()).contains(made.id)) << c.name;
    }
    // The others were not renumbered.
    EXPECT_EQ(stored("t2").order, 7);
    // One usage entry per created card, and nothing else recorded.
    EXPECT_EQ(m_usage, QStringList(3, "action.card_create"));
}

TEST_F(TaskOperationsTest, CreateTaskTakesTheGivenFieldsAndNothingElse)
{
    stores().boardRepository().put(board("b", {column("c", 0)}));
    build();
    const DateTime deadline = DateTime::local(2026, 12, 24, 18, 0);
    stores().tasks().createTask(
        "b", "c", "Wrap presents", deadline, "high", QString("Paper"), {"l1", "l2"});
    stores().tasks().createTask("b", "c", "Plain");
    const QList<Task> all = stores().taskRepository().all();
    ASSERT_EQ(all.size(), 2);
    // The two are told apart by title, because the order of generated ids is not the order of
    // creation once they gain a digit: as text, id-10 comes before id-9.
    Task full = all[0].title == "Plain" ? all[1] : all[0];
    Task plain = all[0].title == "Plain" ? all[0] : all[1];
    EXPECT_EQ(full.deadline, deadline);
    EXPECT_EQ(full.priority, "high");
    EXPECT_EQ(full.description, "Paper");
    EXPECT_EQ(full.tags, QStringList({"l1", "l2"}));
    EXPECT_EQ(full.createdAt, m_clock.now());
    EXPECT_FALSE(full.completedAt || full.previousColumnId);
    EXPECT_TRUE(full.checklists.isEmpty() && full.comments.isEmpty() && full.subtasks.isEmpty());
    // The priority is the one field with a default other than empty when the caller leaves it out.
    EXPECT_EQ(plain.priority, "medium");
    EXPECT_FALSE(plain.deadline || plain.description);
    EXPECT_TRUE(plain.tags.isEmpty());
    EXPECT_NE(full.id, plain.id);
}

TEST_F(TaskOperationsTest, MovesIntoAndOutOfTheDoneColumn)
{
    // Lies before the clock's time, so a stamp that was kept can be told from one that was set
    // anew.
    const DateTime earlier = DateTime::local(2026, 12, 1, 8, 0);
    // "b": todo, doing, done (done by name). "plain": no done column. "custom": its done column
    // is "a" although another column is named done.
    stores().boardRepository().put(
        board("b", {column("todo", 0), column("doing", 1), column("done", 2)}));
    stores().boardRepository().put(board("plain", {column("x", 0), column("y", 1)}));
    // The chosen column wins over the name: a is the done column here, and the column called done
    // is an ordinary one.
    Board custom = board("custom", {column("a", 0), column("done", 1), column("z", 2)});
    custom.doneColumnId = "a";
    stores().boardRepository().put(custom);
    build();

    struct Case
    {
        const char *name;
        QString boardId, fromColumn;
        std::optional<DateTime> completedAt;
        std::optional<QString> previousColumnId;
        QString toColumn;
        std::optional<DateTime> expectCompletedAt;
        std::optional<QString> expectPrevious;
        // How much the day's count grows through this one move, not the count itself.
        qint64 counted;
    };
    const DateTime now = m_clock.now();
    // Entering the done column stamps the time, remembers the column left and counts 1. Leaving it
    // clears both stamps and counts nothing. Moving within it keeps both. A card ticked earlier in
    // doing still counts as entering: its old stamp is replaced by the current time and the day's
    // count rises. On the board without a done column, no move stamps anything.
    const Case cases[] = {
        {"into done", "b", "todo", {}, {}, "done", now, "todo", 1},
        {"out of done", "b", "done", earlier, "todo", "doing", {}, {}, 0},
        {"between two other columns", "b", "todo", {}, {}, "doing", {}, {}, 0},
        {"within the done column", "b", "done", earlier, "todo", "done", earlier, "todo", 0},
        {"board without done column", "plain", "x", {}, {}, "y", {}, {}, 0},
        {"already done, into done again", "b", "doing", earlier, {}, "done", now, "doing", 1},
        {"into the chosen done column", "custom", "z", {}, {}, "a", now, "z", 1},
        {"into a column only named done", "custom", "z", {}, {}, "done", {}, {}, 0},
        {"out of the chosen done column", "custom", "a", earlier, "z", "done", {}, {}, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        Task t = task(QString("t%1").arg(++n), c.boardId, c.fromColumn, 3);
        t.completedAt = c.completedAt;
        t.previousColumnId = c.previousColumnId;
        t.tags = {"l"};
        stores().taskRepository().put(t);
        // The card was stored after the load, so the list is read again before the card is moved.
        stores().tasks().reloadTasks();
        // All cases run on the same day and share one statistics record, so the count keeps
        // growing and only the difference tells what this case did.
        const qint64 countBefore = completedToday();

        stores().tasks().moveTask(t.id, c.toColumn, 42);

        const Task after = stored(t.id);
        EXPECT_EQ(after.columnId, c.toColumn) << c.name;
        // A move stores the order it is given as it is: 42 stays 42, although the column holds far
        // fewer cards. Dropping a card, tested further down, numbers the column itself.
        EXPECT_EQ(after.order, 42) << c.name;
        EXPECT_EQ(after.completedAt, c.expectCompletedAt) << c.name;
        EXPECT_EQ(after.previousColumnId, c.expectPrevious) << c.name;
        EXPECT_EQ(after.tags, t.tags) << c.name;
        EXPECT_EQ(completedToday() - countBefore, c.counted) << c.name;
        // The whole record is compared, so the published list must carry the same stamps as the
        // store.
        EXPECT_TRUE(stores().tasks().value().contains(after)) << c.name;
    }
}

TEST_F(TaskOperationsTest, MovingAMissingTaskDoesNothing)
{
    build();
    QSignalSpy spy(&stores().tasks(), &NotifierBase::changed);
    // Taken after the load, so the writes of the load itself do not count.
    const auto before = fileLengths();
    stores().tasks().moveTask("none", "done", 1);
    // Both calls must return quietly for an unknown id: no write to any measured box, no
    // notification and no exception.
    stores().tasks().toggleTaskDone("none");
    EXPECT_EQ(fileLengths(), before);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(TaskOperationsTest, AFailedStatisticsWriteStillCompletesTheCard)
{
    struct Case
    {
        const char *name;
        std::function<void(TaskListNotifier &)> complete;
        QString column;
        std::optional<QString> previousColumn;
    };
    const Case cases[] = {
        {"move into done", [](TaskListNotifier &t) { t.moveTask("t", "done", 2); }, "done",
            QString("todo")},
        {"toggle", [](TaskListNotifier &t) { t.toggleTaskDone("t"); }, "todo", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stores().boardRepository().put(board("b", {column("todo", 0), column("done", 1)}));
        stores().taskRepository().put(task("t", "b", "todo"));
        build();
        auto stats = m_engine.lookupBox("stats", store::ValueType::of<DailyStats>());
        // Closing only this box makes the statistics write fail while the tasks box keeps working,
        // so the two writes can be told apart.
        stats->close();

        c.complete(stores().tasks());

        const Task after = stored("t");
        EXPECT_EQ(after.columnId, c.column);
        EXPECT_EQ(after.completedAt, m_clock.now());
        EXPECT_EQ(after.previousColumnId, c.previousColumn);
        // The failure must not keep the list from being published: readers see the completed card
        // at once.
        EXPECT_EQ(stores().tasks().value()[0], after);
        EXPECT_EQ(logText().count("  ERROR  Tagesstatistik konnte nicht gespeichert werden\n"), 1);
        // Fresh boxes for the next case.
        m_profiles->close();
        // The error line is counted in the whole log, so the old log has to go before the next
        // case expects exactly one again.
        QFile::remove(m_tmp.path() + QStringLiteral("/tavrino.log"));
        // The difference of the two addresses is the index of the case, so the profiles are called
        // 2000 and 2001. A name not used before brings empty boxes, with no card and no count left
        // from the last case.
        m_profiles->open(QStringLiteral("%1").arg(2000 + (&c - cases)));
    }
}

TEST_F(TaskOperationsTest, ToggleTwiceCountsOnceAndEndsNotDone)
{
    stores().boardRepository().put(board("b", {column("todo", 0), column("done", 1)}));
    Task t = task("t", "b", "todo", 4);
    // There is no column x on the board. The value is only there to show that toggling leaves this
    // field alone.
    t.previousColumnId = "x";
    stores().taskRepository().put(t);
    build();

    stores().tasks().toggleTaskDone("t");
    EXPECT_EQ(stored("t").completedAt, m_clock.now());
    EXPECT_EQ(completedToday(), 1);

    // One minute, so the second toggle still falls on the same day and would reach the same
    // statistics record.
    m_clock.advanceMicroseconds(60'000'000);
    stores().tasks().toggleTaskDone("t");
    const Task after = stored("t");
    EXPECT_EQ(after.completedAt, std::nullopt);
    // Taking the tick back does not lower the count. It tells how often cards were completed on
    // that day, not how many are done now.
    EXPECT_EQ(completedToday(), 1);
    // Toggling never moves the card.
    EXPECT_EQ(after.columnId, "todo");
    EXPECT_EQ(after.order, 4);
    EXPECT_EQ(after.previousColumnId, "x");
}

TEST_F(TaskOperationsTest, DailyStatisticsAreOneRecordPerDay)
{
    struct KeyCase
    {
        DateTime date;
        const char *key;
    };
    // Month and day are written without leading zeros: 7 March 2025 gives 2025-3-7. Keys therefore
    // do not sort by date as text. The time plays no part, as 23:59 shows.
    const KeyCase keys[] = {
        {DateTime::local(2026, 1, 1, 0, 0), "2026-1-1"},
        {DateTime::local(2025, 3, 7, 23, 59), "2025-3-7"},
        {DateTime::local(2025, 12, 31, 12, 0), "2025-12-31"},
    };
    for (const KeyCase &c : keys)
        EXPECT_EQ(StatsRepository::statsDayKey(c.date), c.key);

    build();
    StatsRepository &stats = stores().statsRepository();
    // The repository is handed a way to get an id, since it needs one only when a day gets its
    // first record.
    auto newId = [this] { return stores().newId(); };
    EXPECT_FALSE(stats.statsForDay(m_clock.now()));
    const DailyStats first = stats.countTaskCompleted(DateTime::local(2026, 1, 1, 9, 30), newId);
    EXPECT_EQ(first.tasksCompleted, 1);
    // The record carries the start of the day, not the 9:30 of the completion.
    EXPECT_EQ(first.date, DateTime::local(2026, 1, 1));
    EXPECT_EQ(first.focusMinutes, 0);
    EXPECT_EQ(first.eventsAttended, 0);
    EXPECT_TRUE(first.categoryBreakdown.isEmpty());

    const DailyStats second = stats.countTaskCompleted(DateTime::local(2026, 1, 1, 22, 0), newId);
    // The same id shows that the second completion changed the day's record and did not add
    // another.
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.tasksCompleted, 2);
    // Midnight itself already belongs to the new day, so this call starts a second record.
    const DailyStats nextDay = stats.countTaskCompleted(DateTime::local(2026, 1, 2, 0, 0), newId);
    EXPECT_NE(nextDay.id, first.id);
    EXPECT_EQ(nextDay.tasksCompleted, 1);
    EXPECT_EQ(stats.all().size(), 2);
    // Any time of the day finds the record: 5:00 was never used for counting.
    EXPECT_EQ(stats.statsForDay(DateTime::local(2026, 1, 1, 5, 0))->tasksCompleted, 2);
}

TEST_F(TaskOperationsTest, DuplicateCopiesTheCardWithFreshChecklistIds)
{
    stores().boardRepository().put(board("b", {column("c", 0), column("d", 1)}));
    stores().boardRepository().put(board("b2", {column("e", 0)}));
    Task source = task("src", "b", "c", 3);
    source.description = "Details";
    source.priority = "high";
    source.deadline = DateTime::local(2027, 1, 5, 12, 0);
    source.tags = {"l1", "l2"};
    // This stamp, the previous column, the comments and the old subtasks are filled in so that the
    // test can show the copy leaves them behind.
    source.completedAt = DateTime::local(2026, 12, 1);
    source.previousColumnId = "d";
    source.comments = {Comment {"k1", "hi", DateTime::local(2026, 12, 2), {}, {}, {}}};
    source.subtasks = {Subtask {"s0", "legacy", false}};
    // Two checklists of the same title, holding items of the same title.
    source.checklists = {Checklist {"cl1", "Steps", {{"i1", "Do", true}, {"i2", "Do", false}}},
        Checklist {"cl2", "Steps", {{"i3", "Check", false}}}};
    stores().taskRepository().put(source);
    // The highest order in the target column is 5, so the copy must get 6, by the same rule as a
    // new card.
    stores().taskRepository().put(task("last", "b", "d", 5));
    build();
    countUsage();

    const std::optional<Task> copy = stores().tasks().duplicateTask(source, QString("d"));
    ASSERT_TRUE(copy);
    // The returned task has to be the record as stored, so a caller can go on with it without
    // reading it again.
    EXPECT_EQ(stored(copy->id), *copy);
    EXPECT_NE(copy->id, source.id);
    EXPECT_EQ(copy->boardId, "b");
    EXPECT_EQ(copy->columnId, "d");
    EXPECT_EQ(copy->order, 6);
    EXPECT_EQ(copy->title, source.title);
    EXPECT_EQ(copy->description, source.description);
    EXPECT_EQ(copy->priority, source.priority);
    EXPECT_EQ(copy->deadline, source.deadline);
    EXPECT_EQ(copy->tags, source.tags);
    EXPECT_EQ(copy->createdAt, m_clock.now());
    // The copy starts as an open card, although its source was done.
    EXPECT_FALSE(copy->completedAt || copy->previousColumnId);
    EXPECT_TRUE(copy->comments.isEmpty());
    EXPECT_TRUE(copy->subtasks.isEmpty());

    ASSERT_EQ(copy->checklists.size(), 2);
    QSet<QString> seen;
    // New ids begin with the id of the copy, which keeps them apart from those of the source and
    // of other copies.
    const QString prefix = copy->id + "-";
    for (qsizetype i = 0; i < 2; ++i) {
        const Checklist &cl = copy->checklists[i];
        EXPECT_EQ(cl.title, source.checklists[i].title);
        EXPECT_TRUE(cl.id.startsWith(prefix)) << cl.id.toStdString();
        seen.insert(cl.id);
        ASSERT_EQ(cl.items.size(), source.checklists[i].items.size());
        for (qsizetype j = 0; j < cl.items.size(); ++j) {
            EXPECT_EQ(cl.items[j].title, source.checklists[i].items[j].title);
            // Ticks on single items are copied, unlike the completion of the card itself.
            EXPECT_EQ(cl.items[j].isCompleted, source.checklists[i].items[j].isCompleted);
            EXPECT_TRUE(cl.items[j].id.startsWith(prefix));
            seen.insert(cl.items[j].id);
        }
    }
    // Two checklists and three items make five ids. Titles repeat in the source, so ids made from
    // titles alone would collide and the set would be smaller.
    EXPECT_EQ(seen.size(), 5) << "checklist and item ids must be unique";
    // A copy is not reported as a created card, unlike a task made by createTask.
    EXPECT_TRUE(m_usage.isEmpty());
    EXPECT_TRUE(ids(stores().tasks().value()).contains(copy->id));

    // Without a column the copy lands in the source's own column; a changed boardId moves it.
    EXPECT_EQ(stores().tasks().duplicateTask(source)->columnId, "c");
    // The board is taken from the task passed in, not from the stored record with the same id, so
    // changing the field here is enough to copy to another board.
    Task onOtherBoard = source;
    onOtherBoard.boardId = "b2";
    const Task moved = *stores().tasks().duplicateTask(onOtherBoard, QString("e"));
    EXPECT_EQ(moved.boardId, "b2");
    // Column e is empty, so numbering starts at 1 and the source's order of 3 is not carried over.
    EXPECT_EQ(moved.order, 1);
}

// A new record is stored in one write: the box grows by as much as storing the record once
// more makes it grow, so no half-made record (a board without its space, a copy without its
// checklists) is ever stored on its own.
TEST_F(TaskOperationsTest, NewBoardsAndCopiesAreWrittenOnce)
{
    Space team;
    team.id = "team";
    team.name = "Team";
    stores().spaceRepository().put(team);
    stores().boardRepository().put(board("b", {column("c", 0)}));
    Task source = task("src", "b", "c", 3);
    source.checklists = {Checklist {"cl1", "Steps", {{"i1", "Do", true}}}};
    stores().taskRepository().put(source);
    build();
    // Each entry makes one record and returns its id; the box named with it is the one whose
    // growth is measured.
    const struct
    {
        const char *name;
        const char *box;
        std::function<QString(Stores &)> make; // the id of the record made
    } cases[] = {
        {"createBoard", "boards",
            [](Stores &s) { return s.boards().createBoard("Made", QStringList {"x"})->id; }},
        {"ensureBoardForSpace", "boards",
            [](Stores &s) {
                // The board is made for the current space. The team has none yet, so a new one has
                // to be created and not just found. The personal space is made current again so
                // the next case starts as this one did.
                s.setCurrentSpace("team");
                const QString id = s.boards().ensureBoardForSpace()->id;
                s.setCurrentSpace("personal");
                return id;
            }},
        {"duplicateTask", "tasks",
            [&source](Stores &s) { return s.tasks().duplicateTask(source)->id; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 start = fileLengths().value(c.box);
        const QString id = c.make(stores());
        const quint64 made = fileLengths().value(c.box) - start;
        // Both sides are wrapped because comparing the bare pointers would compare addresses and
        // not the text.
        if (QLatin1String(c.box) == QLatin1String("boards")) {
            const Board stored = *stores().boardRepository().find(id);
            // The space is already part of the stored record, so no second write is needed to add
            // it.
            EXPECT_TRUE(stored.spaceId.has_value());
            stores().boardRepository().put(stored);
        } else {
            const Task stored = *stores().taskRepository().find(id);
            EXPECT_EQ(stored.checklists.size(), 1);
            stores().taskRepository().put(stored);
        }
        // Storing the unchanged record again gives the yardstick. If the box goes from 100 to 180
        // and then to 260, making the record took 80 and one write takes 80. A record written
        // twice while being made would have grown the box by more than one write does.
        const quint64 once = fileLengths().value(c.box) - start - made;
        EXPECT_EQ(made, once);
    }
}

// A completion is counted only together with its stored card: when the card's write fails, the
// day's count stays as it was. The tasks box fails from the moment a new id is asked for, which
// is when the first completion of the day makes its statistics record.
TEST_F(TaskOperationsTest, ACompletionIsCountedOnlyWithItsCard)
{
    const struct
    {
        const char *name;
        std::function<void(TaskListNotifier &)> complete;
    } cases[] = {
        {"drop into done", [](TaskListNotifier &t) { t.dropTask("t", "done", 0); }},
        {"move into done", [](TaskListNotifier &t) { t.moveTask("t", "done", 0); }},
        {"done tick", [](TaskListNotifier &t) { t.toggleTaskDone("t"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        stores().boardRepository().put(board("b", {column("todo", 0), column("done", 1)}));
        stores().taskRepository().put(task("t", "b", "todo"));
        build();
        // The replaced generator is the switch for the failure: it closes the box in the middle of
        // the operation, after the card has been read. Once the box is closed, findOpenBox gives
        // nothing and later requests only get their id.
        stores().setIdGenerator([this] {
            if (auto box = m_engine.findOpenBox("tasks"))
                box->close();
            return QStringLiteral("id-%1").arg(++m_nextId);
        });
        try {
            c.complete(stores().tasks());
        } catch (const std::exception &) {
            // The card's write or the reload after it failed.
        }
        // The plain generator has to be back before the next load. Seeding the default categories
        // of an empty profile asks for ids too, and that would close the tasks box again.
        stores().setIdGenerator([this] { return QStringLiteral("id-%1").arg(++m_nextId); });
        m_profiles->close();
        m_profiles->open(QStringLiteral("1000"));
        const bool done = stored("t").completedAt.has_value();
        EXPECT_EQ(completedToday(), done ? 1 : 0) << "done: " << done;
        // Fresh boxes for the next case.
        m_profiles->close();
        m_profiles->open(QStringLiteral("%1").arg(3000 + (&c - cases)));
    }
}

TEST_F(TaskOperationsTest, RestoreTasksBringsBackASnapshot)
{
    stores().boardRepository().put(board("b", {column("c", 0)}));
    stores().taskRepository().put(task("t1", "b", "c", 1));
    stores().taskRepository().put(task("t2", "b", "c", 2));
    build();
    // A copy of the list, so the operations below do not change it.
    const QList<Task> snapshot = stores().tasks().value();

    stores().tasks().createTask("b", "c", "Added");
    Task changed = stored("t1");
    changed.title = "Changed";
    stores().tasks().updateTask(changed);
    stores().tasks().removeTask("t2");
    // One card added and one removed leave two again, so the number alone says nothing. The
    // comparison of whole records below does.
    ASSERT_EQ(stores().taskRepository().all().size(), 2);

    stores().tasks().restoreTasks(snapshot);
    // Restoring undoes all three kinds of change: the added card is deleted, the old title is
    // written back and the removed card returns under its old id.
    EXPECT_EQ(stores().taskRepository().all(), snapshot);
    EXPECT_EQ(stores().tasks().value(), snapshot);
}

// An update changes the one task in the list; the list stays what the store holds, in key order,
// and a reader's copy stays as it was.
TEST_F(TaskOperationsTest, UpdateTaskKeepsTheListAsStored)
{
    stores().boardRepository().put(board("b", {column("c", 0)}));
    for (const char *id : {"t1", "t2", "t3"})
        stores().taskRepository().put(task(id, "b", "c", 1));
    build();
    // Stands for a reader that still holds the list. QList shares its data between copies, so the
    // update must work on data of its own and not on what this copy sees.
    const QList<Task> before = stores().tasks().value();
    QSignalSpy changes(&stores().tasks(), &NotifierBase::changed);

    Task changed = stored("t2");
    changed.title = "Changed";
    stores().tasks().updateTask(changed);
    // One update is one notification, even though only a single entry is replaced.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(stores().tasks().value(), stores().taskRepository().all());
    EXPECT_EQ(stores().tasks().value()[1].title, "Changed");
    EXPECT_NE(before[1].title, "Changed");

    // A task the list does not hold yet takes its place in key order.
    Task added = task("t0", "b", "c", 2);
    // Updating an id that is not stored adds the task. Its place in the list follows the key and
    // not the order field: t0 comes first although its order of 2 is the highest.
    stores().tasks().updateTask(added);
    EXPECT_EQ(ids(stores().tasks().value()), QStringList({"t0", "t1", "t2", "t3"}));
    EXPECT_EQ(stores().tasks().value(), stores().taskRepository().all());
}

TEST_F(TaskOperationsTest, DeleteColumnTasksDeletesOnlyThatColumnOfThatBoard)
{
    stores().boardRepository().put(board("b", {column("c", 0), column("d", 1)}));
    stores().boardRepository().put(board("b2", {column("c", 0)}));
    // t3 has the same column id on another board and t2 another column on the same board, so
    // matching only one of the two would delete too much.
    for (const Task &t : {task("t1", "b", "c"), task("t2", "b", "d"), task("t3", "b2", "c"),
             task("t4", "b", "c", 2)})
        stores().taskRepository().put(t);
    build();
    stores().tasks().deleteColumnTasks("b", "c");
    EXPECT_EQ(ids(stores().taskRepository().all()), QStringList({"t2", "t3"}));
    EXPECT_EQ(ids(stores().tasks().value()), QStringList({"t2", "t3"}));
}

// Drops into a column: the column is stored in its new shown order as 0 ... n-1.
TEST_F(TaskOperationsTest, CardDropRenumbersTheLandingColumnDensely)
{
    struct Case
    {
        const char *name;
        QList<Task> stored; // board "b": columns "c", "d" and "done"
        QString taskId, toColumn;
        // The place among the cards of the target column with the moved card taken out, counted
        // from 0.
        qsizetype index;
        QStringList shownC, shownD; // ids as shown afterwards
        QStringList written; // ids reported as written
    };
    const auto t = [](const char *id, const char *column, qint64 order) {
        return task(id, "b", column, order);
    };
    // The orders start at 1, not 0, so renumbering normally changes cards that did not move.
    const QList<Task> abcd = {t("A", "c", 1), t("B", "c", 2), t("C", "c", 3), t("D", "c", 4)};
    // Only cards whose order or column changes are written. A dropped at 2 gives B, C, A, D as 0
    // to 3, and all four differ from before. D dropped at 0 gives D, A, B, C, where A, B and C
    // already hold 1, 2 and 3, so only D is written. In the move across columns, X goes from 1 to
    // 0 and A arrives at 1, while Y keeps 2. Column c, which A left, is not renumbered.
    const Case cases[] = {
        {"A on the place before D", abcd, "A", "c", 2, {"B", "C", "A", "D"}, {},
            {"A", "B", "C", "D"}},
        {"D to the top", abcd, "D", "c", 0, {"D", "A", "B", "C"}, {}, {"D"}},
        {"past the end is the end", abcd, "B", "c", 99, {"A", "C", "D", "B"}, {},
            {"A", "B", "C", "D"}},
        {"in place writes nothing", abcd, "B", "c", 1, {"A", "B", "C", "D"}, {}, {}},
        {"at the end in place writes nothing", abcd, "D", "c", 3, {"A", "B", "C", "D"}, {}, {}},
        {"across columns", {t("A", "c", 1), t("B", "c", 2), t("X", "d", 1), t("Y", "d", 2)}, "A",
            "d", 1, {"B"}, {"X", "A", "Y"}, {"A", "X"}},
        {"into an empty column", abcd, "C", "d", 0, {"A", "B", "D"}, {"C"}, {"C"}},
        {"stored ties keep the list's order", {t("A", "c", 1), t("B", "c", 1), t("C", "c", 1)}, "C",
            "c", 1, {"A", "C", "B"}, {}, {"A", "B"}},
        {"only changed orders are written", {t("A", "c", 0), t("B", "c", 1), t("C", "c", 2)}, "C",
            "c", 1, {"A", "C", "B"}, {}, {"B", "C"}},
        {"a column of another board is refused", abcd, "A", "elsewhere", 0, {"A", "B", "C", "D"},
            {}, {}},
        {"an unknown card is refused", abcd, "Z", "c", 0, {"A", "B", "C", "D"}, {}, {}},
    };
    for (const Case &c : cases) {
        // All cases share one profile, so the cards of the last case are cleared first. The boards
        // have the same ids each time and are simply overwritten.
        for (const Task &old : stores().taskRepository().all())
            stores().taskRepository().remove(old.id);
        stores().boardRepository().put(
            board("b", {column("c", 0), column("d", 1), column("done", 2)}));
        stores().boardRepository().put(board("other", {column("elsewhere", 0)}));
        for (const Task &s : c.stored)
            stores().taskRepository().put(s);
        build();
        // Connected after the load, so only the drop can be seen in it.
        QSignalSpy written(&stores().tasks(), &TaskListNotifier::tasksWritten);
        const auto lengths = fileLengths();

        stores().tasks().dropTask(c.taskId, c.toColumn, c.index);

        // Shows a column as a reader sees it: by order, with equal orders left in the sequence of
        // the published list. A plain sort would not promise that for ties.
        const auto shown = [this](const QString &column) {
            QList<Task> cards;
            for (const Task &task : stores().tasks().value())
                if (task.columnId == column)
                    cards.append(task);
            std::stable_sort(cards.begin(), cards.end(),
                [](const Task &a, const Task &b) { return a.order < b.order; });
            return cards;
        };
        EXPECT_EQ(ids(shown("c")), c.shownC) << c.name;
        EXPECT_EQ(ids(shown("d")), c.shownD) << c.name;
        // Covers a drop in place as well as a refused one: no signal and no growth of any box
        // file.
        if (c.written.isEmpty()) {
            EXPECT_EQ(written.size(), 0) << c.name;
            EXPECT_EQ(fileLengths(), lengths) << c.name;
            // The numbering check below does not apply here. A column that was not touched may
            // still hold 1 to 4.
            continue;
        }
        // The landing column now holds 0 ... n-1, no ties.
        const QList<Task> landing = shown(c.toColumn);
        for (qsizetype i = 0; i < landing.size(); ++i)
            EXPECT_EQ(landing[i].order, i) << c.name;
        // The drop reports all its writes in one signal, however many cards were renumbered.
        ASSERT_EQ(written.size(), 1) << c.name;
        QStringList reported;
        for (const TaskWrite &w : written[0][0].value<QList<TaskWrite>>()) {
            reported << w.id;
            // The report has to carry the record as stored, including the new order.
            EXPECT_EQ(w.after, stored(w.id)) << c.name;
        }
        // The order of the writes is not part of what is promised, so both sides are compared
        // sorted.
        reported.sort();
        EXPECT_EQ(reported, c.written) << c.name;
    }
}

TEST_F(TaskOperationsTest, CardDropIntoAndOutOfTheDoneColumnStamps)
{
    stores().boardRepository().put(board("b", {column("todo", 0), column("done", 1)}));
    stores().taskRepository().put(task("t", "b", "todo", 1));
    // A second card in the done column gives the move within that column a place to go.
    stores().taskRepository().put(task("u", "b", "done", 1));
    build();
    const DateTime now = m_clock.now();

    // Dropping does the same stamping and counting as moveTask, on top of the renumbering.
    stores().tasks().dropTask("t", "done", 0);
    EXPECT_EQ(stored("t").completedAt, now);
    EXPECT_EQ(stored("t").previousColumnId, "todo");
    EXPECT_EQ(completedToday(), 1);
    // Moving within the done column changes no stamp and counts nothing.
    stores().tasks().dropTask("t", "done", 1);
    EXPECT_EQ(stored("t").completedAt, now);
    EXPECT_EQ(completedToday(), 1);

    stores().tasks().dropTask("t", "todo", 0);
    EXPECT_FALSE(stored("t").completedAt);
    EXPECT_FALSE(stored("t").previousColumnId);
    // Taking the card out again clears its stamps, but the completion stays in the day's count.
    EXPECT_EQ(completedToday(), 1);
    // In again: counted again.
    stores().tasks().dropTask("t", "done", 2);
    EXPECT_EQ(completedToday(), 2);
}

TEST_F(TaskOperationsTest, OperationsReportWhatTheyWrote)
{
    stores().boardRepository().put(board("b", {column("c", 0), column("done", 1)}));
    stores().taskRepository().put(task("t1", "b", "c", 1));
    build();
    QSignalSpy spy(&stores().tasks(), &TaskListNotifier::tasksWritten);
    // Gives the writes of the latest signal, whose only used argument is the list. At least one
    // signal must have arrived before this is called.
    const auto last = [&spy] { return spy.last()[0].value<QList<TaskWrite>>(); };

    // Read before the first change, because each report is compared with the record as it was.
    const Task t1 = stored("t1");
    stores().tasks().createTask("b", "c", "New");
    ASSERT_EQ(spy.size(), 1);
    ASSERT_EQ(last().size(), 1);
    // A missing state before the write means the task was created, and a missing state after it
    // means the task was removed. An update carries both.
    EXPECT_FALSE(last()[0].before);
    EXPECT_EQ(last()[0].after->title, "New");
    const QString made = last()[0].id;

    Task changed = t1;
    changed.title = "Changed";
    stores().tasks().updateTask(changed);
    EXPECT_EQ(last(), QList<TaskWrite>({{"t1", t1, changed}}));

    // An update that changes nothing reports nothing.
    stores().tasks().updateTask(changed);
    // The two signals so far are the creation and the first update. The caller need not check for
    // itself whether anything has changed.
    EXPECT_EQ(spy.size(), 2);

    stores().tasks().moveTask("t1", "done", 5);
    EXPECT_EQ(last().size(), 1);
    EXPECT_EQ(last()[0].before, changed);
    // The stamp set by moving into the done column is part of the same write, so one report covers
    // both.
    EXPECT_EQ(last()[0].after->completedAt, m_clock.now());

    stores().tasks().removeTask(made);
    EXPECT_EQ(last()[0].id, made);
    EXPECT_FALSE(last()[0].after);

    // Refused in a read-only space: nothing written, nothing reported.
    const qsizetype reports = spy.size();
    Space team;
    team.id = "team";
    // The account's own email with the viewer role is what makes the space read-only.
    team.members = {SpaceMember {"u1", "Ann", "ann@example.com", "viewer"}};
    stores().spaceRepository().put(team);
    stores().spaces().reloadSpaces();
    stores().setCurrentAccountEmail(QString("ann@example.com"));
    stores().setCurrentSpace("team");
    // Stops the test if the space can be edited, since the refusals below would then prove
    // nothing.
    ASSERT_FALSE(stores().canEdit());
    stores().tasks().removeTask("t1");
    stores().tasks().dropTask("t1", "c", 0);
    EXPECT_EQ(spy.size(), reports);
}

TEST_F(TaskOperationsTest, RestoreTasksWithOnlyTouchesTheListedTasks)
{
    stores().boardRepository().put(board("b", {column("c", 0)}));
    for (const Task &t :
        {task("t1", "b", "c", 1), task("t2", "b", "c", 2), task("t3", "b", "c", 3)})
        stores().taskRepository().put(t);
    build();
    const QList<Task> snapshot = stores().tasks().value();

    Task t1 = stored("t1");
    t1.title = "Mine";
    // The changes go through the repository, past the task list, like changes that reach the store
    // from elsewhere. One reload afterwards makes the list see them.
    stores().taskRepository().put(t1);
    Task t2 = stored("t2");
    t2.title = "Someone else's";
    stores().taskRepository().put(t2);
    stores().taskRepository().remove("t3");
    stores().taskRepository().put(task("t4", "b", "c", 4));
    stores().tasks().reloadTasks();

    // t1 written back, t3 brought back, t4 (not in the snapshot) deleted; t2 left alone.
    stores().tasks().restoreTasks(snapshot, QSet<QString> {"t1", "t3", "t4"});
    EXPECT_EQ(stored("t1").title, "t1");
    // t2 differs from the snapshot too, but its id is not in the set, so another person's change
    // is not undone.
    EXPECT_EQ(stored("t2").title, "Someone else's");
    EXPECT_TRUE(stores().taskRepository().find("t3"));
    EXPECT_FALSE(stores().taskRepository().find("t4"));
    // What remains is t1, t2 and t3. The published list must follow without a further reload.
    EXPECT_EQ(stores().tasks().value().size(), 3);
}

} // namespace
} // namespace tav::model
