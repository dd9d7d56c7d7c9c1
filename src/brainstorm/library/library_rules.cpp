/*
 * Turns flat lists of folders and brainstorms into the ordered rows of a tree and answers the
 * questions around it: what a drag carries, where a drop lands, which folder moves are refused and
 * what a deletion removes. buildTreeRows groups the records by parent once, then buildLevel walks
 * the groups down from the root, so list order within a parent becomes row order. For a deletion,
 * the ids from doomedFolderIds are what doomedBrainstormIds expects, and its result in turn suits
 * selectionAfterDeleting. The functions work on their arguments alone and keep nothing between
 * calls.
 */
#include "brainstorm/library/library_rules.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tav::brainstorm {

using model::Brainstorm;
using model::Folder;

DragPayload parsePayload(const QString &payload)
{
    // Whatever lacks the prefix counts as a brainstorm id: "folder:a" gives {true, "a"}, while "a"
    // gives {false, "a"}.
    if (payload.startsWith(kFolderPayloadPrefix))
        return {true, payload.mid(kFolderPayloadPrefix.size())};
    return {false, payload};
}

QString folderPayload(const QString &folderId)
{
    return kFolderPayloadPrefix + folderId;
}

QList<Folder> brainstormFoldersOf(const QList<Folder> &folders)
{
    QList<Folder> out;
    for (const Folder &f : folders)
        if (f.area == QLatin1String("brainstorm"))
            out.append(f);
    return out;
}

namespace {

// Group key: a known folder id, or the empty text for the root.
struct Groups
{
    QHash<QString, QList<Folder>> folders;
    QHash<QString, QList<Brainstorm>> brainstorms;
    QStringList collapsed;
    std::optional<QString> selectedId;
};

// Appends the rows of one level and recurses into its open folders. The path holds the folder ids
// from the root down to this level, so an id that turns up again below itself is skipped instead
// of recursing without end.
void buildLevel(
    const Groups &g, const QString &key, int depth, QSet<QString> &path, QList<TreeRow> &rows)
{
    for (const Folder &f : g.folders.value(key)) {
        if (path.contains(f.id))
            continue;
        TreeRow row;
        row.kind = TreeRow::Kind::folder;
        row.depth = depth;
        row.folder = f;
        row.isCollapsed = g.collapsed.contains(f.id);
        // Counts only the brainstorms directly in the folder that passed the filter, not those of
        // its subfolders.
        row.brainstormCount = int(g.brainstorms.value(f.id).size());
        rows.append(row);
        if (!row.isCollapsed) {
            path.insert(f.id);
            buildLevel(g, f.id, depth + 1, path, rows);
            // Taken out again on the way back, so that only ancestors block a folder, not siblings
            // already visited.
            path.remove(f.id);
        }
    }
    const std::optional<QString> levelFolder
        = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    TreeRow gap;
    gap.kind = TreeRow::Kind::gap;
    gap.depth = depth;
    gap.gapFolderId = levelFolder;
    // One gap object grows and is appended by value. Brainstorms a and b yield gaps preceded by
    // [], [a] and [a, b], and a level without brainstorms still gets one gap to drop into.
    rows.append(gap);
    for (const Brainstorm &b : g.brainstorms.value(key)) {
        TreeRow row;
        row.kind = TreeRow::Kind::brainstorm;
        row.depth = depth;
        row.brainstorm = b;
        row.selected = g.selectedId == b.id;
        rows.append(row);
        gap.gapPreceding.append(b.id);
        rows.append(gap);
    }
}

} // namespace

QList<TreeRow> buildTreeRows(const QList<Folder> &brainstormFolders,
    const QList<Brainstorm> &spaceBrainstorms, const std::optional<QString> &selectedId,
    const QString &filter, const QStringList &collapsedFolderIds)
{
    QSet<QString> known;
    for (const Folder &f : brainstormFolders)
        known.insert(f.id);
    // All ids are known before any grouping starts, so a child listed ahead of its parent still
    // finds it.
    const auto keyOf = [&known](const std::optional<QString> &id) {
        return id && known.contains(*id) ? *id : QString();
    };
    // A filter of blanks alone trims to nothing and hides no rows.
    const QString needle = filter.trimmed().toLower();

    Groups g;
    g.collapsed = collapsedFolderIds;
    g.selectedId = selectedId;
    for (const Brainstorm &b : spaceBrainstorms) {
        if (!needle.isEmpty() && !b.name.toLower().contains(needle))
            continue;
        g.brainstorms[keyOf(b.folderId)].append(b);
    }
    for (const Folder &f : brainstormFolders)
        g.folders[keyOf(f.parentFolderId)].append(f);

    QList<TreeRow> rows;
    QSet<QString> path;
    buildLevel(g, QString(), 0, path, rows);
    TreeRow zone;
    zone.kind = TreeRow::Kind::dropOutZone;
    rows.append(zone);
    return rows;
}

qsizetype gapDropPosition(const TreeRow &gap, const QString &draggedId)
{
    // With [a, b, c] above the gap, dragging a gives 2, because only b and c stay ahead of it;
    // dragging x from elsewhere gives 3.
    return gap.gapPreceding.size() - gap.gapPreceding.count(draggedId);
}

bool folderRowAccepts(const QString &payload, const QString &folderId)
{
    // Refuses only the row's own folder. Dropping an ancestor passes here, as ancestry is the
    // question canMoveFolder answers.
    return payload != folderPayload(folderId);
}

bool gapAccepts(const QString &payload)
{
    return !parsePayload(payload).isFolder;
}

// Climbs from the new parent towards the root and refuses if it meets the folder. With c in b and
// b in a, moving a under c visits c, b and then a, so it is refused.
bool canMoveFolder(const QList<Folder> &folders, const QString &folderId,
    const std::optional<QString> &newParentId)
{
    const auto find = [&folders](const QString &id) -> const Folder * {
        for (const Folder &f : folders)
            if (f.id == id)
                return &f;
        return nullptr;
    };
    if (newParentId == folderId || !find(folderId))
        return false;
    QSet<QString> visited;
    std::optional<QString> current = newParentId;
    while (current) {
        if (*current == folderId)
            return false;
        if (visited.contains(*current))
            break;
        visited.insert(*current);
        const Folder *f = find(*current);
        if (!f)
            break;
        current = f->parentFolderId;
    }
    return true;
}

QStringList doomedFolderIds(const QList<Folder> &brainstormFolders, const QString &folderId)
{
    QStringList doomed {folderId};
    // Repeats until a pass adds nothing, because a child may be listed before its parent. For [c
    // in b, b in a] and folder a, the first pass adds b, the second c, and the third ends the
    // loop. Skipping ids already collected also makes parent loops terminate.
    for (bool added = true; added;) {
        added = false;
        for (const Folder &f : brainstormFolders) {
            if (f.parentFolderId && doomed.contains(*f.parentFolderId) && !doomed.contains(f.id)) {
                doomed.append(f.id);
                added = true;
            }
        }
    }
    return doomed;
}

QStringList doomedBrainstormIds(
    const QList<Brainstorm> &spaceBrainstorms, const QStringList &doomedFolders)
{
    QStringList out;
    for (const Brainstorm &b : spaceBrainstorms)
        if (b.folderId && doomedFolders.contains(*b.folderId))
            out.append(b.id);
    return out;
}

std::optional<QString> selectionAfterDeleting(const std::optional<QString> &selectedId,
    const QList<Brainstorm> &brainstorms, const QStringList &doomed)
{
    // No selection stays no selection; the first remaining brainstorm is picked only to replace a
    // deleted one.
    if (!selectedId || !doomed.contains(*selectedId))
        return selectedId;
    for (const Brainstorm &b : brainstorms)
        if (!doomed.contains(b.id))
            return b.id;
    return std::nullopt;
}

std::optional<QString> folderDialogName(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> brainstormDialogName(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

int presenceBadgeWidth(qsizetype coViewers)
{
    const qsizetype dots = std::min<qsizetype>(coViewers, kPresenceMaxDots);
    // One dot is 9 wide and three are 2 * 6 + 9 = 21; five co-workers also give 21 because the
    // dots are capped first.
    return dots <= 0 ? 0 : int(dots - 1) * kPresenceDotStep + kPresenceDot;
}

} // namespace tav::brainstorm
