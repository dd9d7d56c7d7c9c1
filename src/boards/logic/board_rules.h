#pragma once

// The rules of the board page that need no window: which board is shown, how its columns and
// cards are ordered, where a dragged card lands, which drop slots are active while a card or a
// column is dragged, and where a dropped column goes.

#include "model/records/board.h"
#include "model/records/task.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::boards {

using model::Board;
using model::BoardColumn;
using model::Task;

// The board of the current space's list whose id is selected; none when nothing is selected or
// the id names no board of the list (a board of another space, a deleted one).
std::optional<Board> shownBoard(const QList<Board> &spaceBoards, const std::optional<QString> &id);

// The columns as the board shows them: by order, equal orders in the board's list order.
QList<BoardColumn> sortedColumns(const Board &board);
bool boardHasColumn(const Board &board, const QString &columnId);

// The tasks of a board, in the task list's order.
QList<Task> tasksOfBoard(const QList<Task> &tasks, const QString &boardId);
// The cards of a column as shown: by order, equal orders keeping the list's order.
QList<Task> cardsOfColumn(const QList<Task> &boardTasks, const QString &columnId);
// The cards of every column id among the tasks, each as cardsOfColumn gives them, in one pass.
QHash<QString, QList<Task>> cardsByColumn(const QList<Task> &boardTasks);

// Card drops. Slot p (0 <= p < n) lies directly above card p of the shown column, slot n after
// the last card; the dragged card is among the n cards when it comes from this column.

// Whether entering slot p while a card is dragged over the column makes p the hover index: not
// the slot directly above the dragged card itself (its own place).
bool slotTakesHover(const QList<Task> &cards, const QString &draggedId, qsizetype slot);
// Whether slot p shows the dragged card's ghost.
bool slotIsActive(const QList<Task> &cards, const QString &draggedId,
    const std::optional<qsizetype> &hoverIndex, qsizetype slot);
// The index the card lands at among the column's cards without it: the hover index (the end when
// there is none), one less when the card comes from above the slot in the same column.
qsizetype landingIndex(
    const QList<Task> &cards, const QString &draggedId, const std::optional<qsizetype> &hoverIndex);

// Column drags over the strip of the shown columns (ids in shown order). The hovered slot is -1
// for the slot before the first column, i + 1 for the slot after column i.

// Whether column i's drop target takes the dragged column: not the column itself.
bool columnTargetAccepts(const QStringList &columnIds, const QString &draggedId, qsizetype i);
// Whether the leading target takes it: the board has columns and it is not the first one.
bool leadingTargetAccepts(const QStringList &columnIds, const QString &draggedId);
// The index moveColumn gets for a drop on column i: right after column i.
qsizetype columnDropIndex(const QStringList &columnIds, const QString &draggedId, qsizetype i);
// Whether the slot after column i shows: it is hovered, a column is dragged, it is not column i,
// and the column after i is not the dragged one (no slot beside the dragged column's own place).
bool columnSlotActive(const QStringList &columnIds, const std::optional<QString> &draggedId,
    const std::optional<qsizetype> &hoveredSlot, qsizetype i);

// The column header.
// The rename that is stored: the trimmed text, none when it is empty or the name as it is.
std::optional<QString> columnRenameResult(const QString &text, const QString &currentName);
// The "New list" dialog adds the name exactly as typed; only an empty field adds nothing.
std::optional<QString> newListName(const QString &text);
// The "New task" input's title: trimmed, none when blank.
std::optional<QString> newTaskTitle(const QString &text);

} // namespace tav::boards
