#pragma once

// The server side of the image store: pictures of a team space are uploaded when stored and
// fetched when missing here, member pictures are fetched into the avatar cache. Only valid
// references and avatar keys lead to a request; fetched bytes are kept only when they hash to
// the name they were asked under. Failures reach the log (INFO) only.

#include "brainstorm/images/image_store.h"
#include "services/sync/client/http_transport.h"
#include "services/sync/client/sync_http_client.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tav::brainstorm {

// The text when a picture's bytes are no picture of the kinds the server takes.
inline constexpr char kNotSharedPicture[] = "Not a picture (PNG, JPEG, GIF, WebP, BMP or HEIC)";

// Whether an upload's refusal (its HTTP status) is one that trying again does not change.
bool isFinalRefusal(int status);

class SpaceImages
{
public:
    // A downloaded picture may take this long and be this large.
    static constexpr int kDownloadTimeoutMs = 60'000;

    using ClientMaker = std::function<sync::SyncHttpClient()>;
    using RemoteSpace = std::function<std::optional<QString>()>;
    using FileHandler = std::function<void(std::optional<QString> file)>;
    // Told when a picture will not reach the team, with a text for the person: the bytes are no
    // picture of a kind the server takes, or the server refused it for a reason that trying
    // again does not change (too large, not a picture, not allowed).
    using Refused = std::function<void(const QString &text)>;

    // makeClient: a client of the server URL and stored token; transport: for the downloads
    // (with the client's headers); teamSpaceRemoteId: the server id of the current team space.
    SpaceImages(const ImageStore &store, ClientMaker makeClient,
        std::shared_ptr<sync::HttpTransport> transport, RemoteSpace teamSpaceRemoteId);

    const ImageStore &store() const { return m_store; }

    // Uploads the picture when the current space is a team space with a server id, once: a
    // refusal is logged, and one that cannot change goes to refused as well.
    void uploadImageIfShared(
        const QString &ref, const QByteArray &bytes, Refused refused = {}) const;
    // Fetches the picture of a valid reference from the current team space's server; the file
    // when its bytes arrived and matched, else none.
    void fetchSpaceImage(const QString &ref, FileHandler done) const;
    // The cached picture of the key, fetched when missing and a token is stored.
    void resolveAvatarFile(const QString &userId, const QString &key, FileHandler done) const;

private:
    void download(const QString &path, std::function<void(sync::HttpResponse)> done) const;

    const ImageStore &m_store;
    ClientMaker m_makeClient;
    std::shared_ptr<sync::HttpTransport> m_transport;
    RemoteSpace m_teamSpaceRemoteId;
};

} // namespace tav::brainstorm
