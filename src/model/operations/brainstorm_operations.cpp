// Changes of brainstorms, their folders and their nodes.

#include "base/clock.h"
#include "model/repositories/list_notifiers.h"
#include "model/repositories/repositories.h"
#include "model/repositories/stores.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tav::model {

namespace {

// A connection text is "<target id>:<source side>:<target side>" with an optional
// ":<colour index>"; the target is the part before the first colon.
QString connectionTarget(const QString &connection)
{
    // "n7:right:left:3" gives "n7". A text without a colon comes back whole and so is taken as a
    // bare target id.
    return connection.section(QLatin1Char(':'), 0, 0);
}

// Removes the children before the node itself. path holds the nodes from the starting node down to
// the current one, which stops the recursion when parent links form a ring: with A under B and B
// under A, deleting A goes down to B, skips A there, removes B and then A.
void deleteSubtree(NodeRepository &nodes, const QString &nodeId, QSet<QString> &path)
{
    path.insert(nodeId);
    for (const BrainstormNode &child : nodes.childNodes(nodeId))
        if (!path.contains(child.id))
            deleteSubtree(nodes, child.id, path);
    // The node leaves the path once its children are done, so path describes the current chain and
    // not everything visited.
    path.remove(nodeId);
    nodes.remove(nodeId);
}

} // namespace

// Repositories

Brainstorm BrainstormRepository::insertBrainstorm(qint64 colorIndex,
    const std::optional<QString> &description, const QString &name,
    const std::optional<QString> &spaceId, const std::optional<QString> &folderId,
    const QString &id, const DateTime &now)
{
    // The order field is not set here, so a new brainstorm keeps the default of the struct until
    // moveBrainstormToFolder gives it a place.
    Brainstorm brainstorm;
    brainstorm.id = id;
    brainstorm.name = name;
    brainstorm.description = description;
    brainstorm.colorIndex = colorIndex;
    brainstorm.createdAt = now;
    brainstorm.spaceId = spaceId;
    brainstorm.folderId = folderId;
    put(brainstorm);
    return brainstorm;
}

Folder FolderRepository::insertFolder(const QString &area, qint64 colorIndex, const QString &name,
    const std::optional<QString> &parentFolderId, const std::optional<QString> &spaceId,
    const QString &id, const DateTime &now)
{
    // The space is set before the single put, so the folder is not stored without it in between.
    Folder folder;
    folder.spaceId = spaceId;
    folder.id = id;
    folder.name = name;
    folder.colorIndex = colorIndex;
    folder.createdAt = now;
    folder.parentFolderId = parentFolderId;
    folder.area = area;
    put(folder);
    return folder;
}

// Fills just the fields that NewNode carries. Corner radius, stroke and fill colour indexes, font
// size, rotation and opacity keep the defaults of the struct; a caller that wants others must
// update the node afterwards, as duplicateBrainstorm does.
BrainstormNode NodeRepository::insertMindMapNode(const NewNode &values, const QString &id)
{
    BrainstormNode node;
    node.id = id;
    node.label = values.label;
    node.colorIndex = values.colorIndex;
    node.size = values.size;
    node.parentId = values.parentId;
    node.x = values.x;
    node.y = values.y;
    node.mindmapId = values.mindmapId;
    node.shape = values.shape;
    node.imagePath = values.imagePath;
    node.width = values.width;
    node.height = values.height;
    node.connectedTo = values.connectedTo;
    node.description = values.description;
    // A stroke width that was not given becomes 2.0.
    node.strokeWidth = values.strokeWidth.value_or(2.0);
    node.connections = values.connections;
    node.penPoints = values.penPoints;
    put(node);
    return node;
}

// Removes the node and its descendants but does not touch links that other nodes hold to them;
// deleteNode clears those with unlinkFrom before calling this.
void NodeRepository::deleteNodeTree(const QString &nodeId)
{
    QSet<QString> path;
    deleteSubtree(*this, nodeId, path);
}

// Brainstorms

std::optional<Brainstorm> BrainstormListNotifier::createBrainstorm(const QString &name,
    const std::optional<QString> &description, const std::optional<QString> &folderId,
    qint64 colorIndex)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    BrainstormRepository &brainstorms = m_stores.brainstormRepository();
    Brainstorm brainstorm = brainstorms.insertBrainstorm(colorIndex, description, name,
        m_stores.currentSpaceId().value(), folderId, m_stores.newId(), m_stores.clock().now());
    reloadBrainstorms();
    // Prefers the brainstorm as the repository gives it back, and falls back to the one just built
    // if it cannot be found.
    if (std::optional<Brainstorm> stored = brainstorms.find(brainstorm.id))
        return stored;
    return brainstorm;
}

// Runs the general form on the app's node list, so each copied node goes through createMindMapNode
// and updateMindMapNode with their own checks, signals and reloads.
std::optional<Brainstorm> BrainstormListNotifier::duplicateBrainstorm(const QString &sourceId)
{
    NodeListNotifier &nodes = m_stores.nodes();
    return duplicateBrainstorm(
        sourceId, [&nodes](const NewNode &values) { return nodes.createMindMapNode(values); },
        nodes.value(), [&nodes](const BrainstormNode &node) { nodes.updateMindMapNode(node); });
}

// Copies in two passes. The first creates the nodes and records which new id stands for which old
// one; the second translates parents and links. One pass would not do, as a node may refer to
// another that comes later in the list.
std::optional<Brainstorm> BrainstormListNotifier::duplicateBrainstorm(const QString &sourceId,
    const NodeMaker &makeNode, const QList<BrainstormNode> &nodes, const NodeUpdater &updateNode)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    // The node list may be a list that the node operations below replace: hold on to it.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const QList<BrainstormNode> allNodes = nodes;
    BrainstormRepository &brainstorms = m_stores.brainstormRepository();
    const std::optional<Brainstorm> source = brainstorms.find(sourceId);
    if (!source)
        return std::nullopt;

    // The copy stays in the space and folder of its source, even if the current space is another
    // one.
    Brainstorm copy = brainstorms.insertBrainstorm(source->colorIndex, source->description,
        source->name + QStringLiteral("_copy"), source->spaceId, source->folderId, m_stores.newId(),
        m_stores.clock().now());
    reloadBrainstorms();

    QList<BrainstormNode> sourceNodes;
    for (const BrainstormNode &node : allNodes)
        if (node.mindmapId == sourceId)
            sourceNodes.append(node);

    QHash<QString, QString> newIds;
    // Holds one entry for each source node, empty where no node was made, so that index i means
    // the same node in both lists.
    QList<std::optional<BrainstormNode>> made;
    for (const BrainstormNode &node : sourceNodes) {
        // Parent and links are left out on purpose: they would still name nodes of the source, and
        // their new ids may not exist yet.
        NewNode values;
        values.label = node.label;
        values.colorIndex = node.colorIndex;
        values.size = node.size;
        values.x = node.x;
        values.y = node.y;
        values.shape = node.shape;
        values.imagePath = node.imagePath;
        values.width = node.width;
        values.height = node.height;
        values.description = node.description;
        values.mindmapId = copy.id;
        std::optional<BrainstormNode> created = makeNode(values);
        // A node that could not be made gets no entry in newIds, so parents and links that refer
        // to it are dropped in the second pass.
        if (created)
            newIds.insert(node.id, created->id);
        made.append(std::move(created));
    }

    for (qsizetype i = 0; i < sourceNodes.size(); ++i) {
        if (!made[i])
            continue;
        const BrainstormNode &node = sourceNodes[i];
        BrainstormNode updated = *made[i];
        // A node whose parent was not copied becomes a root in the copy instead of hanging below a
        // node of the source.
        updated.parentId = std::nullopt;
        if (node.parentId && newIds.contains(*node.parentId))
            updated.parentId = newIds.value(*node.parentId);
        updated.connections.clear();
        for (const QString &connection : node.connections) {
            QStringList parts = connection.split(QLatin1Char(':'));
            // Texts with fewer than three parts, or with a target that was not copied, are
            // dropped.
            if (parts.size() < 3 || !newIds.contains(parts[0]))
                continue;
            // Only the target changes; sides and colour index are carried over. With a1 copied as
            // b9, "a1:right:left:2" becomes "b9:right:left:2".
            parts[0] = newIds.value(parts[0]);
            updated.connections.append(parts.join(QLatin1Char(':')));
        }
        updated.connectedTo.clear();
        for (const QString &target : node.connectedTo)
            if (newIds.contains(target))
                updated.connectedTo.append(newIds.value(target));
        // These values were not handed to makeNode, so they are set on the created node and reach
        // the store with updateNode below.
        updated.cornerRadius = node.cornerRadius;
        updated.strokeColorIndex = node.strokeColorIndex;
        updated.fillColorIndex = node.fillColorIndex;
        updated.strokeWidth = node.strokeWidth;
        updated.fontSize = node.fontSize;
        updated.rotation = node.rotation;
        updated.opacity = node.opacity;
        // A pen stroke without its points would be an empty shape.
        updated.penPoints = node.penPoints;
        updateNode(updated);
    }

    // The nodes are finished by now, so the caller gets a brainstorm whose content is in place.
    if (std::optional<Brainstorm> stored = brainstorms.find(copy.id))
        return stored;
    return copy;
}

// Without a position the brainstorm goes to the end of the folder and no other one is written.
// With a position, the siblings shown in the current space are renumbered around it.
void BrainstormListNotifier::moveBrainstormToFolder(const QString &brainstormId,
    const std::optional<QString> &folderId, std::optional<qsizetype> position)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    BrainstormRepository &brainstorms = m_stores.brainstormRepository();
    const std::optional<Brainstorm> found = brainstorms.find(brainstormId);
    if (!found)
        return;
    const Brainstorm moved = found->copyBrainstorm({.folderId = folderId});
    brainstorms.put(moved);

    if (!position) {
        // Last in the folder: one above the highest order of the folder's other brainstorms.
        std::optional<double> highest;
        for (const Brainstorm &other : brainstorms.all()) {
            // NaN orders are skipped because every comparison with NaN is false: one taken first
            // would stay the highest and make the new order NaN as well.
            if (other.folderId != folderId || other.id == brainstormId || std::isnan(other.order))
                continue;
            if (!highest || other.order > *highest)
                highest = other.order;
        }
        // A highest order of 30 gives 31; a folder with no other usable order gives 1.
        brainstorms.put(moved.copyBrainstorm({.order = highest ? *highest + 1 : 1.0}));
    } else {
        // The positions are those the user sees: the current space's brainstorms of the folder.
        const QString spaceId = m_stores.currentSpaceId().value();
        QList<Brainstorm> siblings;
        // The moved brainstorm is left out, so the position counts places among the others, and it
        // cannot appear twice after the insert.
        for (const Brainstorm &other : brainstorms.allBrainstormsByOrder())
            if (other.folderId == folderId && other.id != brainstormId
                && other.spaceId.value_or(kPersonalSpaceId) == spaceId)
                siblings.append(other);
        // Read again after the put above, so that the copy written below carries the new folder.
        const Brainstorm reread = brainstorms.find(brainstormId).value_or(moved);
        // A position below 0 means first, one beyond the end means last.
        siblings.insert(std::clamp<qsizetype>(*position, 0, siblings.size()), reread);
        for (qsizetype j = 0; j < siblings.size(); ++j) {
            const double order = double(j + 1) * 10.0;
            // Orders become 10, 20, 30 and so on, and unchanged ones are not written. With A at 10
            // and B at 20, putting C at position 1 leaves A alone and writes C as 20 and B as 30.
            if (siblings[j].order != order)
                brainstorms.put(siblings[j].copyBrainstorm({.order = order}));
        }
    }
    reloadBrainstorms();
}

void BrainstormListNotifier::deleteBrainstorm(const QString &brainstormId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    // Acts on the brainstorm repository alone; nodes have their own deletion in
    // deleteBrainstormNodes.
    m_stores.brainstormRepository().remove(brainstormId);
    reloadBrainstorms();
}

// Folders

std::optional<Folder> FolderListNotifier::createFolder(const QString &name, qint64 colorIndex,
    const QString &area, const std::optional<QString> &parentFolderId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    FolderRepository &folders = m_stores.folderRepository();
    // The folder gets the current space in its first write, and parentFolderId is stored without
    // checking that such a folder exists.
    Folder folder = folders.insertFolder(area, colorIndex, name, parentFolderId,
        m_stores.currentSpaceId().value(), m_stores.newId(), m_stores.clock().now());
    reloadFolders();
    // The folder as stored, with its space: a caller that saves it again keeps it in its space.
    return folder;
}

void FolderListNotifier::renameFolder(const QString &folderId, const QString &name)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    FolderRepository &folders = m_stores.folderRepository();
    // Starts from the stored folder rather than the list entry, so everything but the name is
    // written back as stored.
    std::optional<Folder> folder = folders.find(folderId);
    if (!folder)
        return;
    folder->name = name;
    folders.put(*folder);
    reloadFolders();
}

// Subfolders are kept: they move up to the parent of the deleted folder. With C in B and B in A,
// deleting B puts C directly into A.
void FolderListNotifier::deleteFolder(const QString &folderId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    FolderRepository &folders = m_stores.folderRepository();
    const std::optional<Folder> deleted = folders.find(folderId);
    // For a folder at the top there is no parent, so its subfolders move to the top as well.
    const std::optional<QString> parent = deleted ? deleted->parentFolderId : std::nullopt;
    const QList<Folder> current = value();
    for (Folder child : current) {
        if (child.parentFolderId != folderId)
            continue;
        child.parentFolderId = parent;
        folders.put(child);
    }
    // The folder goes after its subfolders have been moved, so a failure in the loop leaves no
    // subfolder pointing at a missing parent.
    folders.remove(folderId);
    reloadFolders();
}

// Nodes

std::optional<BrainstormNode> NodeListNotifier::createMindMapNode(const NewNode &values)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    // Counted after the read-only check, so refused attempts do not show up in the usage numbers.
    m_stores.countUsage(QStringLiteral("action.node_create"));
    BrainstormNode node = m_stores.nodeRepository().insertMindMapNode(values, m_stores.newId());
    // Tells listeners which ids were written; the methods below that write nodes do the same
    // before they reload the list.
    emit nodesWritten({node.id});
    reloadNodes();
    return node;
}

void NodeListNotifier::updateMindMapNode(const BrainstormNode &node)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    // A node stays in its brainstorm: a write naming another brainstorm for a stored node is
    // refused, so that no command can reach into a brainstorm it does not show.
    if (const std::optional<BrainstormNode> stored = m_stores.nodeRepository().find(node.id);
        stored && stored->mindmapId != node.mindmapId)
        return;
    // The change is put into the list before it is stored, so the list shows it at once;
    // reloadNodes then replaces it with what the store holds. A node not in the list is still
    // stored and appears with the reload.
    QList<BrainstormNode> shown = value();
    for (BrainstormNode &existing : shown) {
        if (existing.id == node.id) {
            existing = node;
            break;
        }
    }
    set(std::move(shown));
    m_stores.nodeRepository().put(node);
    emit nodesWritten({node.id});
    reloadNodes();
}

// Takes the stored nodes and the ids about to go, rewrites the remaining nodes without links to
// them, and returns the ids it wrote so that callers can add them to their signal.
QSet<QString> NodeListNotifier::unlinkFrom(
    const QList<BrainstormNode> &stored, const QSet<QString> &doomed)
{
    // Links from the remaining nodes to any of the doomed ones would point nowhere.
    NodeRepository &nodes = m_stores.nodeRepository();
    QSet<QString> written;
    // Each node is copied, because the links are removed from it while the caller's list must stay
    // unchanged.
    for (BrainstormNode node : stored) {
        if (doomed.contains(node.id))
            continue;
        const qsizetype links = node.connectedTo.removeIf(
            [&](const QString &target) { return doomed.contains(target); });
        // Connections carry sides and perhaps a colour after the target, so the id has to be cut
        // out before the comparison; connectedTo holds plain ids.
        const qsizetype connections = node.connections.removeIf([&](const QString &connection) {
            return doomed.contains(connectionTarget(connection));
        });
        // Nodes that lost nothing are neither written nor reported.
        if (links > 0 || connections > 0) {
            nodes.put(node);
            written.insert(node.id);
        }
    }
    return written;
}

void NodeListNotifier::deleteNode(const QString &nodeId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    NodeRepository &nodes = m_stores.nodeRepository();
    // Work on the stored nodes, never on a preview the canvas may be showing.
    const QList<BrainstormNode> stored = nodes.all();
    // The node and everything below it go.
    QSet<QString> doomed {nodeId};
    // Repeats until a pass adds nothing, since a child may be listed before its parent. With C
    // (below B) listed before B (below A) and A doomed, the first pass adds B, the second C and
    // the third nothing. Rings end too, as a set takes each id once.
    for (qsizetype before = 0; before != doomed.size();) {
        before = doomed.size();
        for (const BrainstormNode &node : stored)
            if (node.parentId && doomed.contains(*node.parentId))
                doomed.insert(node.id);
    }
    // The signal must cover the removed nodes as well as those that merely lost a link.
    QSet<QString> written = doomed;
    // Links are cleared before the removal, so a failure in between leaves no link to a node that
    // is gone.
    written.unite(unlinkFrom(stored, doomed));
    nodes.deleteNodeTree(nodeId);
    emit nodesWritten(written);
    reloadNodes();
}

void NodeListNotifier::deleteNodes(const QString &brainstormId, const QStringList &nodeIds)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    NodeRepository &nodes = m_stores.nodeRepository();
    const QList<BrainstormNode> stored = nodes.all();
    // Only nodes stored in the brainstorm go, each with the part of its subtree in it; an id of
    // another brainstorm (or of no node) is refused. Parents come before their children.
    const QSet<QString> asked(nodeIds.begin(), nodeIds.end());
    QList<QString> order;
    QSet<QString> doomed;
    for (const BrainstormNode &node : stored)
        if (node.mindmapId == brainstormId && asked.contains(node.id)
            && !doomed.contains(node.id)) {
            doomed.insert(node.id);
            order.append(node.id);
        }
    // If nothing was accepted, there is no write, no signal and no reload.
    if (doomed.isEmpty())
        return;
    // Grows the set as deleteNode does, but stays inside the brainstorm: a child stored in another
    // one is not taken along. order records each node as it is added, for the removal below.
    for (qsizetype before = 0; before != doomed.size();) {
        before = doomed.size();
        for (const BrainstormNode &node : stored)
            if (node.mindmapId == brainstormId && node.parentId && doomed.contains(*node.parentId)
                && !doomed.contains(node.id)) {
                doomed.insert(node.id);
                order.append(node.id);
            }
    }
    QSet<QString> written = doomed;
    // All stored nodes are passed, not just those of this brainstorm, so links from other
    // brainstorms are cleared as well.
    written.unite(unlinkFrom(stored, doomed));
    // Children first, as a subtree is deleted.
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        nodes.remove(*it);
    emit nodesWritten(written);
    reloadNodes();
}

void NodeListNotifier::deleteBrainstormNodes(const QString &brainstormId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    NodeRepository &nodes = m_stores.nodeRepository();
    // What is stored, not the list: a write that failed half-way left nodes the list has not
    // read yet.
    QSet<QString> written;
    for (const BrainstormNode &node : nodes.all()) {
        if (node.mindmapId == brainstormId) {
            // Removes the whole subtree, so a later turn of the loop can meet a node that went
            // with its parent; it still adds that node's id to the signal.
            nodes.deleteNodeTree(node.id);
            written.insert(node.id);
        }
    }
    emit nodesWritten(written);
    reloadNodes();
}

void NodeListNotifier::setNodePosition(const QString &nodeId, double x, double y)
{
    // A single move takes the same path as many, so the finite check and the care for stored
    // fields apply here too.
    setNodePositions({{nodeId, QPointF(x, y)}});
}

void NodeListNotifier::setNodePositions(
    const QHash<QString, QPointF> &positions, const std::optional<QString> &brainstormId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    // NaN and infinite coordinates are dropped one node at a time; the other nodes of the call
    // still move.
    QHash<QString, QPointF> accepted;
    for (auto it = positions.begin(); it != positions.end(); ++it)
        if (std::isfinite(it->x()) && std::isfinite(it->y()))
            accepted.insert(it.key(), it.value());
    if (accepted.isEmpty())
        return;
    // Without a brainstormId nothing counts as outside, and nodes of any brainstorm may move.
    const auto outside = [&](const BrainstormNode &node) {
        return brainstormId && node.mindmapId != *brainstormId;
    };
    // The list is moved first, so the new places show before the writes are done.
    QList<BrainstormNode> shown = value();
    for (BrainstormNode &existing : shown) {
        const auto it = accepted.constFind(existing.id);
        if (it != accepted.constEnd() && !outside(existing)) {
            existing.x = it->x();
            existing.y = it->y();
        }
    }
    set(std::move(shown));
    NodeRepository &nodes = m_stores.nodeRepository();
    QSet<QString> written;
    for (auto it = accepted.begin(); it != accepted.end(); ++it) {
        // The stored node is read and given just x and y. Writing the list's version instead could
        // save other values that are merely being previewed. Ids that are not stored are skipped.
        std::optional<BrainstormNode> stored = nodes.find(it.key());
        if (!stored || outside(*stored))
            continue;
        stored->x = it->x();
        stored->y = it->y();
        nodes.put(*stored);
        written.insert(it.key());
    }
    emit nodesWritten(written);
    reloadNodes();
}

// Makes the stored nodes of one brainstorm match a snapshot: those missing from it are removed,
// the rest are written as it has them. With only given, nodes outside that set stay as stored. For
// stored a, b, c, a snapshot of a and c, and only holding a and b, b is removed, a is written and
// c is left alone.
void NodeListNotifier::replaceBrainstormNodes(const QString &brainstormId,
    const QList<BrainstormNode> &snapshot, const std::optional<QSet<QString>> &only)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    NodeRepository &nodes = m_stores.nodeRepository();
    // Ids the snapshot has for this brainstorm; its nodes of other brainstorms are ignored here
    // and in the writing loop.
    QSet<QString> kept;
    for (const BrainstormNode &node : snapshot)
        if (node.mindmapId == brainstormId)
            kept.insert(node.id);
    QSet<QString> written;
    for (const BrainstormNode &node : nodes.all()) {
        if (node.mindmapId != brainstormId || kept.contains(node.id))
            continue;
        if (!only) {
            // This can also take children that the snapshot keeps. The loop below puts them back,
            // which is why removing must come before writing.
            nodes.deleteNodeTree(node.id);
            written.insert(node.id);
        } else if (only->contains(node.id)) {
            // Here just the node itself goes: its subtree may hold nodes outside only, and those
            // would not be written back.
            nodes.remove(node.id);
            written.insert(node.id);
        }
    }
    for (const BrainstormNode &node : snapshot) {
        if (node.mindmapId != brainstormId || (only && !only->contains(node.id)))
            continue;
        // Written whole, whether or not the node is still stored, so nodes deleted since the
        // snapshot come back under their old ids.
        nodes.put(node);
        written.insert(node.id);
    }
    emit nodesWritten(written);
    reloadNodes();
}

} // namespace tav::model
