/*
 * Checks the rules behind the boards as plain functions: where dragged cards and columns land,
 * which slots react, how names are cleaned up and which rows the sidebar shows. Small helpers
 * build cards, folders and boards with just a few fields set. Many results are turned into lists
 * of short strings, so that a failure shows the order at a glance. An optional without a value
 * stands for no new name when returned, and for no slot or no dragged column when passed in.
 */
#include "boards/logic/board_clipboard.h"
#include "boards/logic/board_list_rules.h"
#include "boards/logic/board_rules.h"
#include "boards/logic/board_templates.h"

#include <gtest/gtest.h>

namespace tav::boards {
namespace {

Task card(const char *id, const char *column, qint64 order, const char *board = "b")
{
    Task t;
    t.id = id;
    t.title = id;
    t.boardId = board;
    t.columnId = column;
    t.order = order;
    return t;
}

QStringList idsOf(const QList<Task> &cards)
{
    QStringList out;
    for (const Task &t : cards)
        out << t.id;
    return out;
}

// Where a card dragged over a column lands, counted without the card itself.
TEST(CardDropRules, LandingIndexCountsTheColumnWithoutTheDraggedCard)
{
    const QList<Task> abcd
        = {card("A", "c", 0), card("B", "c", 1), card("C", "c", 2), card("D", "c", 3)};
    struct Case
    {
        const char *name;
        QString dragged;
        std::optional<qsizetype> hover;
        qsizetype landing;
        QStringList after; // the column as shown after the drop
    };
    // Slots are numbered in the full column, from 0 above the first card to 4 below the last. The
    // landing index is one less when the dragged card lies above the slot: A on slot 3 lands at 2,
    // giving B, C, A, D. A card from elsewhere takes nothing off, and slot 9 is cut back to 4.
    const Case cases[] = {
        {"A on slot 3 (above D)", "A", 3, 2, {"B", "C", "A", "D"}},
        {"A on the end slot", "A", 4, 3, {"B", "C", "D", "A"}},
        {"A without a slot goes last", "A", std::nullopt, 3, {"B", "C", "D", "A"}},
        {"D on slot 0", "D", 0, 0, {"D", "A", "B", "C"}},
        {"B just below itself (slot 2) stays", "B", 2, 1, {"A", "B", "C", "D"}},
        {"B on its own slot stays", "B", 1, 1, {"A", "B", "C", "D"}},
        {"a card from elsewhere on slot 1", "X", 1, 1, {"A", "X", "B", "C", "D"}},
        {"a card from elsewhere without a slot", "X", std::nullopt, 4, {"A", "B", "C", "D", "X"}},
        {"a slot past the end is the end", "X", 9, 4, {"A", "B", "C", "D", "X"}},
    };
    for (const Case &c : cases) {
        const qsizetype landing = landingIndex(abcd, c.dragged, c.hover);
        EXPECT_EQ(landing, c.landing) << c.name;
        // Replays the drop: the card is taken out first, then inserted at the landing index. The
        // other order would put it one place off when it moves down.
        QList<Task> without;
        for (const Task &t : abcd)
            if (t.id != c.dragged)
                without << t;
        without.insert(landing, card(c.dragged.toUtf8().constData(), "c", 0));
        EXPECT_EQ(idsOf(without), c.after) << c.name;
    }
}

TEST(CardDropRules, SlotsAboveTheDraggedCardTakeNoHover)
{
    const QList<Task> abc = {card("A", "c", 0), card("B", "c", 1), card("C", "c", 2)};
    // Dragging B: slot 1 lies directly above B.
    EXPECT_TRUE(slotTakesHover(abc, "B", 0));
    // Slots 1 and 2 would both leave B where it is, but only the one above it refuses the hover.
    // Three cards have slots 0 to 3, so 4 is refused as well.
    EXPECT_FALSE(slotTakesHover(abc, "B", 1));
    EXPECT_TRUE(slotTakesHover(abc, "B", 2));
    EXPECT_TRUE(slotTakesHover(abc, "B", 3));
    EXPECT_FALSE(slotTakesHover(abc, "B", 4));
    EXPECT_TRUE(slotIsActive(abc, "B", 2, 2));
    EXPECT_FALSE(slotIsActive(abc, "B", 2, 3));
    EXPECT_FALSE(slotIsActive(abc, "B", std::nullopt, 2));
    // Being the hovered slot is not enough: slot 1 takes no hover while B is dragged, so it is not
    // active either.
    EXPECT_FALSE(slotIsActive(abc, "B", 1, 1));
}

TEST(CardDropRules, CardsOfAColumnSortStablyByOrder)
{
    // B and D share order 1 and keep their sequence from the input, so column c reads E, B, D, A.
    const QList<Task> tasks = {card("A", "c", 2), card("B", "c", 1), card("C", "d", 0),
        card("D", "c", 1), card("E", "c", 0)};
    EXPECT_EQ(idsOf(cardsOfColumn(tasks, "c")), QStringList({"E", "B", "D", "A"}));
    // All columns at once give the same lists.
    const QHash<QString, QList<Task>> byColumn = cardsByColumn(tasks);
    EXPECT_EQ(byColumn.size(), 2);
    EXPECT_EQ(idsOf(byColumn.value("c")), QStringList({"E", "B", "D", "A"}));
    EXPECT_EQ(idsOf(byColumn.value("d")), QStringList({"C"}));
    EXPECT_EQ(
        idsOf(tasksOfBoard({card("A", "c", 0, "x"), card("B", "c", 0)}, "b")), QStringList({"B"}));
}

// Columns [A, B, C, D] dragged about the strip.
TEST(ColumnDropRules, DropsAndSlots)
{
    const QStringList cols = {"A", "B", "C", "D"};
    const auto moved = [&](const QString &dragged, qsizetype index) {
        QStringList out = cols;
        out.removeAll(dragged);
        out.insert(std::clamp<qsizetype>(index, 0, out.size()), dragged);
        return out;
    };
    struct Case
    {
        const char *name;
        QString dragged;
        qsizetype onto; // -1: the leading slot
        QStringList after;
    };
    // The target index counts all columns, and the dragged one lands just after its target. D onto
    // B gives index 2 in A, B, C; A onto C also gives 2, since B, C, D remain without A.
    const Case cases[] = {
        {"D onto B", "D", 1, {"A", "B", "D", "C"}},
        {"A onto C", "A", 2, {"B", "C", "A", "D"}},
        {"C onto the leading slot", "C", -1, {"C", "A", "B", "D"}},
        {"B onto D", "B", 3, {"A", "C", "D", "B"}},
    };
    for (const Case &c : cases) {
        const qsizetype index = c.onto < 0 ? 0 : columnDropIndex(cols, c.dragged, c.onto);
        EXPECT_EQ(moved(c.dragged, index), c.after) << c.name;
    }
    // B cannot be dropped onto itself. The leading slot likewise refuses A, which is first
    // already, and refuses C when the strip is empty.
    EXPECT_FALSE(columnTargetAccepts(cols, "B", 1));
    EXPECT_TRUE(columnTargetAccepts(cols, "B", 0));
    EXPECT_FALSE(leadingTargetAccepts(cols, "A"));
    EXPECT_TRUE(leadingTargetAccepts(cols, "C"));
    EXPECT_FALSE(leadingTargetAccepts({}, "C"));
    // Over its left neighbour the dragged column shows no slot; elsewhere the hovered one shows.
    EXPECT_FALSE(columnSlotActive(cols, QString("C"), 2, 1));
    // The hovered slot number is one more than the index of its column: slot 4 belongs to column
    // 3.
    EXPECT_TRUE(columnSlotActive(cols, QString("C"), 1, 0));
    EXPECT_TRUE(columnSlotActive(cols, QString("A"), 4, 3));
    EXPECT_FALSE(columnSlotActive(cols, QString("A"), 1, 0));
    EXPECT_FALSE(columnSlotActive(cols, std::nullopt, 2, 1));
}

TEST(ColumnHeaderRules, Names)
{
    EXPECT_EQ(columnRenameResult("  Doing ", "todo"), QString("Doing"));
    EXPECT_EQ(columnRenameResult("  todo ", "todo"), std::nullopt);
    EXPECT_EQ(columnRenameResult("   ", "todo"), std::nullopt);
    // Unlike a task title, a list name is neither trimmed nor refused when it is all spaces.
    EXPECT_EQ(newListName("  "), QString("  "));
    EXPECT_EQ(newListName(""), std::nullopt);
    EXPECT_EQ(newTaskTitle("  Buy milk "), QString("Buy milk"));
    EXPECT_EQ(newTaskTitle("   "), std::nullopt);
}

TEST(BoardTemplates, TemplatesAndPreview)
{
    QStringList names;
    for (const ColumnTemplate &t : columnTemplates())
        names << t.name;
    EXPECT_EQ(names, QStringList({"kanban", "simple", "sprint", "content", "bugs", "empty"}));
    EXPECT_EQ(templatePreview(columnTemplate("kanban")),
        QString::fromUtf8("todo  \u00B7  in Progress  \u00B7  done"));
    EXPECT_EQ(templatePreview(columnTemplate("empty")),
        QString::fromUtf8("no columns \u2013 add them on the board"));
    EXPECT_EQ(columnTemplate("simple").columns, QStringList({"todo", "done"}));
    EXPECT_EQ(columnTemplate("sprint").columns.size(), 5);
    EXPECT_EQ(newBoardName("  Sprint 12 "), QString("Sprint 12"));
    EXPECT_EQ(newBoardName("   "), std::nullopt);
}

model::Folder boardFolder(const char *id, const char *name, const char *area = "board")
{
    model::Folder f;
    f.id = id;
    f.name = name;
    f.area = area;
    return f;
}

Board namedBoard(const char *id, const char *name, std::optional<QString> folder = {})
{
    Board b;
    b.id = id;
    b.name = name;
    b.folderId = std::move(folder);
    return b;
}

TEST(SidebarBoardRows, RowsFollowFoldersFilterAndCollapse)
{
    // b4 points to a folder of another area and b5 to one that is not in the list. Both have to
    // show as loose boards, or they would vanish from the sidebar.
    const QList<Board> boards
        = {namedBoard("b1", "Roadmap", QString("f1")), namedBoard("b2", "Sprint", QString("f1")),
            namedBoard("b3", "Loose"), namedBoard("b4", "In a brainstorm folder", QString("bf")),
            namedBoard("b5", "In a deleted folder", QString("gone"))};
    const QList<model::Folder> folders = {boardFolder("bf", "Ideas", "brainstorm"),
        boardFolder("f1", "Work"), boardFolder("f2", "Empty")};
    // Writes each row as text: a folder in brackets with its child count and closed state, a board
    // indented when it lies in a folder and starred when selected. One string per row covers kind,
    // order and nesting at once.
    const auto describe = [](const QList<BoardListRow> &rows) {
        QStringList out;
        for (const BoardListRow &r : rows)
            out << (r.kind == BoardListRow::Kind::folder ? QStringLiteral("[%1 %2%3]")
                                                               .arg(r.folder.name)
                                                               .arg(r.childCount)
                                                               .arg(r.collapsed ? " closed" : "")
                                                         : QStringLiteral("%1%2%3")
                                                               .arg(r.indent > 0 ? "  " : "")
                                                               .arg(r.board.name)
                                                               .arg(r.selected ? " *" : ""));
        return out;
    };
    struct Case
    {
        const char *name;
        QStringList collapsed;
        QString filter;
        QStringList rows;
    };
    // Folders come first, empty ones included, then loose boards. Collapsing f1 hides its two
    // boards, the selected one too, but the count stays 2. A filter drops folder rows and indents
    // and ignores case: ROAD finds Roadmap even though f1 is collapsed.
    const Case cases[] = {
        {"open folders", {}, "",
            {"[Work 2]", "  Roadmap", "  Sprint *", "[Empty 0]", "Loose", "In a brainstorm folder",
                "In a deleted folder"}},
        {"a collapsed folder", {"f1"}, "",
            {"[Work 2 closed]", "[Empty 0]", "Loose", "In a brainstorm folder",
                "In a deleted folder"}},
        {"a filter lists matching boards only", {"f1"}, "ROAD", {"Roadmap"}},
        {"a filter matching none", {}, "zzz", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            describe(buildBoardListRows(boards, folders, c.collapsed, QString("b2"), c.filter)),
            c.rows)
            << c.name;
    // A drag needs both conditions: the flag must be true and the text empty.
    EXPECT_TRUE(boardRowDraggable(true, ""));
    EXPECT_FALSE(boardRowDraggable(true, "r"));
    EXPECT_FALSE(boardRowDraggable(false, ""));
}

TEST(SidebarBoardRows, AFolderRowCountsItsBoards)
{
    const struct
    {
        int children;
        const char *shown;
    } cases[] = {{0, ""}, {1, "1"}, {3, "3"}};
    for (const auto &c : cases)
        EXPECT_EQ(folderChildCountText(c.children), QString(c.shown)) << c.children;
}

TEST(SidebarBoardRows, MenuAndDialogTexts)
{
    EXPECT_EQ(deleteBoardTitle("Sprint"), QString("Delete \"Sprint\"?"));
    EXPECT_EQ(deleteBoardBody(0), QString("This board is empty."));
    EXPECT_EQ(deleteBoardBody(1), QString("Its 1 card go with it."));
    EXPECT_EQ(deleteBoardBody(3), QString("Its 3 cards go with it."));
    EXPECT_EQ(duplicateBoardName("Sprint 12"), QString("Sprint 12 copy"));
    EXPECT_EQ(boardRenameResult(QString(" New "), "Old"), QString("New"));
    EXPECT_EQ(boardRenameResult(QString("Old"), "Old"), std::nullopt);
    EXPECT_EQ(boardRenameResult(QString("   "), "Old"), std::nullopt);
    EXPECT_EQ(boardRenameResult(std::nullopt, "Old"), std::nullopt);
    // B has the same column id but lies on board x, so only A is counted.
    EXPECT_EQ(cardCountOf({card("A", "c", 0), card("B", "c", 0, "x")}, "b"), 1);
}

} // namespace
} // namespace tav::boards
