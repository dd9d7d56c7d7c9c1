#pragma once

#include "base/date_time.h"
#include "model/records/settable.h"

#include <QList>
#include <QString>

#include <optional>

namespace tav::model {

// The changeable fields of a column; a field left out keeps its value.
struct ColumnChanges
{
    std::optional<QString> name {};
    std::optional<qint64> order {};
};

// A column of a board (embedded in Board::columns).
struct BoardColumn
{
    QString id {};
    QString name {};
    qint64 order = 0; // position among the board's columns
    qint64 colorIndex = 0;
    qint64 colorValue = -1; // ARGB, -1 for none

    BoardColumn copyColumn(const ColumnChanges &changes) const;

    friend bool operator==(const BoardColumn &, const BoardColumn &) = default;
};

// The changeable fields of a board. A field left out keeps its value; none given for spaceId or
// doneColumnId keeps it too. Only clearDoneColumnId removes the done column, and folderId can be
// set to none explicitly.
struct BoardChanges
{
    std::optional<QString> name {};
    std::optional<QList<BoardColumn>> columns {};
    std::optional<QString> spaceId {};
    std::optional<QString> doneColumnId {};
    bool clearDoneColumnId = false;
    Settable<QString> folderId {};
};

// A kanban board.
struct Board
{
    QString id {};
    QString name {};
    std::optional<QString> description {};
    qint64 colorIndex = 0;
    QList<BoardColumn> columns {}; // each column carries its own order
    DateTime createdAt {};
    std::optional<QString> doneColumnId {}; // the column that counts as done
    std::optional<QString> spaceId {}; // none means the personal space
    bool isFavorite = false;
    std::optional<QString> folderId {}; // a folder whose area is "board"

    Board copyBoard(const BoardChanges &changes = {}) const;

    friend bool operator==(const Board &, const Board &) = default;
};

} // namespace tav::model
