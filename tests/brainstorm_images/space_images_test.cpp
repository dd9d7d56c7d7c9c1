/*
 * Exercises the exchange of pictures and avatars between the local store and a team server. The
 * fixture connects SpaceImages to a fake transport that records requests and gives prepared
 * replies, so a test can check both what was sent and what was kept. Results come back through
 * callbacks on the event loop, which is why the tests wait before they compare. The last test uses
 * the real network transport against a small local server to check the body cap.
 */
#include "base/log.h"
#include "brainstorm/images/image_ref.h"
#include "brainstorm/images/space_images.h"
#include "fake_transport.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tav::brainstorm {
namespace {

using sync::testing::FakeTransport;
using sync::testing::waitUntil;

// A loopback address, because downloads with a token over plain http are refused for other
// computers. Nothing needs to listen there, since the fake transport answers.
const QString kBase = QStringLiteral("http://127.0.0.1:9");

class SpaceImagesTest : public ::testing::Test
{
protected:
    // The log goes into the test's own directory, where logText() reads it back. It is reset in
    // TearDown, while that directory still exists.
    void SetUp() override { openLogFile(m_dir.path()); }
    void TearDown() override { resetLogForTesting(); }

    // An unset remote id means a personal space, an unset token means nobody is signed in. The
    // client is made by a lambda that holds the fixture pointer, so the returned object must not
    // outlive the test.
    SpaceImages images(
        std::optional<QString> remote, std::optional<QString> token = QStringLiteral("t"))
    {
        return SpaceImages(
            m_store, [this, token] { return sync::SyncHttpClient(kBase, token, m_transport); },
            m_transport, [remote] { return remote; });
    }
    std::optional<QString> fetch(const SpaceImages &images, const QString &ref)
    {
        // The outer optional tells whether the callback ran, the inner one is its answer. A plain
        // optional could not tell "no file" from "no answer yet".
        std::optional<std::optional<QString>> out;
        images.fetchSpaceImage(ref, [&out](std::optional<QString> f) { out = f; });
        EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
        return out.value_or(std::nullopt);
    }
    QByteArray logText() const
    {
        QFile f(m_dir.path() + QStringLiteral("/tavrino.log"));
        // A log that cannot be opened reads as empty, so a check for a message fails instead of
        // the test stopping.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    ImageStore m_store {m_dir.path()};
    // Shared with the SpaceImages and the clients made from it, so the test sees their requests in
    // one list.
    std::shared_ptr<FakeTransport> m_transport = std::make_shared<FakeTransport>();
};

// The length is given as 7: four signature bytes and "pic". The "p" is no hex digit, so it ends
// the escape before it.
const QByteArray kJpeg = QByteArray("\xff\xd8\xff\xe0pic", 7);

TEST_F(SpaceImagesTest, UploadsOnlyInATeamSpace)
{
    const QString ref = m_store.storeImageBytes(kJpeg, QStringLiteral("jpg"));
    // Neither call may send: the first has no remote space, the second has a remote space but a
    // malformed reference.
    images(std::nullopt).uploadImageIfShared(ref, kJpeg);
    images(QStringLiteral("r1")).uploadImageIfShared(QStringLiteral("bild:../x.png"), kJpeg);
    EXPECT_TRUE(m_transport->requests.isEmpty());

    m_transport->reply(200, R"({"id":"x"})");
    // The slash in the space id must be sent as %2F, so that "r/1" stays one path segment instead
    // of becoming two.
    images(QStringLiteral("r/1")).uploadImageIfShared(ref, kJpeg);
    ASSERT_EQ(m_transport->requests.size(), 1);
    const sync::HttpRequest &post = m_transport->requests.first();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(
        post.url.toString(QUrl::FullyEncoded), kBase + QStringLiteral("/spaces/r%2F1/bilder"));
    const Json body = Json::parse(post.body.toStdString());
    // The server gets the bare digest as the id, without the "bild:" prefix and the extension.
    EXPECT_EQ(body["id"], sha256Hex(kJpeg).toStdString());
    EXPECT_EQ(body["typ"], "image/jpeg");
    EXPECT_EQ(body["data"], kJpeg.toBase64().toStdString());
}

TEST_F(SpaceImagesTest, ARefusalThatCannotChangeIsToldOnce)
{
    // These bytes start as a PNG but are stored with the extension jpg; the last case expects the
    // upload to name the type found in the bytes.
    const QString pngRef
        = m_store.storeImageBytes(QByteArray("\x89PNG\r\n\x1a\nx", 9), QStringLiteral("jpg"));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int status; // 0: no request expected
        const char *reply;
        const char *told; // empty: nothing told
        const char *typ;
    };
    // A 413 or 400 would come back the same on another try, so the server's text is passed on. A
    // 503 is temporary and stays silent. The SVG is refused locally and never reaches the
    // transport.
    const Case cases[] = {
        {"no picture", "<svg/>", 0, "", "Not a picture (PNG, JPEG, GIF, WebP, BMP or HEIC)", ""},
        {"too large", kJpeg, 413, R"({"error":"The request is too large."})",
            "The picture was not shared with your team: The request is too large.", "image/jpeg"},
        {"refused kind", kJpeg, 400,
            R"({"error":"The file is not a PNG, JPEG, GIF, WebP, BMP or HEIC picture."})",
            "The picture was not shared with your team: The file is not a PNG, JPEG, GIF, WebP, "
            "BMP or HEIC picture.",
            "image/jpeg"},
        {"busy", kJpeg, 503, R"({"error":"The server is busy. Please try again shortly."})", "",
            "image/jpeg"},
        {"a PNG named .jpg goes as PNG", QByteArray("\x89PNG\r\n\x1a\nx", 9), 200, R"({"id":"x"})",
            "", "image/png"},
    };
    for (const Case &c : cases) {
        // Cleared so that the request count at the end of the round belongs to this case alone.
        m_transport->requests.clear();
        const QString ref = c.bytes.startsWith("\x89PNG")
            ? pngRef
            : QStringLiteral("bild:") + sha256Hex(c.bytes) + QStringLiteral(".jpg");
        if (c.status)
            m_transport->reply(c.status, c.reply);
        // The callback holds its own share of the list, so the list stays valid for as long as the
        // callback is kept.
        auto told = std::make_shared<QStringList>();
        images(QStringLiteral("r1")).uploadImageIfShared(ref, c.bytes, [told](const QString &text) {
            told->append(text);
        });
        // The transport answers on the next turn of the event loop.
        QCoreApplication::processEvents();
        if (c.status) {
            ASSERT_TRUE(waitUntil([&] { return !m_transport->requests.isEmpty(); })) << c.name;
            EXPECT_EQ(Json::parse(m_transport->requests.first().body.toStdString())["typ"], c.typ)
                << c.name;
        }
        // Tests the first character, which is zero for an empty string; there is then no message
        // to wait for.
        if (*c.told) {
            ASSERT_TRUE(waitUntil([&] { return !told->isEmpty(); })) << c.name;
        }
        // Comparing whole lists catches a message told twice as well as one told for a case that
        // should be silent.
        EXPECT_EQ(*told, *c.told ? QStringList {QString::fromUtf8(c.told)} : QStringList())
            << c.name;
        EXPECT_EQ(m_transport->requests.size(), c.status ? 1 : 0) << c.name;
    }
}

TEST_F(SpaceImagesTest, FetchKeepsOnlyMatchingBytes)
{
    const QString ref = QStringLiteral("bild:") + sha256Hex("real") + QStringLiteral(".png");
    const SpaceImages team = images(QStringLiteral("r1"));

    // The status and type are fine, but the bytes do not hash to the digest in the reference, so
    // nothing may be stored.
    m_transport->reply(200, "forged", "image/png");
    EXPECT_EQ(fetch(team, ref), std::nullopt);
    EXPECT_FALSE(QFile::exists(*m_store.imageFileFor(ref)));
    EXPECT_TRUE(logText().contains("Bild konnte nicht geholt werden"));

    m_transport->reply(404);
    EXPECT_EQ(fetch(team, ref), std::nullopt);
    m_transport->reply(500);
    EXPECT_EQ(fetch(team, ref), std::nullopt);
    // The log keeps growing during the test; the status code in the text ties this message to the
    // 500 reply.
    EXPECT_TRUE(logText().contains("Bild konnte nicht geladen werden (500)."));

    m_transport->reply(200, "real", "image/png");
    EXPECT_EQ(fetch(team, ref), m_store.imageFileFor(ref));
    const sync::HttpRequest &get = m_transport->requests.last();
    EXPECT_EQ(get.url.toString(), kBase + QStringLiteral("/spaces/r1/bilder/") + sha256Hex("real"));
    EXPECT_EQ(get.timeoutMs, 60'000);
    // The transfer cap equals the store's own limit, so a body too large to keep is not downloaded
    // in full.
    EXPECT_EQ(get.maxBodyBytes, kMaxImageBytes);

    // No request for a personal space or a reference that is not valid.
    const qsizetype before = m_transport->requests.size();
    EXPECT_EQ(fetch(images(std::nullopt), ref), std::nullopt);
    EXPECT_EQ(fetch(team, QStringLiteral("bild:../../etc/passwd")), std::nullopt);
    EXPECT_EQ(m_transport->requests.size(), before);
}

TEST_F(SpaceImagesTest, AvatarsAreCachedByKey)
{
    const QString key = sha256Hex("face");
    const auto resolve = [key](const SpaceImages &images, const QString &userId) {
        std::optional<std::optional<QString>> out;
        images.resolveAvatarFile(userId, key, [&out](std::optional<QString> f) { out = f; });
        EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
        return out.value_or(std::nullopt);
    };
    // Without a token nothing is asked.
    EXPECT_EQ(resolve(images(std::nullopt, std::nullopt), QStringLiteral("u1")), std::nullopt);
    // The callback still ran, with no file, although no request was made.
    EXPECT_TRUE(m_transport->requests.isEmpty());

    m_transport->reply(200, "face", "image/png");
    // An avatar belongs to a user, not a space, so it is fetched without a remote space. The
    // slashes and the question mark of the id are encoded and cannot change the path.
    EXPECT_EQ(
        resolve(images(std::nullopt), QStringLiteral("a/../b?c")), m_store.avatarFileFor(key));
    EXPECT_EQ(m_transport->requests.last().url.toString(QUrl::FullyEncoded),
        kBase + QStringLiteral("/users/a%2F..%2Fb%3Fc/avatar"));
    // Cached: no second request.
    EXPECT_EQ(resolve(images(std::nullopt), QStringLiteral("u1")), m_store.avatarFileFor(key));
    EXPECT_EQ(m_transport->requests.size(), 1);
}

// Downloads carry the sign-in token, so a server reached by plain http on another computer is
// never asked.
TEST_F(SpaceImagesTest, NoDownloadCarriesTheTokenOverPlainHttpToAnotherComputer)
{
    // A token and a remote space are both present, so the plain http address of another host is
    // the one reason left to refuse.
    const SpaceImages remote(
        m_store,
        [this] {
            return sync::SyncHttpClient(
                QStringLiteral("http://sync.example.com"), QStringLiteral("t"), m_transport);
        },
        m_transport, [] { return std::optional<QString>(QStringLiteral("r1")); });
    // This reply would match the digest, so a request sent by mistake would end in a stored file
    // and fail the test.
    m_transport->reply(200, "real", "image/png");
    EXPECT_EQ(fetch(remote, QStringLiteral("bild:") + sha256Hex("real") + QStringLiteral(".png")),
        std::nullopt);
    std::optional<std::optional<QString>> avatar;
    remote.resolveAvatarFile(QStringLiteral("u1"), sha256Hex("face"),
        [&avatar](std::optional<QString> f) { avatar = f; });
    EXPECT_TRUE(waitUntil([&] { return avatar.has_value(); }));
    // If the callback never ran, "kept" takes its place and the comparison fails; only a real
    // empty answer passes.
    EXPECT_EQ(avatar.value_or(QStringLiteral("kept")), std::nullopt);
    EXPECT_TRUE(m_transport->requests.isEmpty());
}

// A body past the request's cap ends the exchange as a failure.
TEST(NetworkTransportCap, ABodyPastTheCapFails)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, which the request URL then reads from
    // serverPort().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QByteArray body(64 * 1024, 'x');
    QObject::connect(&server, &QTcpServer::newConnection, [&server, &body] {
        QTcpSocket *socket = server.nextPendingConnection();
        // The socket is the context object, so the connection ends with it. What arrives is
        // discarded, and the same answer is sent whatever was asked.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &body] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n" + body);
        });
    });
    // The body has 65536 bytes: a cap of 1024 must fail, while 0 means no cap and must deliver the
    // whole body.
    for (const qint64 cap : {qint64(1024), qint64(0)}) {
        sync::HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort()));
        request.maxBodyBytes = cap;
        std::optional<sync::HttpResponse> response;
        sync::makeNetworkTransport()->send(
            request, [&response](sync::HttpResponse r) { response = std::move(r); });
        ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
        if (cap > 0) {
            EXPECT_TRUE(response->failure);
        } else {
            EXPECT_EQ(response->body, body);
        }
    }
}

} // namespace
} // namespace tav::brainstorm
