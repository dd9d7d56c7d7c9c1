/*
 * Turns the remembered hover and copy state into something a key press can act on, by looking the
 * stored ids up in the current task list and board. hoveredCardNow is the fallback of pasteColumn,
 * and pasteColumn in turn gates pastedCard, so a paste yields a card only with both a copy and a
 * column to land in.
 */
#include "boards/logic/board_clipboard.h"

#include "boards/logic/board_rules.h"

namespace tav::boards {

namespace {

std::optional<model::Task> findTask(const QList<model::Task> &tasks, const QString &id)
{
    for (const model::Task &task : tasks)
        if (task.id == id)
            return task;
    return std::nullopt;
}

} // namespace

std::optional<model::Task> hoveredCardNow(const std::optional<model::Board> &boardOnScreen,
    const BoardPointerState &state, const QList<model::Task> &tasks)
{
    if (!boardOnScreen || !state.hoveredCardId)
        return std::nullopt;
    std::optional<model::Task> card = findTask(tasks, *state.hoveredCardId);
    if (!card || card->boardId != boardOnScreen->id)
        return std::nullopt;
    return card;
}

std::optional<QString> pasteColumn(const std::optional<model::Board> &boardOnScreen,
    const BoardPointerState &state, const QList<model::Task> &tasks)
{
    if (!boardOnScreen)
        return std::nullopt;
    if (state.hoveredColumnId && boardHasColumn(*boardOnScreen, *state.hoveredColumnId))
        return state.hoveredColumnId;
    // Being on this board is not enough: the card's columnId must also name a column the board
    // lists.
    if (const std::optional<model::Task> card = hoveredCardNow(boardOnScreen, state, tasks))
        if (boardHasColumn(*boardOnScreen, card->columnId))
            return card->columnId;
    return std::nullopt;
}

std::optional<model::Task> pastedCard(const std::optional<model::Board> &boardOnScreen,
    const BoardPointerState &state, const QList<model::Task> &tasks)
{
    // pasteColumn returns none without a board, so boardOnScreen is set wherever it is
    // dereferenced below.
    if (!state.copiedCard || !pasteColumn(boardOnScreen, state, tasks))
        return std::nullopt;
    model::Task card = *state.copiedCard;
    card.boardId = boardOnScreen->id;
    return card;
}

} // namespace tav::boards
