/*
 * Copies boards and columns by taking the whole record first and overwriting what a change set
 * gives, so ids, colours and creation time carry over.
 */
#include "model/records/board.h"

namespace tav::model {

BoardColumn BoardColumn::copyColumn(const ColumnChanges &changes) const
{
    BoardColumn c = *this;
    c.name = changes.name.value_or(name);
    c.order = changes.order.value_or(order);
    return c;
}

Board Board::copyBoard(const BoardChanges &changes) const
{
    Board b = *this;
    b.name = changes.name.value_or(name);
    if (changes.columns)
        b.columns = *changes.columns;
    if (changes.spaceId)
        b.spaceId = changes.spaceId;
    // The clear flag is tested first, so it beats a doneColumnId given in the same changes.
    if (changes.clearDoneColumnId)
        b.doneColumnId.reset();
    else if (changes.doneColumnId)
        b.doneColumnId = changes.doneColumnId;
    b.folderId = changes.folderId.applyTo(folderId);
    return b;
}

} // namespace tav::model
