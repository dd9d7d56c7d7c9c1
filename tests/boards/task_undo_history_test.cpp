#include "boards/logic/task_undo_history.h"

#include "operations_fixture.h"

#include <QSignalSpy>

#include <functional>
#include <map>
#include <random>

namespace tav::boards {
namespace {

using model::Task;

class TaskUndoHistoryTest : public model::testing::OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        model::Space team;
        team.id = "team";
        team.name = "Team";
        team.members = {model::SpaceMember {"u1", "Ann", "ann@example.com", "editor"}};
        stores().spaceRepository().put(team);
        stores().boardRepository().put(
            board("bP", {column("c1", 0), column("c2", 1), column("done", 2), column("cf", 3)}));
        stores().boardRepository().put(board(
            "bT", {column("d1", 0), column("d2", 1), column("done", 2), column("df", 3)}, "team"));
        build();
        stores().setCurrentAccountEmail(QString("ann@example.com"));
        m_history = std::make_unique<TaskUndoHistory>(stores());
    }
    void TearDown() override
    {
        m_history.reset();
        OperationsFixture::TearDown();
    }
    Task stored(const QString &id) { return *stores().taskRepository().find(id); }

    // The tasks of a board, by id, optionally without the foreign ones ("f-").
    std::map<QString, Task> tasksOf(const QString &boardId, bool foreign)
    {
        std::map<QString, Task> out;
        for (const Task &t : stores().taskRepository().all())
            if (t.boardId == boardId && t.id.startsWith("f-") == foreign)
                out[t.id] = t;
        return out;
    }

    std::unique_ptr<TaskUndoHistory> m_history;
};

TEST_F(TaskUndoHistoryTest, OneStepPerChangeAndNoneForChangesThatWroteNothing)
{
    stores().taskRepository().put(task("t1", "bP", "c1", 0));
    stores().taskRepository().put(task("t2", "bP", "c1", 1));
    stores().tasks().reloadTasks();
    QSignalSpy changed(m_history.get(), &TaskUndoHistory::historyChanged);

    m_history->record([&] { stores().tasks().dropTask("t1", "c1", 0); }); // in place
    EXPECT_EQ(m_history->undoCount(), 0);
    m_history->record([] {});
    EXPECT_EQ(m_history->undoCount(), 0);
    EXPECT_EQ(changed.size(), 0);

    m_history->record([&] { stores().tasks().dropTask("t1", "c2", 0); });
    EXPECT_EQ(m_history->undoCount(), 1);
    // A dialog's changes, several writes, make one step.
    m_history->beginStep();
    Task t2 = stored("t2");
    t2.title = "One";
    m_history->record([&] { stores().tasks().updateTask(t2); });
    t2.priority = "high";
    m_history->record([&] { stores().tasks().updateTask(t2); });
    m_history->endStep();
    EXPECT_EQ(m_history->undoCount(), 2);

    ASSERT_TRUE(m_history->undo());
    EXPECT_EQ(stored("t2").title, "t2");
    EXPECT_EQ(stored("t2").priority, "medium");
    ASSERT_TRUE(m_history->undo());
    EXPECT_EQ(stored("t1").columnId, "c1");
    EXPECT_FALSE(m_history->undo());
    ASSERT_TRUE(m_history->redo());
    EXPECT_EQ(stored("t1").columnId, "c2");
    // A new step empties redo.
    m_history->record([&] { stores().tasks().createTask("bP", "c1", "New"); });
    EXPECT_EQ(m_history->redoCount(), 0);
}

TEST_F(TaskUndoHistoryTest, UndoKeepsACoWorkersConcurrentEditAndNewCard)
{
    stores().taskRepository().put(task("t1", "bT", "d1", 0));
    stores().taskRepository().put(task("t2", "bT", "d1", 1));
    stores().setCurrentSpace("team");
    stores().tasks().reloadTasks();

    // This client changes t1 and t2 in one step.
    m_history->record([&] {
        Task t1 = stored("t1");
        t1.title = "Mine";
        stores().tasks().updateTask(t1);
        Task t2 = stored("t2");
        t2.title = "Mine too";
        stores().tasks().updateTask(t2);
    });
    // A co-worker's sync: t2 edited again, a new card, written straight into the store.
    Task t2 = stored("t2");
    t2.description = QString("Theirs");
    stores().taskRepository().put(t2);
    stores().taskRepository().put(task("f-new", "bT", "d1", 5));
    stores().tasks().reloadTasks();

    ASSERT_TRUE(m_history->undo());
    EXPECT_EQ(stored("t1").title, "t1"); // undone
    EXPECT_EQ(stored("t2").title, "Mine too"); // changed since: left as stored
    EXPECT_EQ(stored("t2").description, QString("Theirs"));
    EXPECT_TRUE(stores().taskRepository().find("f-new"));
    ASSERT_TRUE(m_history->redo());
    EXPECT_EQ(stored("t1").title, "Mine");
    EXPECT_TRUE(stores().taskRepository().find("f-new"));
}

// Columns record no undo step. A later step whose cards lived in a column that was deleted
// since cannot come back (no column would show them): it is dropped, and the same key press
// undoes the step before it. No stored card is ever left in a column its board lacks.
TEST_F(TaskUndoHistoryTest, StepsOfADeletedColumnAreDroppedAndTheKeyUndoesTheOneBefore)
{
    const struct
    {
        const char *name;
        std::function<void(model::Stores &)> change; // the later step, about column c2
        bool withCards; // the column goes with its cards (the board page) or alone (emptied)
    } cases[] = {
        {"card made in it, column deleted with its cards",
            [](model::Stores &s) { s.tasks().createTask("bP", "c2", "new"); }, true},
        {"card moved into it, column deleted with its cards",
            [](model::Stores &s) { s.tasks().dropTask("t1", "c2", 0); }, true},
        {"card moved out of it, column deleted alone",
            [](model::Stores &s) { s.tasks().dropTask("t2", "c1", 5); }, false},
        {"card deleted from it, column deleted alone",
            [](model::Stores &s) { s.tasks().removeTask("t2"); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Task &t : stores().taskRepository().all())
            stores().taskRepository().remove(t.id);
        stores().boardRepository().put(
            board("bP", {column("c1", 0), column("c2", 1), column("done", 2), column("cf", 3)}));
        stores().taskRepository().put(task("k", "bP", "c1", 0));
        stores().taskRepository().put(task("t1", "bP", "c1", 1));
        stores().taskRepository().put(task("t2", "bP", "c2", 0));
        stores().boards().reloadBoards();
        stores().tasks().reloadTasks();
        m_history->clear();

        m_history->record([&] {
            Task k = stored("k");
            k.title = "Kept";
            stores().tasks().updateTask(k);
        });
        m_history->record([&] { c.change(stores()); });
        ASSERT_EQ(m_history->undoCount(), 2);
        if (c.withCards)
            stores().tasks().deleteColumnTasks("bP", "c2");
        stores().boards().deleteColumn("bP", "c2");

        ASSERT_TRUE(m_history->undo());
        EXPECT_EQ(stored("k").title, "k");
        EXPECT_EQ(m_history->undoCount(), 0);
        EXPECT_EQ(m_history->redoCount(), 1);
        ASSERT_TRUE(m_history->redo());
        EXPECT_EQ(stored("k").title, "Kept");
        for (const Task &t : stores().taskRepository().all())
            EXPECT_NE(t.columnId, "c2") << t.id.toStdString();
        EXPECT_FALSE(m_history->undo() && m_history->undo());
    }
}

// While a step is open (the task dialog), only the writes of the page's own commands join it:
// what the local API writes through the same notifier meanwhile, and what sync stores, stays
// when the step is undone.
TEST_F(TaskUndoHistoryTest, AnOpenStepTakesOnlyRecordedWrites)
{
    stores().taskRepository().put(task("t1", "bP", "c1", 0));
    stores().taskRepository().put(task("t2", "bP", "c1", 1));
    stores().tasks().reloadTasks();

    m_history->beginStep();
    m_history->record([&] {
        Task t1 = stored("t1");
        t1.title = "Mine";
        stores().tasks().updateTask(t1);
    });
    // The local API, through the notifiers, while the dialog is open.
    const std::optional<Task> made = stores().tasks().createTask("bP", "c1", "From the API");
    ASSERT_TRUE(made);
    Task t2 = stored("t2");
    t2.title = "API edit";
    stores().tasks().updateTask(t2);
    stores().tasks().dropTask("t2", "c2", 0);
    // Sync: records stored, then the lists read again.
    stores().taskRepository().put(task("f-sync", "bP", "c1", 9));
    stores().tasks().reloadTasks();
    m_history->endStep();

    ASSERT_EQ(m_history->undoCount(), 1);
    ASSERT_TRUE(m_history->undo());
    EXPECT_EQ(stored("t1").title, "t1");
    EXPECT_TRUE(stores().taskRepository().find(made->id));
    EXPECT_EQ(stored("t2").title, "API edit");
    EXPECT_EQ(stored("t2").columnId, "c2");
    EXPECT_TRUE(stores().taskRepository().find("f-sync"));
    ASSERT_TRUE(m_history->redo());
    EXPECT_EQ(stored("t1").title, "Mine");
    // Writes outside any step make none either.
    stores().tasks().createTask("bP", "c1", "Another");
    EXPECT_EQ(m_history->undoCount(), 1);
    EXPECT_EQ(m_history->redoCount(), 0);
}

TEST_F(TaskUndoHistoryTest, NothingComesBackWithoutItsBoardOrColumn)
{
    stores().taskRepository().put(task("t1", "bP", "c1", 0));
    stores().tasks().reloadTasks();
    m_history->record([&] { stores().tasks().removeTask("t1"); });
    // The column goes (another device, the local API): the card cannot come back into it.
    stores().boards().deleteColumn("bP", "c1");
    EXPECT_FALSE(m_history->undo());
    EXPECT_FALSE(stores().taskRepository().find("t1"));
    EXPECT_EQ(m_history->undoCount() + m_history->redoCount(), 0);
}

TEST_F(TaskUndoHistoryTest, EachSpaceHasItsOwnStacksAndANewProfileEmptiesThem)
{
    stores().taskRepository().put(task("p", "bP", "c1", 0));
    stores().taskRepository().put(task("t", "bT", "d1", 0));
    stores().tasks().reloadTasks();
    m_history->record([&] { stores().tasks().dropTask("p", "c2", 0); });
    stores().setCurrentSpace("team");
    EXPECT_EQ(m_history->undoCount(), 0);
    EXPECT_FALSE(m_history->undo());
    EXPECT_EQ(stored("p").columnId, "c2");
    m_history->record([&] { stores().tasks().dropTask("t", "d2", 0); });
    EXPECT_EQ(m_history->undoCount("team"), 1);
    EXPECT_EQ(m_history->undoCount("personal"), 1);
    stores().setCurrentSpace("personal");
    ASSERT_TRUE(m_history->undo());
    EXPECT_EQ(stored("p").columnId, "c1");
    EXPECT_EQ(stored("t").columnId, "d2");

    // Opening a profile (the same one here) empties the history.
    build();
    EXPECT_EQ(m_history->undoCount("team"), 0);
    EXPECT_EQ(m_history->redoCount("personal"), 0);
}

TEST_F(TaskUndoHistoryTest, AViewerCannotUndo)
{
    stores().taskRepository().put(task("t", "bT", "d1", 0));
    stores().setCurrentSpace("team");
    stores().tasks().reloadTasks();
    m_history->record([&] { stores().tasks().dropTask("t", "d2", 0); });
    model::Space team = *stores().spaceRepository().find("team");
    team.members[0].role = "viewer";
    stores().spaceRepository().put(team);
    stores().spaces().reloadSpaces();
    ASSERT_FALSE(stores().canEdit());
    EXPECT_FALSE(m_history->undo());
    EXPECT_EQ(stored("t").columnId, "d2");
    EXPECT_EQ(m_history->undoCount(), 1);
}

// Random changes of this client mixed with sync-style writes (straight into the store, then a
// reload) in two spaces: undoing everything brings this client's cards back to where the kept
// steps began, redoing everything to where they ended, and the co-workers' cards never change.
TEST_F(TaskUndoHistoryTest, RandomChangesRoundTripAndLeaveForeignCardsAlone)
{
    std::mt19937 random(20261217);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    struct SpaceBoard
    {
        QString space, board;
        QStringList columns; // where this client's cards go
        QString foreignColumn;
    };
    const SpaceBoard spaces[] = {
        {"personal", "bP", {"c1", "c2", "done"}, "cf"}, {"team", "bT", {"d1", "d2", "done"}, "df"}};
    std::map<QString, std::vector<std::map<QString, Task>>> states; // per space, after each step
    for (const SpaceBoard &s : spaces)
        states[s.space].push_back(tasksOf(s.board, false));
    int foreignCount = 0;

    for (int round = 0; round < 160; ++round) {
        const SpaceBoard &s = spaces[pick(2)];
        stores().setCurrentSpace(s.space);
        if (pick(4) == 0) {
            // A co-worker's card arrives or changes.
            const std::map<QString, Task> foreign = tasksOf(s.board, true);
            if (foreign.empty() || pick(2) == 0) {
                stores().taskRepository().put(
                    task(QStringLiteral("f-%1").arg(++foreignCount), s.board, s.foreignColumn, 0));
            } else {
                auto it = foreign.begin();
                std::advance(it, pick(int(foreign.size())));
                Task t = it->second;
                t.title = QStringLiteral("theirs %1").arg(round);
                stores().taskRepository().put(t);
            }
            stores().tasks().reloadTasks();
            continue;
        }
        const std::map<QString, Task> own = tasksOf(s.board, false);
        bool committed = false;
        const QMetaObject::Connection watch = QObject::connect(
            m_history.get(), &TaskUndoHistory::historyChanged, [&committed] { committed = true; });
        m_history->record([&] {
            const int kind = own.empty() ? 0 : pick(5);
            auto it = own.begin();
            if (!own.empty())
                std::advance(it, pick(int(own.size())));
            const QString column = s.columns[pick(int(s.columns.size()))];
            switch (kind) {
            case 0:
                stores().tasks().createTask(s.board, column, QStringLiteral("card %1").arg(round));
                break;
            case 1: {
                Task t = it->second;
                t.title = QStringLiteral("edit %1").arg(round);
                stores().tasks().updateTask(t);
                break;
            }
            case 2:
                stores().tasks().dropTask(it->first, column, pick(4));
                break;
            case 3:
                stores().tasks().toggleTaskDone(it->first);
                break;
            default:
                stores().tasks().removeTask(it->first);
                break;
            }
        });
        QObject::disconnect(watch);
        if (committed)
            states[s.space].push_back(tasksOf(s.board, false));
    }

    for (const SpaceBoard &s : spaces) {
        stores().setCurrentSpace(s.space);
        const std::map<QString, Task> foreign = tasksOf(s.board, true);
        const std::map<QString, Task> end = tasksOf(s.board, false);
        const int steps = m_history->undoCount();
        ASSERT_LE(steps, TaskUndoHistory::kCap);
        const std::vector<std::map<QString, Task>> &kept = states[s.space];
        ASSERT_GE(int(kept.size()), steps + 1);
        while (m_history->undo()) { }
        EXPECT_EQ(tasksOf(s.board, false), kept[kept.size() - 1 - size_t(steps)])
            << s.space.toStdString();
        EXPECT_EQ(tasksOf(s.board, true), foreign) << s.space.toStdString();
        EXPECT_EQ(m_history->redoCount(), steps);
        while (m_history->redo()) { }
        EXPECT_EQ(tasksOf(s.board, false), end) << s.space.toStdString();
        EXPECT_EQ(tasksOf(s.board, true), foreign) << s.space.toStdString();
    }
}

} // namespace
} // namespace tav::boards
