/*
 * Moves pictures between the local store and the server: uploads a node's picture to the team
 * space, and downloads missing node pictures and avatars into the store. Each call first checks
 * its reference or key and whether the remote space or sign-in token it needs is there. Downloads
 * share one route that builds the request and hands it to the transport; the answer is then kept
 * through the store, which verifies the hash, before the handler learns the file. Handlers may run
 * before the call returns, when no request is needed or allowed.
 */
#include "brainstorm/images/space_images.h"

#include "base/log.h"
#include "base/picture_kind.h"
#include "brainstorm/images/image_ref.h"
#include "services/sync/client/service_endpoints.h"
#include "services/sync/client/sync_error.h"

#include <QUrl>

namespace tav::brainstorm {
namespace {

// One path segment, percent-encoded, so that no id can add a segment or a query.
QString segment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The status texts of an answer that is neither the picture nor "not here".
QString statusFailure(const sync::HttpResponse &response, const QString &what)
{
    // A failure text takes precedence; the status is reported only when there is none.
    if (response.failure)
        return *response.failure;
    return what + QStringLiteral(" konnte nicht geladen werden (%1).").arg(response.status);
}

// Keeps a downloaded picture through keep (none when its bytes do not match their name) and
// tells done the file; a 404 is no picture, every other failure is logged as "<what> konnte
// nicht geholt werden".
void keepDownload(const sync::HttpResponse &response, const QString &what,
    const std::function<std::optional<QString>(const QByteArray &)> &keep,
    const SpaceImages::FileHandler &done)
{
    const auto fail = [&](const QString &why) {
        logInfo(what + QStringLiteral(" konnte nicht geholt werden: ") + why);
        done(std::nullopt);
    };
    // Tested ahead of the general failure branch, so a picture the server does not have is not
    // logged.
    if (!response.failure && response.status == 404) {
        done(std::nullopt);
        return;
    }
    if (response.failure || response.status != 200) {
        fail(statusFailure(response, what));
        return;
    }
    // Besides returning none for a wrong hash, the store throws when the file cannot be written;
    // both end as a logged failure with no file.
    try {
        const std::optional<QString> file = keep(response.body);
        if (!file) {
            fail(QStringLiteral("die Bytes passen nicht zur Prüfsumme"));
            return;
        }
        done(file);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
}

} // namespace

SpaceImages::SpaceImages(const ImageStore &store, ClientMaker makeClient,
    std::shared_ptr<sync::HttpTransport> transport, RemoteSpace teamSpaceRemoteId)
    : m_store(store)
    , m_makeClient(std::move(makeClient))
    , m_transport(std::move(transport))
    , m_teamSpaceRemoteId(std::move(teamSpaceRemoteId))
{ }

void SpaceImages::uploadImageIfShared(
    const QString &ref, const QByteArray &bytes, Refused refused) const
{
    // Asked anew on each call, so the upload follows the space as it is now; without a remote
    // space nothing is sent and refused is not called.
    const std::optional<QString> remote = m_teamSpaceRemoteId();
    if (!remote || !isValidImageRef(ref))
        return;
    // The server takes only the picture kinds it can name by their first bytes; anything else
    // is not sent at all.
    const QString kind = pictureKind(bytes);
    if (kind.isEmpty()) {
        logInfo(QStringLiteral("Bild wird nicht hochgeladen: keine PNG-, JPEG-, GIF-, WebP-, "
                               "BMP- oder HEIC-Datei"));
        if (refused)
            refused(QString::fromUtf8(kNotSharedPicture));
        return;
    }
    // The reference was validated above, so the hash is there and has 64 digits.
    const QString hash = *imageRefHash(ref);
    Json body = Json::object();
    body["id"] = hash.toStdString();
    // The kind comes from the bytes, not from the extension in the reference, which storeExtension
    // may have set to png for an unknown one.
    body["typ"] = kind.toStdString();
    body["data"] = bytes.toBase64().toStdString();
    // The handler is moved into the callback, so this function must not use it after this point.
    m_makeClient().postJson(
        QStringLiteral("/spaces/") + segment(*remote) + QStringLiteral("/bilder"), body,
        [refused = std::move(refused)](sync::JsonResult result) {
            try {
                const Json &reply = result.get();
                if (!reply.contains("id") || !reply["id"].is_string())
                    throw std::runtime_error("Antwort ohne id");
            } catch (const sync::SyncError &e) {
                logInfo(QStringLiteral("Bild konnte nicht hochgeladen werden: ") + e.message());
                // Only a final refusal reaches the handler: a passing failure or an answer without
                // an id is merely logged.
                if (refused && isFinalRefusal(e.status()))
                    refused(QStringLiteral("The picture was not shared with your team: ")
                        + e.message());
            } catch (const std::exception &e) {
                logInfo(QStringLiteral("Bild konnte nicht hochgeladen werden: ")
                    + QString::fromUtf8(e.what()));
            }
        });
}

// Tells whether the same upload would be refused again: 403 and 413 are final, while 401, 408,
// 429, 500 and 0 are not.
bool isFinalRefusal(int status)
{
    // 401 ends the session elsewhere; 408 and 429 and every 5xx may pass.
    return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
}

void SpaceImages::fetchSpaceImage(const QString &ref, FileHandler done) const
{
    const std::optional<QString> remote = m_teamSpaceRemoteId();
    if (!remote || !isValidImageRef(ref)) {
        done(std::nullopt);
        return;
    }
    const QString path = QStringLiteral("/spaces/") + segment(*remote) + QStringLiteral("/bilder/")
        + *imageRefHash(ref);
    // Copied into the callback, which may run after this object is gone; the copy holds only the
    // root path.
    const ImageStore store = m_store;
    download(path, [store, ref, done = std::move(done)](sync::HttpResponse response) {
        keepDownload(
            response, QStringLiteral("Bild"),
            [&](const QByteArray &bytes) { return store.keepFetchedImage(ref, bytes); }, done);
    });
}

void SpaceImages::resolveAvatarFile(
    const QString &userId, const QString &key, FileHandler done) const
{
    // Used here only to test the form of the key; nothing is read from disk yet.
    if (!m_store.avatarFileFor(key) || userId.isEmpty()) {
        done(std::nullopt);
        return;
    }
    // Looked up before the token is asked for, so a cached avatar shows without sign-in and
    // without a request.
    if (const std::optional<QString> cached = m_store.cachedAvatarFile(key)) {
        done(cached);
        return;
    }
    if (!m_makeClient().token()) {
        done(std::nullopt);
        return;
    }
    const ImageStore store = m_store;
    // The request names the user, not the key: if the server sends another picture than the key
    // stands for, the hash differs, nothing is stored and the handler gets none.
    download(QStringLiteral("/users/") + segment(userId) + QStringLiteral("/avatar"),
        [store, key, done = std::move(done)](sync::HttpResponse response) {
            keepDownload(
                response, QStringLiteral("Profilbild"),
                [&](const QByteArray &bytes) { return store.keepFetchedAvatar(key, bytes); }, done);
        });
}

void SpaceImages::download(const QString &path, std::function<void(sync::HttpResponse)> done) const
{
    const sync::SyncHttpClient client = m_makeClient();
    sync::HttpRequest request;
    request.url = client.buildRequestUri(path);
    // The request carries the sign-in token: never over plain http to another computer.
    if (!sync::mayCarryCredentials(request.url)) {
        // The refusal takes the form of a failed answer, so it runs through keepDownload like any
        // other failure and is logged. User info and query are left out of the address because
        // that text reaches the log.
        sync::HttpResponse refused;
        refused.failure = QStringLiteral("plain http to another computer: ")
            + request.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        done(std::move(refused));
        return;
    }
    request.headers = client.requestHeaders();
    request.timeoutMs = kDownloadTimeoutMs;
    // The same limit as the store's, so a body the store would refuse for its size need not be
    // taken in whole.
    request.maxBodyBytes = kMaxImageBytes;
    m_transport->send(request, std::move(done));
}

} // namespace tav::brainstorm
