#pragma once

// The rules of the brainstorm library: how the tree's rows follow from the folders and
// brainstorms, what a drop may do, which folder moves are refused, what a deletion takes with it
// and where the selection goes afterwards, and which names the dialogs accept. Plain functions
// over records; the widgets and the store operations build on them.

#include "model/records/brainstorm.h"
#include "model/records/folder.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::brainstorm {

// The text a dragged row carries: a brainstorm id, or "folder:" and a folder id.
inline constexpr QLatin1StringView kFolderPayloadPrefix {"folder:"};

struct DragPayload
{
    bool isFolder = false;
    QString id {};
};
DragPayload parsePayload(const QString &payload);
QString folderPayload(const QString &folderId);

// Only the folders of the brainstorm area, in the given order.
QList<model::Folder> brainstormFoldersOf(const QList<model::Folder> &folders);

struct TreeRow
{
    enum class Kind { folder, brainstorm, gap, dropOutZone };
    Kind kind = Kind::gap;
    int depth = 0;
    model::Folder folder {}; // folder rows
    bool isCollapsed = false;
    int brainstormCount = 0;
    model::Brainstorm brainstorm {}; // brainstorm rows
    bool selected = false;
    std::optional<QString> gapFolderId {}; // gaps: the folder of their level, none at the root
    QStringList gapPreceding {}; // gaps: the brainstorms of the level above the gap

    friend bool operator==(const TreeRow &, const TreeRow &) = default;
};

// The tree's entries: every level lists its subfolders (each followed by its open subtree), then
// its brainstorms between drop gaps; the root drop zone comes last. The filter hides brainstorm
// rows only; folders and brainstorms with unknown parents sit at the root; folders in a parent
// loop get no row.
QList<TreeRow> buildTreeRows(const QList<model::Folder> &brainstormFolders,
    const QList<model::Brainstorm> &spaceBrainstorms, const std::optional<QString> &selectedId,
    const QString &filter, const QStringList &collapsedFolderIds);

// Where a drop into the gap puts the brainstorm: the number of brainstorms above the gap in its
// level, the dragged one not counted.
qsizetype gapDropPosition(const TreeRow &gap, const QString &draggedId);

// Which drops the targets take.
bool folderRowAccepts(const QString &payload, const QString &folderId);
bool gapAccepts(const QString &payload);

// Whether the folder may move under the new parent (none: the root): not into itself or any of
// its descendants; a loop in the stored parents ends the check.
bool canMoveFolder(const QList<model::Folder> &folders, const QString &folderId,
    const std::optional<QString> &newParentId);

// The folder and every folder below it.
QStringList doomedFolderIds(const QList<model::Folder> &brainstormFolders, const QString &folderId);
// The brainstorms in the doomed folders, in list order.
QStringList doomedBrainstormIds(
    const QList<model::Brainstorm> &spaceBrainstorms, const QStringList &doomedFolders);
// The selection after the doomed brainstorms are gone: unchanged when it is not among them,
// else the first brainstorm left, else none.
std::optional<QString> selectionAfterDeleting(const std::optional<QString> &selectedId,
    const QList<model::Brainstorm> &brainstorms, const QStringList &doomed);

// The name a dialog saves, none while it must stay open. The folder dialog trims and refuses
// blanks; the brainstorm dialogs keep the text as typed and refuse only an empty field.
std::optional<QString> folderDialogName(const QString &text);
std::optional<QString> brainstormDialogName(const QString &text);

// A co-worker present in a brainstorm, as the presence badge of its row shows them.
struct CoViewer
{
    QString userId;
    QString name;
    QColor color;

    friend bool operator==(const CoViewer &, const CoViewer &) = default;
};
// The co-workers present per brainstorm id.
using PresenceByItem = QHash<QString, QList<CoViewer>>;

// The presence badge: a dot of 9 px for each of the first three co-workers, each 6 px right of
// the one before; its width for that many co-workers (0 for none).
inline constexpr int kPresenceDot = 9;
inline constexpr int kPresenceDotStep = 6;
inline constexpr int kPresenceMaxDots = 3;
int presenceBadgeWidth(qsizetype coViewers);

} // namespace tav::brainstorm
