#pragma once

// Applying an import plan: every picture is stored and every node built first; then the folders,
// brainstorms and nodes are written. When a write fails, every record this import made is
// deleted again, so an import lands whole or not at all.

#include "brainstorm/exchange/import_plan.h"
#include "model/records/brainstorm_node.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {
class ImageStore;
}

namespace tav::brainstorm::exchange {

struct ImportResult
{
    int imported = 0;
    int foldersCreated = 0;
    std::optional<QString> lastId {};
    std::optional<QString> firstName {};
    bool viewOnly = false; // nothing was imported: the space is view-only
    std::optional<QString> failure {}; // nothing was imported: this write failed
};

// The records an import made so far, for taking them back.
struct CreatedRecords
{
    QStringList folderIds;
    QStringList brainstormIds;
};

// Where an import writes. Every write throws on failure.
class ImportTarget
{
public:
    virtual ~ImportTarget() = default;
    virtual bool canEdit() const = 0;
    virtual QString newId() = 0;
    // The reference of the stored picture (its extension taken from `extension`).
    virtual QString storeImage(const QByteArray &bytes, const QString &extension) = 0;
    virtual QString createFolder(const QString &name, const std::optional<QString> &parentId) = 0;
    virtual QString createBrainstorm(
        const BrainstormFile &file, const std::optional<QString> &folderId)
        = 0;
    virtual void storeNodes(const QString &brainstormId, const QList<model::BrainstormNode> &nodes)
        = 0;
    // Deletes what the import made, as far as it can (never throws).
    virtual void removeCreated(const CreatedRecords &created) = 0;
    // After a successful import: the pictures it stored (for sharing) and the target folder.
    virtual void imported(const QHash<QString, QByteArray> &storedImages,
        const std::optional<QString> &expandedFolderId)
        = 0;
};

// Writes through the stores' list notifiers and the image store.
class StoresImportTarget : public ImportTarget
{
public:
    using ImagesStored = std::function<void(const QString &ref, const QByteArray &bytes)>;
    using ExpandFolder = std::function<void(const QString &folderId)>;

    StoresImportTarget(model::Stores &stores, const ImageStore &images,
        ImagesStored imagesStored = {}, ExpandFolder expandFolder = {});

    bool canEdit() const override;
    QString newId() override;
    QString storeImage(const QByteArray &bytes, const QString &extension) override;
    QString createFolder(const QString &name, const std::optional<QString> &parentId) override;
    QString createBrainstorm(
        const BrainstormFile &file, const std::optional<QString> &folderId) override;
    void storeNodes(
        const QString &brainstormId, const QList<model::BrainstormNode> &nodes) override;
    void removeCreated(const CreatedRecords &created) override;
    void imported(const QHash<QString, QByteArray> &storedImages,
        const std::optional<QString> &expandedFolderId) override;

private:
    model::Stores &m_stores;
    const ImageStore &m_images;
    ImagesStored m_imagesStored;
    ExpandFolder m_expandFolder;
};

// The nodes of a file for the new brainstorm: fresh ids, parents and links among the file's
// nodes mapped to them (others dropped), pictures pointed at the references in `imageRefs`
// (the file's image key → store reference); a node whose picture is not among them loses it.
QList<model::BrainstormNode> importNodes(const BrainstormFile &file, const QString &brainstormId,
    const QHash<QString, QString> &imageRefs, const std::function<QString()> &newId);

ImportResult applyImportPlan(
    const ImportPlan &plan, const std::optional<QString> &targetFolderId, ImportTarget &target);

// The message of a menu import ("" when there is nothing to say).
QString importMessage(const ImportResult &result, const QStringList &errors);
// The message of an export: "Exported: <path>" and the pictures left out.
QString exportMessage(const QString &path, int imagesLeftOut);

} // namespace tav::brainstorm::exchange
