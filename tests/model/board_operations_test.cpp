/*
 * Runs the operations of the board list against real repositories and checks what was stored and,
 * in many tests, what the notifier publishes. A test usually puts its records into the
 * repositories, calls build() and then works through stores().boards(), so that the notifiers load
 * the prepared data. Table tests put the same board again and rebuild for each row, which keeps
 * one row's change out of the next. Ids of new boards and columns are generated, so tests find
 * them by comparison or by prefix instead of by a fixed value.
 */
#include "operations_fixture.h"

#include <QSignalSpy>

namespace tav::model {
namespace {

using testing::OperationsFixture;

// Adds two readers to the shared fixture: one for a stored board and one for the sequence of its
// columns.
class BoardOperationsTest : public OperationsFixture
{
protected:
    // Reads the repository, not the notifier, to show what was really saved. The board must exist,
    // as the optional is dereferenced without a check.
    Board stored(const QString &id) { return *stores().boardRepository().find(id); }
    // Gives the ids in list order and ignores the order field, so a test can tell whether the list
    // itself was rearranged.
    static QStringList columnIds(const Board &b)
    {
        QStringList out;
        for (const BoardColumn &c : b.columns)
            out << c.id;
        return out;
    }
};

// No names and an empty list are different requests: std::nullopt gives the three default columns,
// while an empty list gives a board without columns.
TEST_F(BoardOperationsTest, CreateBoardMakesOneUncolouredColumnPerName)
{
    struct Case
    {
        const char *name;
        std::optional<QStringList> names;
        QStringList expected;
    };
    const Case cases[] = {
        {"two names", QStringList {"A", "B"}, {"A", "B"}},
        {"no names", std::nullopt, {"todo", "in Progress", "done"}},
        {"empty list", QStringList {}, {}},
    };
    build();
    for (const Case &c : cases) {
        // The id of the new board is generated, and boards of earlier rows are still stored. The
        // new one is therefore the board whose id was not there before the call.
        const QStringList before = ids(stores().boardRepository().all());
        stores().boards().createBoard(QStringLiteral("Plan"), c.names);
        // Stays a default board if nothing was created, and the name check then fails.
        Board made;
        for (const Board &b : stores().boardRepository().all())
            if (!before.contains(b.id))
                made = b;
        EXPECT_EQ(made.name, "Plan") << c.name;
        // No space was chosen, so the board falls into the personal one.
        EXPECT_EQ(made.spaceId, "personal") << c.name;
        EXPECT_EQ(made.createdAt, m_clock.now()) << c.name;
        EXPECT_EQ(made.colorIndex, 0) << c.name;
        // One check for four fields: the three optional ones must be unset and the favourite flag
        // false.
        EXPECT_FALSE(made.description || made.doneColumnId || made.folderId || made.isFavorite)
            << c.name;
        // Stops the test on a wrong count, because the loop below indexes the expected names by
        // column position.
        ASSERT_EQ(made.columns.size(), c.expected.size()) << c.name;
        // Starts with the board's own id, so a column that reused it would fail just like two
        // columns sharing one.
        QSet<QString> columnIdsSeen {made.id};
        for (qsizetype i = 0; i < made.columns.size(); ++i) {
            const BoardColumn &col = made.columns[i];
            EXPECT_EQ(col.name, c.expected[i]) << c.name;
            EXPECT_EQ(col.order, i) << c.name;
            EXPECT_EQ(col.colorIndex, 0) << c.name;
            EXPECT_EQ(col.colorValue, -1) << c.name;
            EXPECT_FALSE(columnIdsSeen.contains(col.id)) << c.name;
            columnIdsSeen.insert(col.id);
        }
        // The board must also have reached the published list, not only the repository.
        EXPECT_TRUE(ids(stores().boards().value()).contains(made.id)) << c.name;
    }
}

// The current space is switched before the board is made. The published list then holds exactly
// this board, and it carries the id of the team space.
TEST_F(BoardOperationsTest, CreateBoardPutsTheBoardIntoTheCurrentSpace)
{
    Space team;
    team.id = "team";
    team.name = "Team";
    stores().spaceRepository().put(team);
    build();
    stores().setCurrentSpace("team");
    stores().boards().createBoard("Shared");
    ASSERT_EQ(stores().boards().value().size(), 1);
    EXPECT_EQ(stores().boards().value()[0].spaceId, "team");
}

// The board of the team space must not count for the personal one. The first call therefore
// creates a board with the default columns, and the second finds it and returns an equal one. Two
// stored boards in total prove that no third was made.
TEST_F(BoardOperationsTest, EnsureBoardForSpaceMakesOneBoardOnlyWhenTheSpaceHasNone)
{
    stores().boardRepository().put(board("elsewhere", {}, QStringLiteral("team")));
    build();
    const std::optional<Board> first = stores().boards().ensureBoardForSpace();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Board");
    EXPECT_EQ(first->spaceId, "personal");
    QStringList names;
    for (const BoardColumn &c : first->columns)
        names << c.name;
    EXPECT_EQ(names, QStringList({"todo", "in Progress", "done"}));

    const std::optional<Board> second = stores().boards().ensureBoardForSpace();
    EXPECT_EQ(second, first);
    EXPECT_EQ(stores().boardRepository().all().size(), 2);
    EXPECT_EQ(ids(stores().boards().value()), QStringList({first->id}));
}

// Both boards belong to the personal space, one by its id and one by having none. If a missing
// space were not counted as personal, the call would return "b-later" instead.
TEST_F(BoardOperationsTest, EnsureBoardForSpaceCountsABoardWithoutSpaceAsPersonal)
{
    stores().boardRepository().put(board("b-later", {}, QStringLiteral("personal")));
    build();
    // Loading the spaces stamps legacy boards; this one arrives after that.
    stores().boardRepository().put(board("a-legacy", {}, std::nullopt));
    EXPECT_EQ(stores().boards().ensureBoardForSpace()->id, "a-legacy");
    // Still two, so an existing board was used and none was created.
    EXPECT_EQ(stores().boardRepository().all().size(), 2);
}

// Both boards have a column with the id "c", so tasks have to be matched by board; matching by
// column would delete t2 as well. Label l3 has no board and belongs to all of them, so it
// survives.
TEST_F(BoardOperationsTest, DeleteBoardRemovesItsTasksAndLabelsOnly)
{
    stores().boardRepository().put(board("b1", {column("c", 0)}));
    stores().boardRepository().put(board("b2", {column("c", 0)}));
    for (const Task &t : {task("t1", "b1", "c"), task("t2", "b2", "c"), task("t3", "b1", "c")})
        stores().taskRepository().put(t);
    stores().tagRepository().put(Tag {"l1", "one", 0, -1, "b1"});
    stores().tagRepository().put(Tag {"l2", "two", 0, -1, "b2"});
    stores().tagRepository().put(Tag {"l3", "all boards", 0, -1, std::nullopt});
    build();
    // The spies are attached after build(), so signals from loading are not counted. Two tasks go
    // with the board, yet the task list must announce that only once.
    QSignalSpy tasksSpy(&stores().tasks(), &NotifierBase::changed);
    QSignalSpy tagsSpy(&stores().tags(), &NotifierBase::changed);

    stores().boards().deleteBoard("b1");

    EXPECT_EQ(ids(stores().boardRepository().all()), QStringList({"b2"}));
    EXPECT_EQ(ids(stores().taskRepository().all()), QStringList({"t2"}));
    EXPECT_EQ(ids(stores().tagRepository().all()), QStringList({"l2", "l3"}));
    EXPECT_EQ(ids(stores().boards().value()), QStringList({"b2"}));
    EXPECT_EQ(ids(stores().tasks().value()), QStringList({"t2"}));
    EXPECT_EQ(ids(stores().tags().value()), QStringList({"l2", "l3"}));
    EXPECT_EQ(tasksSpy.count(), 1);
    EXPECT_EQ(tagsSpy.count(), 1);
}

TEST_F(BoardOperationsTest, ColumnChanges)
{
    // Three coloured columns; the done column is "c".
    const QList<BoardColumn> columns = {column("a", 0, 1, 0xFF110000LL),
        column("b", 1, 2, 0xFF002200LL), column("c", 2, 3, 0xFF000033LL)};
    // The columns have distinct colours, so a move that left the colours at their old positions
    // would show.
    struct Case
    {
        const char *name;
        // Receives the board list itself, so each row can call any of its operations with its own
        // arguments.
        std::function<void(BoardListNotifier &)> change;
        QStringList ids;
        QStringList names;
    };
    // The target index counts positions after the moved column has been taken out, and is clamped
    // to the list. Moving "a" to 1 leaves b, c and inserts between them: b, a, c. Index 10 is cut
    // to 2, the end, giving b, c, a, and -3 becomes 0. Unknown column ids change nothing.
    const Case cases[] = {
        {"add", [](auto &n) { n.addColumn("b1", "New"); }, {"a", "b", "c", "*"},
            {"a", "b", "c", "New"}},
        {"move first past the end", [](auto &n) { n.moveColumn("b1", "a", 10); }, {"b", "c", "a"},
            {"b", "c", "a"}},
        {"move last before the start", [](auto &n) { n.moveColumn("b1", "c", -3); },
            {"c", "a", "b"}, {"c", "a", "b"}},
        {"move to the middle", [](auto &n) { n.moveColumn("b1", "a", 1); }, {"b", "a", "c"},
            {"b", "a", "c"}},
        {"move an unknown column", [](auto &n) { n.moveColumn("b1", "x", 0); }, {"a", "b", "c"},
            {"a", "b", "c"}},
        {"rename", [](auto &n) { n.renameColumn("b1", "b", "Doing"); }, {"a", "b", "c"},
            {"a", "Doing", "c"}},
        {"rename an unknown column", [](auto &n) { n.renameColumn("b1", "x", "X"); },
            {"a", "b", "c"}, {"a", "b", "c"}},
        {"delete the middle", [](auto &n) { n.deleteColumn("b1", "b"); }, {"a", "c"}, {"a", "c"}},
        {"delete the done column", [](auto &n) { n.deleteColumn("b1", "c"); }, {"a", "b"},
            {"a", "b"}},
    };
    // Each row stores a fresh b1 over the changed one and builds again, so all rows start from a,
    // b, c.
    for (const Case &c : cases) {
        Board b = board("b1", columns);
        b.doneColumnId = "c";
        stores().boardRepository().put(b);
        build();
        c.change(stores().boards());
        const Board after = stored("b1");
        // Generated ids are masked in this copy only. An id without the "id-" prefix stays as it
        // is and fails the comparison.
        QStringList afterIds = columnIds(after);
        // "*" stands for the id generated for a new column.
        for (qsizetype i = 0; i < c.ids.size() && i < afterIds.size(); ++i)
            if (c.ids[i] == "*" && afterIds[i].startsWith("id-"))
                afterIds[i] = "*";
        EXPECT_EQ(afterIds, c.ids) << c.name;
        for (qsizetype i = 0; i < after.columns.size(); ++i) {
            const BoardColumn &col = after.columns[i];
            EXPECT_EQ(col.name, c.names[i]) << c.name;
            EXPECT_EQ(col.order, i) << c.name;
            // Every column keeps its colours wherever it moves; a new one has none.
            const auto original = std::find_if(columns.begin(), columns.end(),
                [&](const BoardColumn &o) { return o.id == col.id; });
            // A column missing from the original list is the added one, which must have colour
            // index 0 and value -1. The end iterator must not be dereferenced, hence the test
            // before each read.
            const qint64 colorIndex = original != columns.end() ? original->colorIndex : 0;
            const qint64 colorValue = original != columns.end() ? original->colorValue : -1;
            EXPECT_EQ(col.colorIndex, colorIndex) << c.name << " " << col.id.toStdString();
            EXPECT_EQ(col.colorValue, colorValue) << c.name << " " << col.id.toStdString();
        }
        // The done column is only ever changed by setDoneColumn.
        EXPECT_EQ(after.doneColumnId, "c") << c.name;
        // The published board must equal the stored one in full, not just in its columns.
        EXPECT_EQ(stores().boards().value()[0], after) << c.name;
    }
}

// Comparing the file lengths catches a write that the empty repository alone would not reveal. All
// five column operations must return quietly when the board id is unknown.
TEST_F(BoardOperationsTest, ColumnChangesOfAMissingBoardWriteNothing)
{
    build();
    const auto before = fileLengths();
    stores().boards().addColumn("none", "x");
    stores().boards().moveColumn("none", "a", 1);
    stores().boards().renameColumn("none", "a", "x");
    stores().boards().deleteColumn("none", "a");
    stores().boards().setDoneColumn("none", "a");
    EXPECT_EQ(fileLengths(), before);
    EXPECT_TRUE(stores().boardRepository().all().isEmpty());
}

// A stored id wins as long as its column exists, even if another column is named done. Otherwise
// the first column whose name is "done" counts, ignoring case and surrounding spaces, so "  DoNe "
// matches. An exact match is needed beyond that: "finished" gives no done column.
TEST_F(BoardOperationsTest, DoneColumnFallsBackToTheColumnNamedDone)
{
    // All columns get order 0, so in the row with two columns named done the list position
    // decides.
    auto named = [](const QString &id, const QString &name) {
        return BoardColumn {id, name, 0, 0, -1};
    };
    struct Case
    {
        const char *name;
        QList<BoardColumn> columns;
        std::optional<QString> doneColumnId;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"set and present", {named("a", "done"), named("b", "Review")}, "b", "b"},
        {"set but deleted", {named("a", "todo"), named("b", "  DoNe ")}, "gone", "b"},
        {"first of two named done", {named("a", "Done"), named("b", "done")}, std::nullopt, "a"},
        {"none named done", {named("a", "todo"), named("b", "finished")}, "gone", std::nullopt},
        {"no columns", {}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        Board b = board("b", c.columns);
        b.doneColumnId = c.doneColumnId;
        // The lookup is static and works on the board passed in, so nothing has to be stored or
        // built first.
        EXPECT_EQ(BoardRepository::doneColumnOf(b), c.expected) << c.name;
    }
}

// The id is stored as given, and std::nullopt removes it. Whether it names an existing column is
// decided later, when doneColumnOf reads the board.
TEST_F(BoardOperationsTest, SetDoneColumnSetsAndClears)
{
    stores().boardRepository().put(board("b1", {column("a", 0), column("b", 1)}));
    build();
    stores().boards().setDoneColumn("b1", QStringLiteral("a"));
    EXPECT_EQ(stored("b1").doneColumnId, "a");
    // Not checked against the columns.
    stores().boards().setDoneColumn("b1", QStringLiteral("x"));
    EXPECT_EQ(stored("b1").doneColumnId, "x");
    stores().boards().setDoneColumn("b1", std::nullopt);
    EXPECT_EQ(stored("b1").doneColumnId, std::nullopt);
    EXPECT_EQ(stores().boards().value()[0], stored("b1"));
}

// Columns stored with gaps in their orders, or against the list, change as the board shows them.
TEST_F(BoardOperationsTest, ColumnChangesWorkOnTheShownOrder)
{
    // Shown as a (0), c (2), b (7); stored in the list as a, b, c.
    const QList<BoardColumn> columns = {column("a", 0), column("b", 7), column("c", 2)};
    // Ids suffice in this table, as the point is which sequence an operation starts from.
    struct Case
    {
        const char *name;
        std::function<void(BoardListNotifier &)> change;
        QStringList ids; // stored list afterwards, orders 0 ... n-1
    };
    // Operations start from the shown sequence a, c, b. Moving "a" to 1 leaves c, b and gives c,
    // a, b; working on the stored list a, b, c would give b, a, c instead. Deleting "c" takes away
    // the middle one as shown, though it is last in the stored list.
    const Case cases[] = {
        {"a new list goes last", [](auto &n) { n.addColumn("b1", "New"); }, {"a", "c", "b", "*"}},
        {"move the first to the middle", [](auto &n) { n.moveColumn("b1", "a", 1); },
            {"c", "a", "b"}},
        {"move the last to the front", [](auto &n) { n.moveColumn("b1", "b", 0); },
            {"b", "a", "c"}},
        {"delete the middle", [](auto &n) { n.deleteColumn("b1", "c"); }, {"a", "b"}},
    };
    for (const Case &c : cases) {
        // Puts the gapped orders 0, 7, 2 back, since the previous row left the board renumbered.
        stores().boardRepository().put(board("b1", columns));
        build();
        c.change(stores().boards());
        // Afterwards the stored list and the order fields agree: the list follows the shown
        // sequence, and the loop below expects the orders to count up from 0 without gaps.
        const Board after = stored("b1");
        QStringList afterIds = columnIds(after);
        for (qsizetype i = 0; i < c.ids.size() && i < afterIds.size(); ++i)
            if (c.ids[i] == "*" && afterIds[i].startsWith("id-"))
                afterIds[i] = "*";
        EXPECT_EQ(afterIds, c.ids) << c.name;
        for (qsizetype i = 0; i < after.columns.size(); ++i)
            EXPECT_EQ(after.columns[i].order, i) << c.name;
    }
}

} // namespace
} // namespace tav::model
