/*
 * Answers the board page's questions about order, drop positions and typed names from plain lists,
 * without keeping state. Callers of the drop functions must pass cards or column ids in shown
 * order, as cardsOfColumn and sortedColumns produce them, because slots are positions in that
 * list. The accept checks come before the index functions, which do not refuse a drop themselves.
 */
#include "boards/logic/board_rules.h"

#include <algorithm>

namespace tav::boards {

std::optional<Board> shownBoard(const QList<Board> &spaceBoards, const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const Board &board : spaceBoards)
        if (board.id == *id)
            return board;
    return std::nullopt;
}

QList<BoardColumn> sortedColumns(const Board &board)
{
    QList<BoardColumn> columns = board.columns;
    // Stable, so columns with equal order values keep their list order and do not swap places
    // between calls.
    std::stable_sort(columns.begin(), columns.end(),
        [](const BoardColumn &a, const BoardColumn &b) { return a.order < b.order; });
    return columns;
}

bool boardHasColumn(const Board &board, const QString &columnId)
{
    return std::any_of(board.columns.begin(), board.columns.end(),
        [&](const BoardColumn &c) { return c.id == columnId; });
}

QList<Task> tasksOfBoard(const QList<Task> &tasks, const QString &boardId)
{
    QList<Task> out;
    for (const Task &task : tasks)
        if (task.boardId == boardId)
            out.append(task);
    return out;
}

QList<Task> cardsOfColumn(const QList<Task> &boardTasks, const QString &columnId)
{
    QList<Task> out;
    for (const Task &task : boardTasks)
        if (task.columnId == columnId)
            out.append(task);
    std::stable_sort(
        out.begin(), out.end(), [](const Task &a, const Task &b) { return a.order < b.order; });
    return out;
}

QHash<QString, QList<Task>> cardsByColumn(const QList<Task> &boardTasks)
{
    QHash<QString, QList<Task>> out;
    // A column without tasks gets no entry, so a lookup must cope with a missing key. Appending in
    // list order before the stable sort is what makes equal orders come out as in cardsOfColumn.
    for (const Task &task : boardTasks)
        out[task.columnId].append(task);
    for (QList<Task> &cards : out)
        std::stable_sort(cards.begin(), cards.end(),
            [](const Task &a, const Task &b) { return a.order < b.order; });
    return out;
}

namespace {

qsizetype indexOfCard(const QList<Task> &cards, const QString &id)
{
    for (qsizetype i = 0; i < cards.size(); ++i)
        if (cards[i].id == id)
            return i;
    return -1;
}

qsizetype indexOfId(const QStringList &ids, const QString &id)
{
    return ids.indexOf(id);
}

} // namespace

bool slotTakesHover(const QList<Task> &cards, const QString &draggedId, qsizetype slot)
{
    if (slot < 0 || slot > cards.size())
        return false;
    // The size test must come first, as the slot after the last card has no card to read. In A, B,
    // C with B dragged, slot 1 is refused, while slot 2 is taken and lands B in its old place.
    return slot == cards.size() || cards[slot].id != draggedId;
}

bool slotIsActive(const QList<Task> &cards, const QString &draggedId,
    const std::optional<qsizetype> &hoverIndex, qsizetype slot)
{
    if (!hoverIndex || *hoverIndex != slot)
        return false;
    return slotTakesHover(cards, draggedId, slot);
}

qsizetype landingIndex(
    const QList<Task> &cards, const QString &draggedId, const std::optional<qsizetype> &hoverIndex)
{
    // Is -1 when the card comes from another column; then no slot shifts and the card may land at
    // any index up to cards.size().
    const qsizetype own = indexOfCard(cards, draggedId);
    const qsizetype count = own >= 0 ? cards.size() - 1 : cards.size();
    qsizetype slot = hoverIndex.value_or(cards.size());
    slot = std::clamp<qsizetype>(slot, 0, cards.size());
    // Taking the card out moves everything below it up by one. In A, B, C, D with B dragged to
    // slot 3, the result is 2, between C and D in A, C, D. Without a hover index slot 4 becomes 3,
    // the end.
    if (own >= 0 && slot > own)
        --slot;
    return std::clamp<qsizetype>(slot, 0, count);
}

bool columnTargetAccepts(const QStringList &columnIds, const QString &draggedId, qsizetype i)
{
    // The contains test refuses a dragged id that is not among these columns.
    return i >= 0 && i < columnIds.size() && columnIds[i] != draggedId
        && columnIds.contains(draggedId);
}

bool leadingTargetAccepts(const QStringList &columnIds, const QString &draggedId)
{
    return !columnIds.isEmpty() && columnIds.first() != draggedId && columnIds.contains(draggedId);
}

qsizetype columnDropIndex(const QStringList &columnIds, const QString &draggedId, qsizetype i)
{
    const qsizetype a = indexOfId(columnIds, draggedId);
    // The index counts the columns without the dragged one. In A, B, C, D, dropping A on C gives
    // 2, right after C in B, C, D; dropping D on A gives 1, as A has not moved. Dropping a column
    // on itself is refused by columnTargetAccepts.
    return a >= i ? i + 1 : i;
}

bool columnSlotActive(const QStringList &columnIds, const std::optional<QString> &draggedId,
    const std::optional<qsizetype> &hoveredSlot, qsizetype i)
{
    if (!draggedId || !hoveredSlot || *hoveredSlot != i + 1)
        return false;
    // An i of -1 passes the test above when slot 0 is hovered, so the range has to be checked
    // before the list is read.
    if (i < 0 || i >= columnIds.size() || columnIds[i] == *draggedId)
        return false;
    // In A, B, C with C dragged, the slot after A shows but the one after B does not, since C
    // already sits there. The last column has no right neighbour to compare.
    return i + 1 >= columnIds.size() || columnIds[i + 1] != *draggedId;
}

std::optional<QString> columnRenameResult(const QString &text, const QString &currentName)
{
    const QString name = text.trimmed();
    if (name.isEmpty() || name == currentName)
        return std::nullopt;
    return name;
}

std::optional<QString> newListName(const QString &text)
{
    // Not trimmed, unlike the rename and the task title: a name of blanks only is returned as
    // typed.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> newTaskTitle(const QString &text)
{
    const QString title = text.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

} // namespace tav::boards
