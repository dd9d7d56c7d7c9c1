/*
 * Saves brainstorms and folders to an archive file the user picks, and brings such files back into
 * the stores. Both exports take their data from the stores first and give exportArchive a build
 * function, which runs only once a path is chosen. Both imports turn files into a plan, which
 * apply writes to the stores. The dialogs are replaceable functions, and the application goes on
 * working while one is open, so views are held by guarded pointers and checked again afterwards.
 */
#include "brainstorm/library/library_exchange.h"

#include "base/clock.h"
#include "brainstorm/exchange/export_archive.h"
#include "brainstorm/images/local_image_paths.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "model/repositories/stores.h"
#include "ui/notices/snack_bar.h"

#include <QFileDialog>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>

namespace tav::brainstorm {
namespace {

constexpr int kMessageMs = 4000;
constexpr int kMessageWidth = 360;

// Drops the message when the view is gone or hidden; the public methods return the text as well,
// so it is not lost to their callers.
void show(const QPointer<QWidget> &view, const QString &text)
{
    if (view && view->isVisible() && !text.isEmpty())
        ui::showSnackBar(view, text, kMessageMs, kMessageWidth);
}

} // namespace

ExchangeDialogs systemExchangeDialogs()
{
    ExchangeDialogs dialogs;
    dialogs.pickExportPath = [](QWidget *parent, const QString &title,
                                 const QString &suggested) -> std::optional<QString> {
        // A dialog object is used because the static getSaveFileName has no default suffix to set.
        QFileDialog dialog(parent, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("Tavrino (*.tavrino)"));
        dialog.setDefaultSuffix(QStringLiteral("tavrino"));
        dialog.selectFile(suggested);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    dialogs.pickImportFiles = [](QWidget *parent) {
        // Cancelling gives an empty list, which importFromMenu takes through the same steps as
        // chosen files.
        return QFileDialog::getOpenFileNames(parent, QStringLiteral("Import brainstorm or folder"),
            QString(), QStringLiteral("Tavrino (*.tavrino *.json *.zip)"));
    };
    return dialogs;
}

LibraryExchange::LibraryExchange(
    model::Stores &stores, ImageStore images, ImageStored imageStored, ExchangeDialogs dialogs)
    : m_stores(stores)
    , m_images(std::move(images))
    , m_imageStored(std::move(imageStored))
    , m_dialogs(std::move(dialogs))
{ }

// Returns the message shown, for success and failure alike; an empty text means that the dialog
// was cancelled.
QString LibraryExchange::exportArchive(QWidget *view, const QString &title, const QString &name,
    const std::function<exchange::ExportResult(const exchange::ImageReader &)> &build)
{
    QPointer<QWidget> guard(view);
    // Counted before the dialog, so a cancelled export counts too.
    m_stores.countUsage(QStringLiteral("action.export"));
    const std::optional<QString> chosen = m_dialogs.pickExportPath(
        view, title, exchange::sanitizeFileName(name) + QStringLiteral(".tavrino"));
    if (!chosen)
        return {};
    QString message;
    try {
        // Collected once per export and shared by all image reads of the build. The reader refers
        // to this local set, so it must not be kept beyond the call of build.
        const QSet<QString> picked = pickedImagePaths(m_stores);
        const exchange::ExportResult result = build(
            [this, &picked](const QString &path) { return m_images.readImage(path, picked); });
        // The final path can differ from the chosen one, and the message names the final one.
        const QString path = exchange::ensureFileExtension(*chosen);
        // QSaveFile writes beside the target and replaces it only on commit, so a failed export
        // leaves an existing file as it was.
        QSaveFile file(path);
        // The order matters: commit is reached only after every byte was taken, and a short write
        // counts as a failure.
        if (!file.open(QIODevice::WriteOnly) || file.write(result.zip) != result.zip.size()
            || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        message = exchange::exportMessage(path, result.imagesLeftOut);
    } catch (const std::exception &e) {
        // Errors thrown while building the archive arrive here too, not only those of the file.
        message = QStringLiteral("Export failed: ") + QString::fromUtf8(e.what());
    }
    show(guard, message);
    return message;
}

QString LibraryExchange::exportBrainstorm(QWidget *view, const model::Brainstorm &brainstorm)
{
    // Nodes and time are taken before the file dialog opens, so changes made to the nodes while it
    // is open do not enter the archive. Capturing by reference below works because exportArchive
    // calls the function before it returns.
    const QList<model::BrainstormNode> nodes = m_stores.nodes().value();
    const DateTime now = m_stores.clock().now();
    return exportArchive(view, QStringLiteral("Export brainstorm"), brainstorm.name,
        [&](const exchange::ImageReader &read) {
            return exchange::buildBrainstormArchive(brainstorm, nodes, read, now);
        });
}

QString LibraryExchange::exportFolder(QWidget *view, const model::Folder &folder)
{
    QList<model::Folder> folders;
    for (const model::Folder &f : m_stores.folders().value()) {
        // The store also holds folders of other areas, which have no place in this archive.
        if (f.area == QLatin1String("brainstorm"))
            folders.append(f);
    }
    const QList<model::Brainstorm> brainstorms = m_stores.brainstorms().value();
    const QList<model::BrainstormNode> nodes = m_stores.nodes().value();
    const DateTime now = m_stores.clock().now();
    return exportArchive(
        view, QStringLiteral("Export folder"), folder.name, [&](const exchange::ImageReader &read) {
            return exchange::buildFolderArchive(folders, brainstorms, folder, nodes, read, now);
        });
}

// A null collapsed leaves the collapsing as it is; otherwise folders the writer reports are
// expanded so that their new content shows.
exchange::ImportResult LibraryExchange::apply(const exchange::ImportPlan &plan,
    const std::optional<QString> &target, model::CollapsedFoldersNotifier *collapsed)
{
    exchange::StoresImportTarget writer(
        m_stores, m_images, m_imageStored, [collapsed](const QString &folderId) {
            if (collapsed)
                collapsed->expandBrainstormFolder(folderId);
        });
    return exchange::applyImportPlan(plan, target, writer);
}

QString LibraryExchange::importFromMenu(QWidget *view, const std::optional<QString> &targetFolderId,
    model::CollapsedFoldersNotifier *collapsed,
    const std::function<void(const QString &)> &onSelect)
{
    QPointer<QWidget> guard(view);
    const QStringList paths = m_dialogs.pickImportFiles(view);
    // The file dialog waited while the library went on: a folder deleted meanwhile, or one of
    // a space left meanwhile, no longer shows, so the files go to the top level of the space
    // on screen.
    std::optional<QString> target = targetFolderId;
    if (target) {
        const QList<model::Folder> folders = m_stores.folders().value();
        if (std::none_of(folders.begin(), folders.end(), [&](const model::Folder &f) {
                return f.id == *target && f.area == QLatin1String("brainstorm");
            }))
            target.reset();
    }
    QStringList errors;
    // Problems with files are gathered in errors rather than thrown, and are reported together
    // with the result.
    const exchange::ImportPlan plan = exchange::readImportFiles(paths, &errors);
    const exchange::ImportResult result = apply(plan, target, collapsed);
    // The import is already done at this point; without the view only the selection and the
    // message fall away.
    if (!guard)
        return {};
    if (result.lastId && onSelect)
        onSelect(*result.lastId);
    const QString message = exchange::importMessage(result, errors);
    show(guard, message);
    return message;
}

LibraryExchange::FilesImport LibraryExchange::importFiles(const QStringList &paths)
{
    FilesImport out;
    QStringList errors;
    const exchange::ImportPlan plan = exchange::readImportFiles(paths, &errors);
    // With an empty plan the stores are not touched and foundAnything stays false, which tells the
    // caller that the files held nothing to import.
    if (!plan.isEmpty()) {
        out.foundAnything = true;
        // No target means the top level, and the null means that no folder is expanded.
        out.result = apply(plan, std::nullopt, nullptr);
    }
    // A refused file says so, as in the menu's import.
    out.message = exchange::importMessage(out.result, errors);
    return out;
}

} // namespace tav::brainstorm
