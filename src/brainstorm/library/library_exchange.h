#pragma once

// Export and import behind the library's menus, and the import of files handed over by the
// desktop. Each action ends in one message for the person (a snack bar of 4 seconds over the
// view that started it, while it is still there).

#include "brainstorm/exchange/export_archive.h"
#include "brainstorm/exchange/import_apply.h"
#include "brainstorm/images/image_store.h"
#include "model/records/brainstorm.h"
#include "model/records/folder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tav::model {
class CollapsedFoldersNotifier;
class Stores;
} // namespace tav::model

namespace tav::brainstorm {

// The file dialogs; tests replace them.
struct ExchangeDialogs
{
    // The save dialog: a title, the suggested file name; none when cancelled.
    std::function<std::optional<QString>(
        QWidget *parent, const QString &title, const QString &suggestedName)>
        pickExportPath;
    // The open dialog for several .tavrino, .json and .zip files; empty when cancelled.
    std::function<QStringList(QWidget *parent)> pickImportFiles;
};

// The platform's dialogs. The save dialog's default suffix is "tavrino", so that its question
// before replacing a file names the file that is really written.
ExchangeDialogs systemExchangeDialogs();

class LibraryExchange
{
public:
    using ImageStored = std::function<void(const QString &ref, const QByteArray &bytes)>;

    LibraryExchange(model::Stores &stores, ImageStore images, ImageStored imageStored = {},
        ExchangeDialogs dialogs = systemExchangeDialogs());

    // Each returns the message it showed ("" when the dialog was cancelled).
    QString exportBrainstorm(QWidget *view, const model::Brainstorm &brainstorm);
    QString exportFolder(QWidget *view, const model::Folder &folder);
    // Imports the chosen files under the folder (none: the top level); selects the last
    // brainstorm imported through onSelect and expands the target folder.
    QString importFromMenu(QWidget *view, const std::optional<QString> &targetFolderId,
        model::CollapsedFoldersNotifier *collapsed,
        const std::function<void(const QString &)> &onSelect);
    // The import of files handed over by the desktop: no dialog; the message is the menu
    // import's (files that could not be read are named), "" when the files held nothing and
    // none was refused.
    struct FilesImport
    {
        exchange::ImportResult result;
        QString message;
        bool foundAnything = false;
    };
    FilesImport importFiles(const QStringList &paths);

private:
    QString exportArchive(QWidget *view, const QString &title, const QString &name,
        const std::function<exchange::ExportResult(const exchange::ImageReader &)> &build);
    exchange::ImportResult apply(const exchange::ImportPlan &plan,
        const std::optional<QString> &target, model::CollapsedFoldersNotifier *collapsed);

    model::Stores &m_stores;
    ImageStore m_images;
    ImageStored m_imageStored;
    ExchangeDialogs m_dialogs;
};

} // namespace tav::brainstorm
