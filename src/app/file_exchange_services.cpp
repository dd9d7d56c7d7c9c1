/*
 * Brings import files into the library and links the local image store with the server. Files
 * dropped on the window are put into m_channel, and its filesOpened signal leads to
 * importPendingFiles(), which takes batches until none is left. Without an open profile the files
 * stay in the channel and a flag makes the next raised storage revision try again. The constructor
 * also lets the library share its images and gives avatars their picture loader.
 */
#include "app/file_exchange_services.h"

#include "app/app_state.h"
#include "app/shell/app_router.h"
#include "base/log.h"
#include "model/repositories/stores.h"
#include "services/sync/sync_controller.h"
#include "ui/notices/snack_bar.h"
#include "ui/presence/avatar.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace tav::app {

FileExchangeServices::FileExchangeServices(
    AppState &state, const QString &dataDirectory, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_images(dataDirectory)
{
    model::Stores &stores = state.stores();
    m_spaceImages = std::make_unique<brainstorm::SpaceImages>(
        m_images, [&state] { return state.syncController().createServerClient(); },
        sync::makeNetworkTransport(),
        [&stores]() -> std::optional<QString> {
            const std::optional<model::Space> space = stores.currentSpace().value();
            // Only a team space known to the server has an id to give. A personal space, or a team
            // space made on this computer alone, yields none.
            if (!space || space->isPersonal || !space->remoteId || space->remoteId->isEmpty())
                return std::nullopt;
            return space->remoteId;
        });
    // The library's upload callback and the avatar loader both keep this raw pointer, so neither
    // may be called once m_spaceImages is gone.
    brainstorm::SpaceImages *images = m_spaceImages.get();
    m_library = std::make_unique<brainstorm::LibraryExchange>(
        stores, m_images, [images](const QString &ref, const QByteArray &bytes) {
            images->uploadImageIfShared(ref, bytes);
        });

    // Member pictures come from the avatar cache.
    ui::Avatar::setImageLoader(
        [images](ui::Avatar *avatar, const QString &key, const QString &userId) {
            // The file may be found only after the avatar has been destroyed; the guard is then
            // null and the result is dropped.
            QPointer<ui::Avatar> guard(avatar);
            images->resolveAvatarFile(userId, key, [guard, key](std::optional<QString> file) {
                if (guard && file)
                    guard->setResolvedFile(key, *file);
            });
        });

    // Queued, so an import starts from the event loop and not inside the code that announced the
    // files, such as the handling of a drop.
    connect(&m_channel, &platform::OpenFileChannel::filesOpened, this,
        &FileExchangeServices::importPendingFiles, Qt::QueuedConnection);
    connect(&stores, &model::Stores::storageRevisionRaised, this, [this] {
        // The flag is cleared before the import, so later revisions do not repeat it. If the
        // profile is still not open, importPendingFiles() sets it again.
        if (std::exchange(m_waitingForProfile, false))
            importPendingFiles();
    });
}

FileExchangeServices::~FileExchangeServices()
{
    // The loader is set for the whole Avatar class and would otherwise keep its pointer to
    // m_spaceImages beyond this object's life.
    ui::Avatar::setImageLoader({});
}

void FileExchangeServices::attachWindow(QWidget *window)
{
    m_messageView = window;
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool FileExchangeServices::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_messageView
        || (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove
            && event->type() != QEvent::Drop))
        return QObject::eventFilter(watched, event);
    // Qt derives the drag enter and drag move events from QDropEvent, so one cast fits all three
    // types let through above.
    auto *drop = static_cast<QDropEvent *>(event);
    QStringList files;
    if (drop->mimeData()) {
        for (const QUrl &url : drop->mimeData()->urls()) {
            if (url.isLocalFile() && isImportFile(url.toLocalFile()))
                files.append(url.toLocalFile());
        }
    }
    // A mixed drag is accepted for its import files alone: a photo and a .zip give one file. With
    // none, the event takes its usual way.
    if (files.isEmpty())
        return QObject::eventFilter(watched, event);
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop)
        m_channel.addPendingFiles(files);
    return true;
}

bool FileExchangeServices::isImportFile(const QString &path)
{
    // Only the ending counts, in either case, so "Plan.ZIP" is accepted; the content is not looked
    // at here.
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".tavrino")) || lower.endsWith(QLatin1String(".zip"))
        || lower.endsWith(QLatin1String(".json"));
}

void FileExchangeServices::importPendingFiles()
{
    // A call during a running import leaves its files in the channel, where the loop below looks
    // again after each batch.
    if (m_busy)
        return;
    model::Stores &stores = m_state.stores();
    // The files wait for a profile: without one there is nowhere to put them.
    if (!stores.isUiStateOpen()) {
        m_waitingForProfile = true;
        return;
    }
    m_busy = true;
    try {
        for (;;) {
            const QStringList paths = m_channel.takePendingFiles();
            if (paths.isEmpty())
                break;
            const brainstorm::LibraryExchange::FilesImport done = m_library->importFiles(paths);
            if (done.foundAnything) {
                if (done.result.lastId)
                    stores.setSelectedBrainstormId(done.result.lastId);
                m_state.router().go(QStringLiteral("/brainstorm"));
            }
            // A file that could not be read says so, also when nothing else came in.
            if (m_messageView && !done.message.isEmpty())
                ui::showSnackBar(m_messageView, done.message, 4000, 360);
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("Import einer .tavrino-Datei fehlgeschlagen"), e);
    }
    // Also reached after a caught exception, since a flag left set would turn away every later
    // import.
    m_busy = false;
}

} // namespace tav::app
