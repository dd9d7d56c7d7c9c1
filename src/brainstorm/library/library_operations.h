#pragma once

// The changes behind the tree's drops and the library's dialogs, through the stores' list
// notifiers. Every change needs the edit right of the current space: without it nothing is
// written and nothing is reported.

#include "model/records/brainstorm.h"
#include "model/records/folder.h"

#include <QList>
#include <QString>

#include <optional>

namespace tav::model {
class CollapsedFoldersNotifier;
class Stores;
} // namespace tav::model

namespace tav::brainstorm {

// A folder payload moves the folder under the target; any other payload puts the brainstorm
// last in the target folder (none: the root).
void dropOnFolder(
    model::Stores &stores, const QString &payload, const std::optional<QString> &targetFolderId);
// Refused silently when the folder is unknown or the new parent is the folder or lies below it.
void moveFolder(
    model::Stores &stores, const QString &folderId, const std::optional<QString> &newParentId);
// Removes the folders themselves; what they held is not touched.
void deleteFolders(model::Stores &stores, const QStringList &folderIds);
void updateBrainstorm(model::Stores &stores, const model::Brainstorm &brainstorm);

// Creates the brainstorm in the folder (none: the root), expands that folder and selects it.
std::optional<model::Brainstorm> createBrainstormFromDialog(model::Stores &stores,
    model::CollapsedFoldersNotifier &collapsed, const QString &name,
    const std::optional<QString> &targetFolderId);
// Creates a brainstorm folder under the parent (none: the root) and expands the parent.
std::optional<model::Folder> createFolderFromDialog(model::Stores &stores,
    model::CollapsedFoldersNotifier &collapsed, const QString &name,
    const std::optional<QString> &parentFolderId);

// Deletes the folder, every folder below it, their brainstorms and their nodes; a selection
// among them moves to the first brainstorm left. Without the edit right the selection stays too.
void deleteFolderTree(model::Stores &stores, const QString &folderId);
// Deletes the brainstorm and its nodes. When it was selected, the selection moves to the first
// other brainstorm of the list read when its menu opened, or to none. Without the edit right
// the selection stays too.
void deleteBrainstormAndReselect(model::Stores &stores, const QString &brainstormId,
    bool wasSelected, const QList<model::Brainstorm> &listAtMenu);

} // namespace tav::brainstorm
