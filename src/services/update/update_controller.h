#pragma once

// Finds out once per run whether the vendor offers a newer version, carries the online lock
// status, and prepares an offered update: the signed package is downloaded into a private
// folder, its Ed25519 signature checked over the whole file, unpacked beside the installed
// folder and checked again, and the swap script written. Any failure leaves the offer to be
// fetched by hand. Verifying and unpacking run on a worker thread; everything else, and every
// call of this class, on the thread that made it.

#include "base/notifier.h"
#include "services/update/update_state.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace tav {
class Clock;
}

namespace tav::sync {
class HttpTransport;
}

namespace tav::update {

class BackgroundSignatureCheck;

struct UpdateSettings
{
    QString runningVersion;
    QString dataDirectory; // version-frist.json and the update log
    QUrl vendorSite; // packages must lie here (scheme, host and port)
    QByteArray publicKey; // the vendor's Ed25519 key, 32 bytes
    QString pid; // the process the swap script waits for
    QString tempDirectory; // where the private attempt folders go
    // Where the application is installed and whether it may be replaced.
    std::function<platform::InstallFolder()> detectInstall;
    // The version the user dismissed, and storing it (both may be empty: nothing remembered).
    std::function<std::optional<QString>()> readDismissed;
    std::function<void(const QString &)> storeDismissed;
    const Clock *clock = nullptr; // none: the system clock
};

class UpdateController : public Notifier<UpdateState>
{
    Q_OBJECT
public:
    UpdateController(UpdateSettings settings, std::shared_ptr<sync::HttpTransport> transport,
        QObject *parent = nullptr);
    ~UpdateController() override;

    // The one check of the run; does nothing when it has run already.
    void checkForUpdate();
    // Ready: starts the swap script to replace the folder once the application ends.
    void installOnQuit();
    // Ready: starts the swap script with a limit and asks the application to quit
    // (quitRequested) so that it restarts in the new version.
    void installNow();
    // Back to idle from any phase; remembers the offered version and removes what was prepared.
    void dismissUpdate();

    // The update log the swap script appends to.
    QString updateLogPath() const;
    // The downloaded package, while one is kept.
    std::optional<QString> packageFile() const { return m_packageFile; }

    // Removes what earlier attempts left: the workshop beside the installed folder and the
    // user's own attempt folders in the temporary directory (links are never followed).
    static void cleanUpdateLeftovers(
        const platform::InstallFolder &install, const QString &tempDirectory);

signals:
    void quitRequested();

private:
    struct Prepared;

    void setPhase(UpdatePhase phase);
    // refused: the downloaded package did not check out (the person is told so).
    void offerManualUpdate(const UpdateOffer &offer, const QString &reason, bool refused = false);
    void onVersionInfo(const std::optional<VersionInfo> &info);
    void download(const UpdateOffer &offer, const platform::InstallFolder &install);
    enum class Download { ok, failed, refused };
    void onDownloaded(
        const UpdateOffer &offer, const platform::InstallFolder &install, Download outcome);
    void onPrepared(const UpdateOffer &offer, const std::shared_ptr<Prepared> &result);
    // Writes what the download has brought to the file and hands it to the signature's check;
    // holds back while the check has much waiting, unless `all` is asked for.
    void readPackage(qint64 size, bool all);
    void removeAttempt();
    QDate today() const;

    UpdateSettings m_settings;
    std::shared_ptr<sync::HttpTransport> m_transport;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_target;
    // The signature checked as the package comes in: the bytes written to the file are hashed
    // on a thread of their own as they arrive, so that little is left once the last one is in.
    std::shared_ptr<BackgroundSignatureCheck> m_check;
    // Counts the downloads, so that a check's late call of an ended one is told apart.
    quint64 m_downloads = 0;
    qint64 m_received = 0;
    bool m_tooLong = false;
    QString m_attemptFolder;
    std::optional<QString> m_packageFile;
    std::thread m_worker;
    bool m_checked = false;
};

} // namespace tav::update
