/*
 * Carries out an import plan and words its outcome. applyImportPlan stores the pictures first,
 * then creates the folders, then each brainstorm with its nodes, all through an ImportTarget;
 * StoresImportTarget is the one that works on the stores. FolderMap and applyImportPlan note each
 * new folder and brainstorm in one shared CreatedRecords, so that removeCreated can take them back
 * when a later step throws. importNodes gives the nodes fresh ids and rewrites the links between
 * them to match. The ImportResult tells success, view-only and failure apart, and importMessage
 * turns it into text.
 */
#include "brainstorm/exchange/import_apply.h"

#include "brainstorm/images/image_ref.h"
#include "brainstorm/images/image_store.h"
#include "model/repositories/stores.h"

#include <algorithm>

namespace tav::brainstorm::exchange {
namespace {

// Thrown when a store hands back no record on creation. It is a std::runtime_error, so
// applyImportPlan has to catch it ahead of std::exception; otherwise a view-only space would be
// reported as a failure.
class ViewOnly : public std::runtime_error
{
public:
    ViewOnly()
        : std::runtime_error("this space is view-only")
    { }
};

// The folders of one import, by the path's names joined with "/".
class FolderMap
{
public:
    FolderMap(ImportTarget &target, CreatedRecords &created, std::optional<QString> top)
        : m_target(target)
        , m_created(created)
    {
        // The empty path stands for the folder imported into, or for none. It ends the recursion
        // of ensure and is the one entry that created() does not count.
        m_ids.insert(QString(), top);
    }

    // Returns the id of the folder at `path`, creating whatever is missing from the top down. With
    // only the empty path known, {"A", "B"} first creates A under the target folder, then B under
    // A. Parents are therefore noted in folderIds before their children.
    std::optional<QString> ensure(const QStringList &path)
    {
        const QString key = path.join(QLatin1Char('/'));
        const auto it = m_ids.constFind(key);
        if (it != m_ids.constEnd())
            return *it;
        const std::optional<QString> parent = ensure(path.mid(0, path.size() - 1));
        const QString id = m_target.createFolder(path.last(), parent);
        m_created.folderIds.append(id);
        m_ids.insert(key, id);
        return id;
    }
    int created() const { return int(m_ids.size()) - 1; }

private:
    ImportTarget &m_target;
    CreatedRecords &m_created;
    QHash<QString, std::optional<QString>> m_ids;
};

} // namespace

StoresImportTarget::StoresImportTarget(model::Stores &stores, const ImageStore &images,
    ImagesStored imagesStored, ExpandFolder expandFolder)
    : m_stores(stores)
    , m_images(images)
    , m_imagesStored(std::move(imagesStored))
    , m_expandFolder(std::move(expandFolder))
{ }

bool StoresImportTarget::canEdit() const
{
    return m_stores.canEdit();
}

QString StoresImportTarget::newId()
{
    return m_stores.newId();
}

QString StoresImportTarget::storeImage(const QByteArray &bytes, const QString &extension)
{
    return m_images.storeImageBytes(bytes, extension);
}

QString StoresImportTarget::createFolder(
    const QString &name, const std::optional<QString> &parentId)
{
    const auto folder
        = m_stores.folders().createFolder(name, 0, QStringLiteral("brainstorm"), parentId);
    if (!folder)
        throw ViewOnly();
    return folder->id;
}

QString StoresImportTarget::createBrainstorm(
    const BrainstormFile &file, const std::optional<QString> &folderId)
{
    const auto brainstorm = m_stores.brainstorms().createBrainstorm(
        file.name, file.description, folderId, file.colorIndex);
    if (!brainstorm)
        throw ViewOnly();
    return brainstorm->id;
}

void StoresImportTarget::storeNodes(
    const QString &brainstormId, const QList<model::BrainstormNode> &nodes)
{
    // The brainstorm was created just before, so an empty list leaves nothing to replace.
    if (nodes.isEmpty())
        return;
    m_stores.nodes().replaceBrainstormNodes(brainstormId, nodes);
}

void StoresImportTarget::removeCreated(const CreatedRecords &created)
{
    // Each step by itself, so that one failing does not keep the others.
    for (const QString &id : created.brainstormIds) {
        try {
            m_stores.nodes().deleteBrainstormNodes(id);
        } catch (const std::exception &) { }
        try {
            m_stores.brainstorms().deleteBrainstorm(id);
        } catch (const std::exception &) { }
    }
    // Newest first: folderIds lists parents before children, so going backwards deletes each
    // subfolder before the folder that holds it.
    for (auto it = created.folderIds.crbegin(); it != created.folderIds.crend(); ++it) {
        try {
            m_stores.folders().deleteFolder(*it);
        } catch (const std::exception &) { }
    }
}

void StoresImportTarget::imported(
    const QHash<QString, QByteArray> &storedImages, const std::optional<QString> &expandedFolderId)
{
    if (m_imagesStored) {
        for (auto it = storedImages.cbegin(); it != storedImages.cend(); ++it)
            m_imagesStored(it.key(), it.value());
    }
    if (m_expandFolder && expandedFolderId)
        m_expandFolder(*expandedFolderId);
}

QList<model::BrainstormNode> importNodes(const BrainstormFile &file, const QString &brainstormId,
    const QHash<QString, QString> &imageRefs, const std::function<QString()> &newId)
{
    // The map is filled in a pass of its own because a parent or connection may point to a node
    // further down the list.
    QHash<QString, QString> ids;
    for (const model::BrainstormNode &node : file.nodes)
        ids.insert(node.id, newId());
    QList<model::BrainstormNode> out;
    out.reserve(file.nodes.size());
    for (const model::BrainstormNode &old : file.nodes) {
        model::BrainstormNode node = old;
        node.id = ids.value(old.id);
        node.mindmapId = brainstormId;
        // A parent that is not among the file's nodes is dropped, and the node is kept without
        // one.
        node.parentId = old.parentId && ids.contains(*old.parentId)
            ? std::optional<QString>(ids.value(*old.parentId))
            : std::nullopt;
        node.connectedTo.clear();
        for (const QString &id : old.connectedTo) {
            if (ids.contains(id))
                node.connectedTo.append(ids.value(id));
        }
        node.connections.clear();
        for (const QString &connection : old.connections) {
            // The part before the first ":" is the id of the other node; the rest is carried over
            // as it stands. With n1 mapped to u7, "n1:x:y" becomes "u7:x:y". A connection to a
            // node not in the file is left out.
            QStringList parts = connection.split(QLatin1Char(':'));
            if (!ids.contains(parts.first()))
                continue;
            parts.first() = ids.value(parts.first());
            node.connections.append(parts.join(QLatin1Char(':')));
        }
        // A path whose picture did not come with the file is cleared, so no node keeps a reference
        // from where it was exported.
        node.imagePath = old.imagePath && imageRefs.contains(*old.imagePath)
            ? std::optional<QString>(imageRefs.value(*old.imagePath))
            : std::nullopt;
        out.append(std::move(node));
    }
    return out;
}

ImportResult applyImportPlan(
    const ImportPlan &plan, const std::optional<QString> &targetFolderId, ImportTarget &target)
{
    ImportResult result;
    // Comes before the edit check, so an empty plan in a view-only space is not reported as
    // view-only.
    if (plan.isEmpty())
        return result;
    if (!target.canEdit()) {
        result.viewOnly = true;
        return result;
    }

    CreatedRecords created;
    try {
        // Everything that can fail without writing a record comes first: the pictures (the
        // store is content-addressed, so a picture stored for an import that fails later harms
        // nothing) and the nodes.
        QHash<QString, QByteArray> stored;
        // One map for each item, at the item's index in the plan. They stay apart because two
        // files may use the same path for different pictures.
        QList<QHash<QString, QString>> refs;
        for (const ImportItem &item : plan.items) {
            QHash<QString, QString> itemRefs;
            for (const auto &[key, bytes] : item.file.images) {
                const QString ref
                    = target.storeImage(bytes, pathExtension(key).value_or(QStringLiteral("png")));
                itemRefs.insert(key, ref);
                stored.insert(ref, bytes);
            }
            refs.append(itemRefs);
        }

        FolderMap folders(target, created, targetFolderId);
        QList<QStringList> paths = plan.folderPaths;
        // Shallow folders first, in plan order within a depth: {A, B}, {C}, {A} creates C, A, then
        // A/B.
        std::stable_sort(paths.begin(), paths.end(),
            [](const QStringList &a, const QStringList &b) { return a.size() < b.size(); });
        for (const QStringList &path : paths)
            folders.ensure(path);

        for (qsizetype i = 0; i < plan.items.size(); ++i) {
            const ImportItem &item = plan.items.at(i);
            // Also creates a folder that folderPaths did not list; an empty path gives the target
            // folder.
            const std::optional<QString> folderId = folders.ensure(item.folderPath);
            const QString id = target.createBrainstorm(item.file, folderId);
            // Noted before the nodes are stored, so that a failure there removes this brainstorm
            // too.
            created.brainstormIds.append(id);
            target.storeNodes(
                id, importNodes(item.file, id, refs.at(i), [&target] { return target.newId(); }));
            result.lastId = id;
        }
        result.imported = int(plan.items.size());
        result.foldersCreated = folders.created();
        if (!plan.items.isEmpty())
            result.firstName = plan.items.first().file.name;
        // Still inside the try: an exception from here also removes the records just created.
        target.imported(stored, targetFolderId);
        return result;
    } catch (const ViewOnly &) {
        target.removeCreated(created);
        // A fresh result, so that a lastId set by an earlier item is not handed out for a removed
        // brainstorm.
        return ImportResult {.viewOnly = true};
    } catch (const std::exception &e) {
        target.removeCreated(created);
        return ImportResult {.failure = QString::fromUtf8(e.what())};
    }
}

QString importMessage(const ImportResult &result, const QStringList &errors)
{
    // Each outcome that applies adds one part, so 3 brainstorms and 2 folders read "3 brainstorms
    // imported · 2 folders created". When none applies the text is empty.
    QStringList parts;
    if (result.viewOnly)
        parts << QStringLiteral("Nothing imported: this space is view-only.");
    else if (result.failure)
        parts << QStringLiteral("Import failed: ") + *result.failure;
    if (result.imported == 1)
        parts << QStringLiteral("\u201C") + result.firstName.value_or(QString())
                + QStringLiteral("\u201D imported");
    else if (result.imported > 1)
        parts << QString::number(result.imported) + QStringLiteral(" brainstorms imported");
    if (result.foldersCreated > 0)
        parts << QString::number(result.foldersCreated) + QStringLiteral(" folders created");
    if (!errors.isEmpty())
        parts << QStringLiteral("Not readable: ") + errors.join(QStringLiteral(", "));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString exportMessage(const QString &path, int imagesLeftOut)
{
    QString text = QStringLiteral("Exported: ") + path;
    // The count is filled in before this piece joins the path, so a "%1" in the path stays
    // untouched.
    if (imagesLeftOut > 0)
        text += QStringLiteral(" \u00B7 %1 images left out").arg(imagesLeftOut);
    return text;
}

} // namespace tav::brainstorm::exchange
