/*
 * Makes an altered copy of a label; the id is kept, so the copy still compares equal to the
 * original.
 */
#include "model/records/tag.h"

namespace tav::model {

Tag Tag::copyTag(const TagChanges &changes) const
{
    Tag t = *this;
    t.name = changes.name.value_or(name);
    t.colorValue = changes.colorValue.value_or(colorValue);
    if (changes.boardId)
        t.boardId = changes.boardId;
    return t;
}

} // namespace tav::model
