/*
 * Derives a changed brainstorm from a full copy, so fields without a change entry, such as id and
 * createdAt, carry over.
 */
#include "model/records/brainstorm.h"

namespace tav::model {

Brainstorm Brainstorm::copyBrainstorm(const BrainstormChanges &changes) const
{
    Brainstorm b = *this;
    b.name = changes.name.value_or(name);
    b.folderId = changes.folderId.applyTo(folderId);
    b.order = changes.order.value_or(order);
    if (changes.spaceId)
        b.spaceId = changes.spaceId;
    return b;
}

} // namespace tav::model
