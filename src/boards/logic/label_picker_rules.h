#pragma once

// The rules of the label picker: which labels it offers for a board and a search, what its
// list shows when it offers none, and how a tick changes its selection.

#include "boards/logic/task_edits.h"
#include "model/records/tag.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tav::boards {

// The labels of the board and the labels of every board, in list order; with a query only those
// whose lower-cased name contains the lower-cased query.
QList<model::Tag> offeredLabels(
    const QList<model::Tag> &labels, const QString &boardId, const QString &query);

// The text in place of an empty list: "Nothing found" when the board has labels but the query
// matches none of them, else "No labels yet".
QString emptyLabelListText(const QList<model::Tag> &labels, const QString &boardId);

// A tick: removes the id's first occurrence when selected, else appends it.
QStringList toggleLabel(const QStringList &selection, const QString &labelId);

// What a new selection added and removed compared with the one before (ids in their order).
LabelChange selectionChange(const QStringList &before, const QStringList &after);

} // namespace tav::boards
