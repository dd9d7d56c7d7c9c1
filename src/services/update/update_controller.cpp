#include "services/update/update_controller.h"

#include "base/clock.h"
#include "base/log.h"
#include "services/sync/client/http_transport.h"
#include "services/update/package_signature.h"
#include "services/update/package_unpacker.h"
#include "services/update/update_limits.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tav::update {

namespace {

constexpr const char *kAttemptPrefix = "tavrino-update-";
// What a download holds in memory at most before it is written to its file.
constexpr qint64 kDownloadBufferBytes = 1024 * 1024;
// The pieces the download hands to the signature's check: while all of them wait to be hashed
// the download holds back (the socket then waits), so that a slow check never lets the package
// pile up in memory.
constexpr int kCheckPieces = 16;
constexpr qsizetype kCheckPieceBytes = 256 * 1024;

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto port
        = [](const QUrl &u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

// Removes a folder and what it holds without following links: a link is removed, never
// entered.
void removeTree(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(path);
        return;
    }
    QDir(path).removeRecursively();
}

} // namespace

struct UpdateController::Prepared
{
    bool signatureValid = false;
    std::optional<QString> folder;
    QString error;
};

UpdateController::UpdateController(
    UpdateSettings settings, std::shared_ptr<sync::HttpTransport> transport, QObject *parent)
    : Notifier<UpdateState>(UpdateState {}, parent)
    , m_settings(std::move(settings))
    , m_transport(std::move(transport))
    , m_network(new QNetworkAccessManager(this))
{
    if (m_settings.tempDirectory.isEmpty())
        m_settings.tempDirectory = QDir::tempPath();
    if (!m_settings.detectInstall)
        m_settings.detectInstall = [] { return platform::detectRunningInstallFolder(); };
}

UpdateController::~UpdateController()
{
    if (m_reply)
        m_reply->abort();
    // The worker posts its result to this object; it is waited for, and a result posted to an
    // object that is gone is dropped.
    if (m_worker.joinable())
        m_worker.join();
}

QDate UpdateController::today() const
{
    return localToday(m_settings.clock ? *m_settings.clock : systemClock());
}

QString UpdateController::updateLogPath() const
{
    return m_settings.dataDirectory + QStringLiteral("/tavrino-update.log");
}

void UpdateController::setPhase(UpdatePhase phase)
{
    UpdateState state = value();
    state.phase = std::move(phase);
    set(std::move(state));
}

void UpdateController::offerManualUpdate(
    const UpdateOffer &offer, const QString &reason, bool refused)
{
    logInfo(QStringLiteral("Update nicht selbst einbaubar: %1").arg(reason));
    setPhase(UpdatePhase {UpdatePhase::Kind::manual, offer, std::nullopt, refused});
}

void UpdateController::cleanUpdateLeftovers(
    const platform::InstallFolder &install, const QString &tempDirectory)
{
    if (install.replaceable && QFileInfo::exists(install.workshop)) {
        removeTree(install.workshop);
        logInfo(QStringLiteral("Reste eines Update-Versuchs entfernt"));
    }
    // Only folders of this user, and only real folders: another user may have planted a link
    // or a folder of the same pattern.
    const uid_t self = ::geteuid();
    const QDir temp(tempDirectory);
    for (const QString &name : temp.entryList({QLatin1String(kAttemptPrefix) + u'*'},
             QDir::AllEntries | QDir::Hidden | QDir::System)) {
        const QByteArray path = QFile::encodeName(temp.filePath(name));
        struct stat info
        {
        };
        if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != self)
            continue;
        removeTree(temp.filePath(name));
    }
}

void UpdateController::checkForUpdate()
{
    if (m_checked)
        return;
    m_checked = true;
    cleanUpdateLeftovers(m_settings.detectInstall(), m_settings.tempDirectory);
    QPointer<UpdateController> self(this);
    fetchVersionInfo(*m_transport, m_settings.runningVersion, m_settings.vendorSite,
        [self](const std::optional<VersionInfo> &info) {
            if (self)
                self->onVersionInfo(info);
        });
}

void UpdateController::onVersionInfo(const std::optional<VersionInfo> &info)
{
    if (!info)
        return;
    const QDate day = today();
    const std::optional<VersionDeadline> merged = mergeVersionDeadline(
        info->latest, readVersionDeadline(m_settings.dataDirectory), info->minimum, day);
    writeVersionDeadline(m_settings.dataDirectory, merged);
    UpdateState state = value();
    state.lock = evaluateVersionLock(info->latest, merged, info->running, info->minimum, day);
    set(state);
    if (state.lock.isLocked() || !info->offer)
        return;
    const UpdateOffer &offer = *info->offer;
    if (!state.lock.isWarning() && m_settings.readDismissed
        && m_settings.readDismissed() == offer.version)
        return;
    if (!offer.package) {
        offerManualUpdate(
            offer, QStringLiteral("Server bietet fuer dieses System keine signierte Datei"));
        return;
    }
    const platform::InstallFolder install = m_settings.detectInstall();
    if (!install.replaceable) {
        offerManualUpdate(offer,
            install.reason.isEmpty() ? QStringLiteral("Einbau nicht moeglich") : install.reason);
        return;
    }
    setPhase(UpdatePhase {UpdatePhase::Kind::downloading, offer, std::nullopt, false});
    download(offer, install);
}

void UpdateController::download(const UpdateOffer &offer, const platform::InstallFolder &install)
{
    const UpdatePackage &package = *offer.package;
    const auto fail = [this, &offer, &install] { onDownloaded(offer, install, Download::failed); };
    if (package.size > kMaxPackageBytes) {
        logInfo(QStringLiteral("Update-Paket zu gross: %1 Bytes").arg(package.size));
        fail();
        return;
    }
    // A private folder of its own for every attempt: nobody else can plant a link where the
    // package or the script is written.
    QByteArray pattern
        = QFile::encodeName(m_settings.tempDirectory + u'/' + QLatin1String(kAttemptPrefix))
        + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        logInfo(QStringLiteral("Update-Download fehlgeschlagen: kein privater Ordner in %1")
                    .arg(m_settings.tempDirectory));
        fail();
        return;
    }
    m_attemptFolder = QFile::decodeName(pattern);
    const QString path = m_attemptFolder + u'/' + packageFileName(package.url);
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    m_target = std::make_unique<QFile>();
    if (fd < 0 || !m_target->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        m_target.reset();
        logInfo(QStringLiteral("Update-Download fehlgeschlagen: %1 nicht anlegbar").arg(path));
        fail();
        return;
    }
    m_packageFile = path;
    // A piece freed by the check lets the download go on; one freed by the check of a download
    // that has ended (the call queued meanwhile) reads nothing.
    const quint64 number = ++m_downloads;
    m_check = std::make_shared<BackgroundSignatureCheck>(package.signature, m_settings.publicKey,
        kCheckPieces, kCheckPieceBytes, [this, number, size = package.size] {
            QMetaObject::invokeMethod(
                this,
                [this, number, size] {
                    if (number == m_downloads)
                        readPackage(size, false);
                },
                Qt::QueuedConnection);
        });
    m_received = 0;
    m_tooLong = false;

    QNetworkRequest request {QUrl(package.url)};
    // Redirects are followed only on the vendor's site.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(30'000);
    m_reply = m_network->get(request);
    QNetworkReply *reply = m_reply;
    // The socket waits while this much is unread, so the package never piles up in memory and
    // each turn of the event loop writes at most this much to the file.
    reply->setReadBufferSize(kDownloadBufferBytes);
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &to) {
        if (sameOrigin(reply->url().resolved(to), m_settings.vendorSite))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this,
        [this, size = package.size] { readPackage(size, false); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, offer, install] {
        reply->deleteLater();
        const UpdatePackage &package = *offer.package;
        // What waited while the check caught up.
        readPackage(package.size, true);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A body longer or shorter than announced is refused like a bad signature: what came
        // is not the package that was signed.
        Download outcome = Download::failed;
        if (m_tooLong) {
            logInfo(QStringLiteral("Update-Download laenger als angekuendigt"));
            outcome = Download::refused;
        } else if (const bool failed = reply->error() != QNetworkReply::NoError;
                   (failed && status == 0)
                   || (status == 200 && (failed || !m_target->isOpen() || !m_target->flush()))) {
            // No answer at all, or an answer whose body did not arrive or could not be kept.
            logInfo(QStringLiteral("Update-Download fehlgeschlagen: %1").arg(reply->errorString()));
        } else if (status != 200) {
            logInfo(QStringLiteral("Update-Download: Status %1").arg(status));
        } else if (m_received != package.size) {
            logInfo(QStringLiteral("Update-Download abgebrochen: %1 von %2")
                        .arg(m_received)
                        .arg(package.size));
            outcome = Download::refused;
        } else {
            outcome = Download::ok;
        }
        m_target.reset();
        onDownloaded(offer, install, outcome);
    });
}

void UpdateController::readPackage(qint64 size, bool all)
{
    QNetworkReply *reply = m_reply;
    if (!reply || m_tooLong || !m_target || !m_check)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        return;
    while (reply->bytesAvailable() > 0) {
        QByteArray piece = m_check->takeBuffer();
        if (piece.isNull()) {
            // All pieces wait to be hashed: the check calls back when one is free, unless the
            // download has ended and what is left must be taken now.
            if (!all)
                return;
            piece = QByteArray(kCheckPieceBytes, Qt::Uninitialized);
        }
        const qint64 got = std::max<qint64>(0, reply->read(piece.data(), piece.size()));
        m_received += got;
        const bool tooLong = m_received > size;
        const bool written = !tooLong && m_target->write(piece.constData(), got) == got;
        // The buffer goes back to the check in every case (with nothing to hash when nothing of
        // it was kept): one kept back would be missing from the set for good.
        m_check->add(std::move(piece), written ? got : 0);
        if (tooLong) {
            m_tooLong = true;
            reply->abort();
            return;
        }
        if (!written) {
            m_target->close();
            reply->abort();
            return;
        }
        if (got == 0)
            return;
    }
}

void UpdateController::onDownloaded(
    const UpdateOffer &offer, const platform::InstallFolder &install, Download outcome)
{
    // Everything written to the file was fed to the check, in order: what is left is its end.
    const std::shared_ptr<BackgroundSignatureCheck> check = std::move(m_check);
    if (outcome != Download::ok) {
        removeAttempt();
        offerManualUpdate(offer, QStringLiteral("Download oder Signaturpruefung fehlgeschlagen"),
            outcome == Download::refused);
        return;
    }
    // Ending the signature's check and unpacking take a while for a large package: off the
    // event loop. Nothing is unpacked before the signature holds.
    auto result = std::make_shared<Prepared>();
    const QString file = *m_packageFile;
    const QString version = offer.version;
    const QString workshop = install.workshop;
    if (m_worker.joinable())
        m_worker.join();
    m_worker = std::thread([this, result, file, check, version, workshop, offer] {
        result->signatureValid = check && check->verified();
        if (result->signatureValid) {
            if (QFileInfo::exists(workshop))
                removeTree(workshop);
            if (!QDir().mkpath(workshop)) {
                result->error = QStringLiteral("Werkstatt %1 nicht anlegbar").arg(workshop);
            } else {
                UnpackResult unpacked = unpackPackage(file, workshop);
                if (unpacked.folder) {
                    if (const auto problem = checkUnpackedFolder(*unpacked.folder, version))
                        result->error = *problem;
                    else
                        result->folder = unpacked.folder;
                } else {
                    result->error = unpacked.error;
                }
                if (!result->folder)
                    removeTree(workshop);
            }
        }
        QMetaObject::invokeMethod(
            this, [this, offer, result] { onPrepared(offer, result); }, Qt::QueuedConnection);
    });
}

void UpdateController::onPrepared(const UpdateOffer &offer, const std::shared_ptr<Prepared> &result)
{
    if (!result->signatureValid) {
        logInfo(QStringLiteral("Signatur des Updates stimmt nicht - verworfen"));
        removeAttempt();
        offerManualUpdate(
            offer, QStringLiteral("Download oder Signaturpruefung fehlgeschlagen"), true);
        return;
    }
    logInfo(QStringLiteral("Update geladen und geprueft: %1")
                .arg(QFileInfo(*m_packageFile).fileName()));
    if (!result->folder) {
        // A package whose content is refused (paths outside its folder, links, another
        // version) goes at once: nothing of it is kept for a later start to find.
        logInfo(QStringLiteral("Auspacken fehlgeschlagen: %1").arg(result->error));
        removeAttempt();
        offerManualUpdate(
            offer, QStringLiteral("Auspacken oder Pruefung des Bundles fehlgeschlagen"), true);
        return;
    }
    QString error;
    const std::optional<QString> script = writeSwapScript(m_attemptFolder, &error);
    if (!script) {
        logInfo(QStringLiteral("Update vorbereiten fehlgeschlagen: %1").arg(error));
        offerManualUpdate(
            offer, QStringLiteral("Auspacken oder Pruefung des Bundles fehlgeschlagen"));
        return;
    }
    PreparedUpdate prepared;
    prepared.script = *script;
    prepared.pid = m_settings.pid;
    prepared.newFolder = *result->folder;
    prepared.install = m_settings.detectInstall();
    prepared.installedFolder = prepared.install.folder;
    prepared.logPath = updateLogPath();
    setPhase(UpdatePhase {UpdatePhase::Kind::ready, offer, prepared, false});
}

void UpdateController::removeAttempt()
{
    if (!m_attemptFolder.isEmpty())
        removeTree(m_attemptFolder);
    m_attemptFolder.clear();
    m_packageFile.reset();
}

void UpdateController::installOnQuit()
{
    const UpdatePhase phase = value().phase;
    if (phase.kind != UpdatePhase::Kind::ready)
        return;
    if (runSwapScript(*phase.prepared, false))
        setPhase(UpdatePhase {UpdatePhase::Kind::scheduled, std::nullopt, std::nullopt, false});
    else
        offerManualUpdate(*phase.offer, QStringLiteral("Skript liess sich nicht starten"));
}

void UpdateController::installNow()
{
    const UpdatePhase phase = value().phase;
    if (phase.kind != UpdatePhase::Kind::ready)
        return;
    if (runSwapScript(*phase.prepared, true))
        emit quitRequested();
    else
        offerManualUpdate(*phase.offer, QStringLiteral("Skript liess sich nicht starten"));
}

void UpdateController::dismissUpdate()
{
    const UpdatePhase phase = value().phase;
    setPhase(UpdatePhase {});
    if (phase.offer && m_settings.storeDismissed)
        m_settings.storeDismissed(phase.offer->version);
    if (phase.kind == UpdatePhase::Kind::ready && phase.prepared) {
        const platform::InstallFolder &install = phase.prepared->install;
        if (install.replaceable && QFileInfo::exists(install.workshop))
            removeTree(install.workshop);
    }
    // A scheduled script still needs its folder.
    if (phase.kind != UpdatePhase::Kind::scheduled)
        removeAttempt();
}

} // namespace tav::update
