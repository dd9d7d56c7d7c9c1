#pragma once

// The image store and its server side, the library's export and import, and the import of files
// handed over by the desktop (command line, second start, files dropped on the window).

#include "brainstorm/images/image_store.h"
#include "brainstorm/images/space_images.h"
#include "brainstorm/library/library_exchange.h"
#include "platform/open_file_channel.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace tav::app {

class AppState;

class FileExchangeServices : public QObject
{
    Q_OBJECT
public:
    FileExchangeServices(AppState &state, const QString &dataDirectory, QObject *parent = nullptr);
    ~FileExchangeServices() override;

    const brainstorm::ImageStore &imageStore() const { return m_images; }
    brainstorm::SpaceImages &spaceImages() { return *m_spaceImages; }
    brainstorm::LibraryExchange &library() { return *m_library; }
    platform::OpenFileChannel &channel() { return m_channel; }

    // The window: its messages show the open-file road's, and .tavrino, .zip and .json files
    // dropped on it are imported.
    void attachWindow(QWidget *window);

    // One import pass over the waiting files; a pass that runs takes files that arrive meanwhile.
    // Before a profile is open the files wait for it.
    void importPendingFiles();

    // Whether a path is a file the import takes (.tavrino, .zip, .json).
    static bool isImportFile(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppState &m_state;
    brainstorm::ImageStore m_images;
    std::unique_ptr<brainstorm::SpaceImages> m_spaceImages;
    std::unique_ptr<brainstorm::LibraryExchange> m_library;
    platform::OpenFileChannel m_channel;
    QPointer<QWidget> m_messageView;
    bool m_busy = false;
    bool m_waitingForProfile = false;
};

} // namespace tav::app
