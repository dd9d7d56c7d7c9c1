#pragma once

// What the board page's copy, paste and duplicate keys act on. The hovered column, the hovered
// card and the copied card outlive boards and spaces shown in between, so every key checks them
// against the board on screen: a paste lands only in a column of that board, and copy and
// duplicate take the hovered card as it is stored now.

#include "model/records/board.h"
#include "model/records/task.h"

#include <QList>
#include <QString>

#include <optional>

namespace tav::boards {

// The interface state the board views exchange (kept for the whole life of the page).
struct BoardPointerState
{
    // The column the pointer entered last (never cleared) and the card under the pointer.
    std::optional<QString> hoveredColumnId;
    std::optional<QString> hoveredCardId;
    // The values of the card when it was copied; later edits or its deletion do not change what
    // is pasted.
    std::optional<model::Task> copiedCard;
};

// The column a paste lands in: the hovered column when the board on screen has it, else the
// hovered card's column when that card is on this board; none otherwise.
std::optional<QString> pasteColumn(const std::optional<model::Board> &boardOnScreen,
    const BoardPointerState &state, const QList<model::Task> &tasks);

// The hovered card as stored now, when it is a card of the board on screen.
std::optional<model::Task> hoveredCardNow(const std::optional<model::Board> &boardOnScreen,
    const BoardPointerState &state, const QList<model::Task> &tasks);

// The task to hand to duplicateTask for a paste: the copied values on the board on screen.
std::optional<model::Task> pastedCard(const std::optional<model::Board> &boardOnScreen,
    const BoardPointerState &state, const QList<model::Task> &tasks);

} // namespace tav::boards
