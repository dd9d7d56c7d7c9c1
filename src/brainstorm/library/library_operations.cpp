/*
 * Carries out the library's moves, edits, creations and deletions on the stores. Direct writes to
 * a repository are followed by a reload of the matching list notifier, since the views read the
 * notifier's list and not the repository. The deletions that can touch the selection first move
 * it, then remove nodes and brainstorms, and folders go last. The edit right is tested before the
 * first change, so a refused action leaves the selection alone as well.
 */
#include "brainstorm/library/library_operations.h"

#include "brainstorm/library/library_rules.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "model/repositories/stores.h"

namespace tav::brainstorm {

using model::Brainstorm;
using model::Folder;
using model::Stores;

// Gives the payload's kind to parsePayload and makes no check of its own on the target; for
// folders moveFolder does that.
void dropOnFolder(
    Stores &stores, const QString &payload, const std::optional<QString> &targetFolderId)
{
    const DragPayload parsed = parsePayload(payload);
    if (parsed.isFolder)
        moveFolder(stores, parsed.id, targetFolderId);
    else
        stores.brainstorms().moveBrainstormToFolder(parsed.id, targetFolderId);
}

void moveFolder(Stores &stores, const QString &folderId, const std::optional<QString> &newParentId)
{
    if (stores.isCurrentSpaceReadOnly())
        return;
    model::FolderRepository &repo = stores.folderRepository();
    const QList<Folder> all = repo.all();
    // This test must come before the lookup below: it refuses an unknown folder, which is what
    // allows the result of find to be dereferenced unchecked. It also keeps a folder from ending
    // up inside itself.
    if (!canMoveFolder(all, folderId, newParentId))
        return;
    Folder folder = *repo.find(folderId);
    folder.parentFolderId = newParentId;
    repo.put(folder);
    stores.folders().reloadFolders();
}

void deleteFolders(Stores &stores, const QStringList &folderIds)
{
    if (stores.isCurrentSpaceReadOnly())
        return;
    for (const QString &id : folderIds)
        stores.folderRepository().remove(id);
    // One reload after the loop serves all the removals.
    stores.folders().reloadFolders();
}

void updateBrainstorm(Stores &stores, const Brainstorm &brainstorm)
{
    if (stores.isCurrentSpaceReadOnly())
        return;
    stores.brainstormRepository().put(brainstorm);
    stores.brainstorms().reloadBrainstorms();
}

std::optional<Brainstorm> createBrainstormFromDialog(Stores &stores,
    model::CollapsedFoldersNotifier &collapsed, const QString &name,
    const std::optional<QString> &targetFolderId)
{
    std::optional<Brainstorm> made
        = stores.brainstorms().createBrainstorm(name, {}, targetFolderId);
    // A creation that gave nothing leaves the folder's collapsed state and the selection as they
    // were.
    if (!made)
        return made;
    if (targetFolderId)
        collapsed.expandBrainstormFolder(*targetFolderId);
    stores.setSelectedBrainstormId(made->id);
    return made;
}

std::optional<Folder> createFolderFromDialog(Stores &stores,
    model::CollapsedFoldersNotifier &collapsed, const QString &name,
    const std::optional<QString> &parentFolderId)
{
    std::optional<Folder> made
        = stores.folders().createFolder(name, 0, QStringLiteral("brainstorm"), parentFolderId);
    if (parentFolderId)
        collapsed.expandBrainstormFolder(*parentFolderId);
    return made;
}

void deleteFolderTree(Stores &stores, const QString &folderId)
{
    // Without the edit right nothing is deleted, so the selection has no reason to move.
    if (stores.isCurrentSpaceReadOnly())
        return;
    // The folders and brainstorms to delete are worked out completely before anything is removed,
    // because the lists change as the deletions run.
    const QStringList doomedFolders
        = doomedFolderIds(brainstormFoldersOf(stores.folders().value()), folderId);
    const QList<Brainstorm> brainstorms = stores.brainstorms().value();
    const QStringList doomed = doomedBrainstormIds(brainstorms, doomedFolders);
    const std::optional<QString> selected = stores.selectedBrainstormId().value();
    // With A and B in the list and A selected inside the folder, A is doomed and the selection
    // goes to B. A selection outside the folder comes back unchanged and is not written again.
    const std::optional<QString> next = selectionAfterDeleting(selected, brainstorms, doomed);
    if (next != selected)
        stores.setSelectedBrainstormId(next);
    // The nodes go first, while the brainstorm they belong to still exists.
    for (const QString &id : doomed) {
        stores.nodes().deleteBrainstormNodes(id);
        stores.brainstorms().deleteBrainstorm(id);
    }
    deleteFolders(stores, doomedFolders);
}

void deleteBrainstormAndReselect(Stores &stores, const QString &brainstormId, bool wasSelected,
    const QList<Brainstorm> &listAtMenu)
{
    if (stores.isCurrentSpaceReadOnly())
        return;
    // The id stands both as the old selection and as the sole doomed entry, so the choice falls on
    // another brainstorm of the menu's list.
    if (wasSelected)
        stores.setSelectedBrainstormId(
            selectionAfterDeleting(brainstormId, listAtMenu, QStringList {brainstormId}));
    stores.nodes().deleteBrainstormNodes(brainstormId);
    stores.brainstorms().deleteBrainstorm(brainstormId);
}

} // namespace tav::brainstorm
