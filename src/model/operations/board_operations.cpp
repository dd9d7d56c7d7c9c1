// Changes of boards and their columns.

#include "base/clock.h"
#include "model/repositories/list_notifiers.h"
#include "model/repositories/repositories.h"
#include "model/repositories/stores.h"

#include <algorithm>

namespace tav::model {

namespace {

// Everything but the id, name and order starts the same for a new column. The values go to
// BoardColumn by position, so a change to the order of its fields must be matched here.
BoardColumn newColumn(const QString &id, const QString &name, qint64 order)
{
    return BoardColumn {id, name, order, 0, -1};
}

// Column orders always equal the positions in the list.
void renumber(QList<BoardColumn> &columns)
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        columns[i].order = i;
}

// The columns as the board shows them: by order, equal orders in list order. Changes work on
// this order, so a board whose stored orders have gaps or run against the list keeps what the
// person sees.
QList<BoardColumn> shownColumns(QList<BoardColumn> columns)
{
    // The sort is stable because orders may repeat: stored orders 5, 2, 5 give the second column,
    // then the first, then the third. The list was taken by value, so the caller's board stays as
    // it is until the result is assigned back.
    std::stable_sort(columns.begin(), columns.end(),
        [](const BoardColumn &a, const BoardColumn &b) { return a.order < b.order; });
    return columns;
}

// Returns the first match, or -1 when no column has the id; callers must test for that before
// using the result as an index.
qsizetype indexOfColumn(const QList<BoardColumn> &columns, const QString &columnId)
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].id == columnId)
            return i;
    return -1;
}

} // namespace

// Repository

QStringList BoardRepository::defaultColumnNames()
{
    // A board made with these names gets its done column through the name match in doneColumnOf,
    // so renaming the last entry here would leave new boards without one until it is set by id.
    return {QStringLiteral("todo"), QStringLiteral("in Progress"), QStringLiteral("done")};
}

// The id set on the board wins over the name. No result means that neither way finds a column.
std::optional<QString> BoardRepository::doneColumnOf(const Board &board)
{
    // The stored id can outlive its column, since removeColumn leaves doneColumnId as it is.
    // Checking it against the columns lets such a board fall back to the name.
    if (board.doneColumnId && indexOfColumn(board.columns, *board.doneColumnId) >= 0)
        return board.doneColumnId;
    // Spaces around the name and its case do not count, so " Done " matches. With several matches
    // the first in list order is taken, whatever the order fields say.
    for (const BoardColumn &column : board.columns)
        if (column.name.trimmed().toLower() == QLatin1String("done"))
            return column.id;
    return std::nullopt;
}

// newId is called once for the board and once more for each column, so a board with the three
// default columns uses four ids.
Board BoardRepository::insertBoard(const QString &name,
    const std::optional<QStringList> &columnNames, const IdGenerator &newId, const DateTime &now,
    const std::optional<QString> &spaceId)
{
    Board board;
    board.id = newId();
    board.name = name;
    board.createdAt = now;
    board.spaceId = spaceId;
    // The defaults stand in for absent names only: an empty list that was passed in is kept and
    // gives a board without columns.
    const QStringList names = columnNames.value_or(defaultColumnNames());
    for (qsizetype i = 0; i < names.size(); ++i)
        board.columns.append(newColumn(newId(), names[i], i));
    // The columns are part of the board, so one put stores them all together.
    put(board);
    return board;
}

// Tasks and tags go first and the board last. If a removal throws, the board is still stored and
// the deletion can be run again.
void BoardRepository::removeBoardCascade(const QString &boardId)
{
    TaskRepository tasks(m_engine);
    for (const Task &task : tasks.all())
        if (task.boardId == boardId)
            tasks.remove(task.id);
    TagRepository tags(m_engine);
    for (const Tag &tag : tags.all())
        if (tag.boardId == boardId)
            tags.remove(tag.id);
    remove(boardId);
}

void BoardRepository::appendColumn(
    const QString &boardId, const QString &name, const IdGenerator &newId)
{
    // Works on a copy of the stored board; an unknown id ends here with nothing written.
    std::optional<Board> board = find(boardId);
    if (!board)
        return;
    // The new column goes last as shown; the others are numbered by their places.
    QList<BoardColumn> columns = shownColumns(board->columns);
    // The size is read before the append, so a board with three columns gives the new one order 3.
    columns.append(newColumn(newId(), name, columns.size()));
    renumber(columns);
    board->columns = columns;
    put(*board);
}

// newIndex counts places after the column has been taken out. Moving A to 2 in A, B, C, D first
// leaves B, C, D and then gives B, C, A, D.
void BoardRepository::reorderColumns(
    const QString &boardId, const QString &columnId, qsizetype newIndex)
{
    std::optional<Board> board = find(boardId);
    if (!board)
        return;
    QList<BoardColumn> columns = shownColumns(board->columns);
    // An unknown column ends the call before the put, so the stored orders are not renumbered
    // either.
    const qsizetype from = indexOfColumn(columns, columnId);
    if (from < 0)
        return;
    const BoardColumn moved = columns.takeAt(from);
    // A negative index becomes 0. The upper limit is the size after the removal, which means the
    // last place.
    columns.insert(std::clamp<qsizetype>(newIndex, 0, columns.size()), moved);
    // Only the orders change: each column keeps its colours wherever it goes.
    renumber(columns);
    board->columns = columns;
    put(*board);
}

// Changes the name in the stored list without sorting or renumbering. On a board whose done column
// is found by name, a rename can change what doneColumnOf returns.
void BoardRepository::renameColumnInBoard(
    const QString &boardId, const QString &columnId, const QString &name)
{
    std::optional<Board> board = find(boardId);
    if (!board)
        return;
    for (BoardColumn &column : board->columns)
        if (column.id == columnId)
            column.name = name;
    put(*board);
}

void BoardRepository::removeColumn(const QString &boardId, const QString &columnId)
{
    std::optional<Board> board = find(boardId);
    if (!board)
        return;
    QList<BoardColumn> columns = shownColumns(board->columns);
    // Removes every column with the id. If there is none, the board is still written back with its
    // columns sorted and numbered from 0.
    columns.removeIf([&](const BoardColumn &column) { return column.id == columnId; });
    renumber(columns);
    board->columns = columns;
    put(*board);
}

// Notifier

std::optional<Board> BoardListNotifier::createBoard(
    const QString &name, const std::optional<QStringList> &columnNames)
{
    // A read-only space gives no board, which callers must tell apart from a created one.
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    // One write: a failure cannot leave the board without its space.
    const Board board = m_stores.boardRepository().insertBoard(
        name, columnNames, [this] { return m_stores.newId(); }, m_stores.clock().now(),
        m_stores.currentSpaceId().value());
    reloadBoards();
    return board;
}

// Returns the first stored board of the current space and makes one only when there is none, so
// repeated calls do not pile up boards.
std::optional<Board> BoardListNotifier::ensureBoardForSpace()
{
    BoardRepository &boards = m_stores.boardRepository();
    const QString spaceId = m_stores.currentSpaceId().value();
    for (const Board &board : boards.all()) {
        // A board without a space counts as one of the personal space.
        if (board.spaceId.value_or(kPersonalSpaceId) == spaceId) {
            reloadBoards();
            return board;
        }
    }
    // Only a space that may be changed gets a board made for it.
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    // Passing no column names gives the new board the default columns.
    const Board board = boards.insertBoard(
        QStringLiteral("Board"), std::nullopt, [this] { return m_stores.newId(); },
        m_stores.clock().now(), spaceId);
    reloadBoards();
    if (std::optional<Board> stored = boards.find(board.id))
        return stored;
    return board;
}

// Stores the board as given, with no check or renumbering of its columns; the caller is
// responsible for their orders.
void BoardListNotifier::updateBoard(const Board &board)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    m_stores.boardRepository().put(board);
    reloadBoards();
}

void BoardListNotifier::deleteBoard(const QString &boardId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    m_stores.boardRepository().removeBoardCascade(boardId);
    // The cascade also removed tasks and tags, so all three lists are read again; otherwise the
    // other two would go on showing removed entries.
    reloadBoards();
    m_stores.tasks().reloadTasks();
    m_stores.tags().reloadTags();
}

void BoardListNotifier::setDoneColumn(
    const QString &boardId, const std::optional<QString> &columnId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    BoardRepository &boards = m_stores.boardRepository();
    const std::optional<Board> board = boards.find(boardId);
    if (!board)
        return;
    BoardChanges changes;
    // Setting and clearing use separate fields of the changes: without a columnId the clear flag
    // is raised. The id is not checked against the columns here, as doneColumnOf ignores one that
    // matches none.
    if (columnId)
        changes.doneColumnId = columnId;
    else
        changes.clearDoneColumnId = true;
    boards.put(board->copyBoard(changes));
    reloadBoards();
}

void BoardListNotifier::addColumn(const QString &boardId, const QString &name)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    // The repository has no id source of its own, so the stores' newId is handed in as a function.
    m_stores.boardRepository().appendColumn(boardId, name, [this] { return m_stores.newId(); });
    reloadBoards();
}

void BoardListNotifier::moveColumn(const QString &boardId, const QString &columnId, qsizetype index)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    // The index has the meaning it has in reorderColumns: a place among the other columns, clamped
    // to their range.
    m_stores.boardRepository().reorderColumns(boardId, columnId, index);
    reloadBoards();
}

void BoardListNotifier::renameColumn(
    const QString &boardId, const QString &columnId, const QString &name)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    m_stores.boardRepository().renameColumnInBoard(boardId, columnId, name);
    reloadBoards();
}

void BoardListNotifier::deleteColumn(const QString &boardId, const QString &columnId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    m_stores.boardRepository().removeColumn(boardId, columnId);
    reloadBoards();
}

} // namespace tav::model
