/*
 * Copies a folder into another space, leaving its id, area and parentFolderId as they were.
 */
#include "model/records/folder.h"

namespace tav::model {

Folder Folder::folderWithSpace(std::optional<QString> newSpaceId) const
{
    Folder f = *this;
    if (newSpaceId)
        f.spaceId = std::move(newSpaceId);
    return f;
}

} // namespace tav::model
