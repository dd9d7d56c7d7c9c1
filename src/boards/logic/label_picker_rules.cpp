/*
 * Filters labels for one board and computes changes to a selection of label ids. The functions
 * return new lists and leave their arguments alone, so a caller can keep the old selection and
 * later pass it with the new one to selectionChange.
 */
#include "boards/logic/label_picker_rules.h"

namespace tav::boards {

QList<model::Tag> offeredLabels(
    const QList<model::Tag> &labels, const QString &boardId, const QString &query)
{
    const QString lowerQuery = query.toLower();
    QList<model::Tag> offered;
    for (const model::Tag &label : labels) {
        // A label without a board id passes this test for any board.
        if (label.boardId && *label.boardId != boardId)
            continue;
        if (!lowerQuery.isEmpty() && !label.name.toLower().contains(lowerQuery))
            continue;
        offered << label;
    }
    return offered;
}

QString emptyLabelListText(const QList<model::Tag> &labels, const QString &boardId)
{
    // The empty query turns the name test off, so an empty result means the board itself has
    // nothing to offer.
    return offeredLabels(labels, boardId, {}).isEmpty() ? QStringLiteral("No labels yet")
                                                        : QStringLiteral("Nothing found");
}

QStringList toggleLabel(const QStringList &selection, const QString &labelId)
{
    QStringList next = selection;
    if (!next.removeOne(labelId))
        next << labelId;
    return next;
}

LabelChange selectionChange(const QStringList &before, const QStringList &after)
{
    LabelChange change;
    // The second test lists a repeated id once: before {a, b} and after {b, c, c} give added {c}
    // and removed {a}.
    for (const QString &id : after)
        if (!before.contains(id) && !change.added.contains(id))
            change.added << id;
    for (const QString &id : before)
        if (!after.contains(id) && !change.removed.contains(id))
            change.removed << id;
    return change;
}

} // namespace tav::boards
