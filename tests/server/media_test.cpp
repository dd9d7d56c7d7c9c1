/*
 * Sends requests over HTTP to a test server and checks status, error text and returned bytes for
 * space images, profile pictures, feedback and usage counts. The shared fixture signs up three
 * accounts: one that owns a space, one that joined it as a viewer and one outside it, so access
 * rules can be tried by changing only the token. Where a reply cannot show the result, as with the
 * account stored beside a feedback message, the test opens the database itself. A second suite
 * leaves the limits at their defaults and takes one picture of the largest permitted size through
 * upload and download. Both suites run on SQLite and on PostgreSQL.
 */
#include "test_support.h"

#include "server/accounts/crypto.h"
#include "server/storage/database.h"

namespace tav::server::test {
namespace {

// The result is the eight-byte PNG signature plus size filler bytes, so pngBytes('a') is 308 bytes
// long. No PNG chunks follow the signature, so the tests need a server that accepts a picture
// without decoding it.
QByteArray pngBytes(char fill, int size = 300)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(size, fill);
}

// The id is passed in rather than computed from bytes, so that a case can send a hash that does
// not belong to the data.
Json imageBody(const QByteArray &bytes, const QString &id, const char *typ = "image/png")
{
    return Json {{"id", id.toStdString()}, {"typ", typ}, {"data", bytes.toBase64().toStdString()}};
}

// Images of a space, profile pictures, feedback and usage counts.
class MediaTest : public ServerTest
{
protected:
    void configure(ServerConfig &config) override
    {
        // The two limits differ on purpose: a picture of 3008 bytes is over the avatar limit but
        // under the image limit, so a mix-up of the two would show.
        config.sync.maxImageBytes = 4096;
        config.sync.maxAvatarBytes = 2048;
    }

    void SetUp() override
    {
        ServerTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function. Without this
        // check the sign-ups would go on with a fixture that was never made ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        owner = signUp(QStringLiteral("Owner"), QStringLiteral("owner@example.com"));
        viewer = signUp(QStringLiteral("Viewer"), QStringLiteral("viewer@example.com"));
        stranger = signUp(QStringLiteral("Stranger"), QStringLiteral("stranger@example.com"));
        // The join role decides what the invite code grants. Without this option a joining account
        // becomes an editor, and the case that refuses a viewer's upload would no longer test a
        // viewer.
        space = createSpace(owner.email, {QStringLiteral("--join-role"), QStringLiteral("viewer")});
        join(viewer.token, space.inviteCode);
    }

    // Uploads are posted to this path, and a stored image is read at this path plus its hash. It
    // needs space.id, so it is only usable once SetUp has created the space.
    QString images() const { return QStringLiteral("/spaces/%1/bilder").arg(space.id); }

    Account owner, viewer, stranger;
    CreatedSpace space;
};

TEST_P(MediaTest, SpaceImagesAreContentAddressedAndForMembersOnly)
{
    const QByteArray bytes = pngBytes('a');
    // The id is the hash of the raw bytes, not of the base64 text that travels in the request.
    const QString hash = sha256Hex(bytes);
    const HttpReply stored = m_http->post(images(), imageBody(bytes, hash), owner.token);
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
    EXPECT_EQ(stored.json, (Json {{"id", hash.toStdString()}}));
    // Storing the same picture again is fine and changes nothing.
    EXPECT_EQ(m_http->post(images(), imageBody(bytes, hash), owner.token).status, 200);

    // The viewer reads what the owner stored: reading is open to a role that may not upload.
    const HttpReply fetched = m_http->get(images() + u'/' + hash, viewer.token);
    ASSERT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, bytes);
    EXPECT_EQ(fetched.contentType, "image/png");

    // A non-member gets 403 even for a hash that exists, while a member asking for an unknown hash
    // gets 404.
    EXPECT_EQ(m_http->get(images() + u'/' + hash, stranger.token).status, 403);
    EXPECT_EQ(m_http->get(images() + u'/' + sha256Hex("other"), viewer.token).status, 404);
    // With its slashes decoded, this id would read ../../etc. It must end in the same 404 as an
    // unknown hash.
    EXPECT_EQ(m_http->get(images() + QStringLiteral("/..%2F..%2Fetc"), viewer.token).status, 404);
}

TEST_P(MediaTest, ImageUploadsAreChecked)
{
    const QByteArray bytes = pngBytes('b');
    const QString hash = sha256Hex(bytes);
    struct Case
    {
        const char *name;
        const Account *who;
        Json body;
        int status;
        const char *error;
    };
    // The 400 cases share a status, so the error text is what shows which check refused the
    // upload. Cases about content carry a matching hash to keep the id check from answering first:
    // the large picture has 5008 bytes against a limit of 4096, and its id is correct.
    const Case cases[] = {
        {"a viewer", &viewer, imageBody(bytes, hash), 403, "Viewers cannot add images."},
        {"a stranger", &stranger, imageBody(bytes, hash), 403,
            "You are not a member of this space."},
        {"hash of other bytes", &owner, imageBody(bytes, sha256Hex("x")), 400,
            "The image does not match its id."},
        {"upper-case hash", &owner, imageBody(bytes, hash.toUpper()), 400,
            "id must be the SHA-256 of the image as 64 lower-case hexadecimal digits."},
        {"not an image type", &owner, imageBody(bytes, hash, "text/html"), 400,
            "typ must be an image type."},
        {"broken base64", &owner,
            Json {{"id", hash.toStdString()}, {"typ", "image/png"}, {"data", "%%%"}}, 400,
            "data must be standard base64."},
        {"too large", &owner, imageBody(pngBytes('c', 5000), sha256Hex(pngBytes('c', 5000))), 413,
            "The picture is too large."},
        {"not a picture", &owner, imageBody("<svg>", sha256Hex("<svg>")), 400,
            "The file is not a PNG, JPEG, GIF, WebP, BMP or HEIC picture."},
        {"a picture's name on other bytes", &owner,
            imageBody(QByteArray(300, 'p'), sha256Hex(QByteArray(300, 'p'))), 400,
            "The file is not a PNG, JPEG, GIF, WebP, BMP or HEIC picture."},
    };
    for (const Case &c : cases) {
        const HttpReply reply = m_http->post(images(), c.body, c.who->token);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.error(), c.error) << c.name;
    }
    // None of the refused uploads may have left an image behind. The owner asks, so the 404 cannot
    // come from a lack of membership.
    EXPECT_EQ(m_http->get(images() + u'/' + hash, owner.token).status, 404);
}

TEST_P(MediaTest, AvatarsReachTheMembersWhoShareASpace)
{
    const QByteArray bytes = pngBytes('d');
    // Unlike a space image, an avatar is sent without an id; the server answers with the key,
    // which is the hash of the bytes.
    const HttpReply uploaded = m_http->post(QStringLiteral("/me/avatar"),
        Json {{"typ", "image/jpeg"}, {"data", bytes.toBase64().toStdString()}}, owner.token);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
    const QString key = QString::fromStdString(uploaded.json["avatar"].get<std::string>());
    EXPECT_EQ(key, sha256Hex(bytes));

    const HttpReply spaces = m_http->get(QStringLiteral("/spaces"), viewer.token);
    // The indexes rely on the owner being listed before the viewer. A member without a picture has
    // no avatar field at all, rather than an empty one.
    EXPECT_EQ(spaces.json["spaces"][0]["members"][0]["avatar"], key.toStdString());
    EXPECT_FALSE(spaces.json["spaces"][0]["members"][1].contains("avatar"));

    const QString path = QStringLiteral("/users/%1/avatar").arg(owner.id);
    const HttpReply fetched = m_http->get(path, viewer.token);
    ASSERT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, bytes);
    // The bytes start with the PNG signature but were declared as JPEG: the declared type is the
    // one handed back.
    EXPECT_EQ(fetched.contentType, "image/jpeg");
    EXPECT_EQ(m_http->get(path, owner.token).status, 200);
    // An account that shares no space gets 404, the same answer as for a member who has no
    // picture, so the reply does not tell the two apart.
    EXPECT_EQ(m_http->get(path, stranger.token).status, 404);
    EXPECT_EQ(m_http->get(path).status, 401);
    EXPECT_EQ(
        m_http->get(QStringLiteral("/users/%1/avatar").arg(viewer.id), owner.token).status, 404);

    const HttpReply tooLarge = m_http->post(QStringLiteral("/me/avatar"),
        Json {{"typ", "image/png"}, {"data", pngBytes('e', 3000).toBase64().toStdString()}},
        owner.token);
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(m_http
                  ->post(QStringLiteral("/me/avatar"),
                      Json {{"typ", "image/svg+xml"}, {"data", "PHN2Zz4="}}, owner.token)
                  .status,
        400);
    // The data is the same as in the request before, now under an accepted type, so this refusal
    // comes from the bytes and not from typ.
    const HttpReply notAPicture = m_http->post(QStringLiteral("/me/avatar"),
        Json {{"typ", "image/png"}, {"data", "PHN2Zz4="}}, owner.token);
    EXPECT_EQ(notAPicture.status, 400);
    EXPECT_EQ(notAPicture.error(), "The file is not a PNG, JPEG, GIF, WebP, BMP or HEIC picture.");
}

TEST_P(MediaTest, FeedbackIsTakenWithOrWithoutAnAccount)
{
    const Json body
        = {{"text", "  Love it  "}, {"reply", true}, {"version", "1.4.2"}, {"platform", "macos"}};
    EXPECT_EQ(m_http->post(QStringLiteral("/feedback"), body, owner.token).status, 200);
    EXPECT_EQ(m_http->post(QStringLiteral("/feedback"), body).status, 200);
    // A token that is no longer valid does not lose the message.
    EXPECT_EQ(m_http->post(QStringLiteral("/feedback"), body, QStringLiteral("stale")).status, 200);
    struct Case
    {
        Json body;
        const char *error;
    };
    // Three spaces count as an empty text, while a missing text gets a message of its own. The
    // requests carry no token, so the checks hold for anonymous senders too.
    const Case cases[] = {
        {Json {{"text", "   "}, {"reply", false}}, "text must not be empty."},
        {Json {{"reply", false}}, "text must be a text."},
        {Json {{"text", "hi"}, {"reply", "yes"}}, "reply must be true or false."},
        {Json {{"text", std::string(10'001, 'x')}}, "text is too long."},
    };
    for (const Case &c : cases) {
        const HttpReply reply = m_http->post(QStringLiteral("/feedback"), c.body);
        EXPECT_EQ(reply.status, 400) << dumpJson(c.body).substr(0, 80);
        EXPECT_EQ(reply.error(), c.error);
    }
}

TEST_P(MediaTest, FeedbackWithoutReplyKeepsNoAccount)
{
    // Opens a second connection to the database under test and turns each row into "user/reply". A
    // row without a user therefore begins with the slash.
    const auto storedUsers = [&] {
        std::unique_ptr<Database> db = m_postgres
            ? Database::openPostgres(m_postgres->url())
            : Database::openSqlite(m_dir.filePath(QStringLiteral("data/tavrino-server.sqlite")));
        QStringList users;
        for (const SqlRow &row :
            db->select(QStringLiteral("SELECT user_id, reply FROM feedback ORDER BY created_at")))
            users.append(row.at(0).toString() + u'/' + row.at(1).toString());
        return users;
    };
    const auto send = [&](bool reply) {
        const Json body
            = {{"text", "note"}, {"reply", reply}, {"version", "1"}, {"platform", "linux"}};
        EXPECT_EQ(m_http->post(QStringLiteral("/feedback"), body, owner.token).status, 200);
    };
    send(true);
    // Gives the two messages different creation times; with equal ones, ORDER BY created_at would
    // not fix their order.
    m_clock.advanceMicroseconds(1000);
    // A client that carried its token all the same: the message stays without a name.
    send(false);
    EXPECT_EQ(storedUsers(), (QStringList {owner.id + QStringLiteral("/1"), QStringLiteral("/0")}));
}

TEST_P(MediaTest, UsageIsTakenWithoutAToken)
{
    const Json day
        = {{"day", "2026-03-04"}, {"events", {{"screen.week", 3}, {"action.export", 1}}}};
    // The application's usage upload goes to the default endpoint, whose path is /sync.
    EXPECT_EQ(m_http->post(QStringLiteral("/sync/usage"), day).status, 200);
    EXPECT_EQ(m_http->post(QStringLiteral("/usage"), day).status, 200);
    struct Case
    {
        Json body;
        const char *error;
    };
    Json many = Json::object();
    // 65 keys with a valid count each, so that their number is the only thing wrong with the
    // request.
    for (int i = 0; i < 65; ++i)
        many["screen." + std::to_string(i)] = 1;
    // The first day has the right form but is not in the calendar, the second is a date in the
    // wrong form; both get the same message.
    const Case cases[] = {
        {Json {{"day", "2026-02-30"}, {"events", Json::object()}},
            "day must be a date written YYYY-MM-DD."},
        {Json {{"day", "4.3.2026"}, {"events", Json::object()}},
            "day must be a date written YYYY-MM-DD."},
        {Json {{"day", "2026-03-04"}, {"events", Json::array()}}, "events must be an object."},
        {Json {{"day", "2026-03-04"}, {"events", {{"screen.week", -1}}}},
            "Every event count must be a whole number."},
        {Json {{"day", "2026-03-04"}, {"events", {{"screen.week", 1.5}}}},
            "Every event count must be a whole number."},
        {Json {{"day", "2026-03-04"}, {"events", many}}, "events holds too many keys."},
    };
    for (const Case &c : cases) {
        const HttpReply reply = m_http->post(QStringLiteral("/usage"), c.body);
        EXPECT_EQ(reply.status, 400) << dumpJson(c.body).substr(0, 80);
        EXPECT_EQ(reply.error(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Storage, MediaTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

// With the limits a deployment gets, the largest picture the limits allow is taken: its base64
// body fits the budget of bodies being received from one address.
using DefaultImageCapTest = ServerTest;

TEST_P(DefaultImageCapTest, APictureAtTheSizeCapIsTaken)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const CreatedSpace space = createSpace(ann.email);
    // Read from a default configuration, so the test follows the limit when the default changes.
    const qint64 cap = ServerConfig().sync.maxImageBytes;
    // The signature adds 8 bytes, which brings the picture to exactly the cap.
    QByteArray bytes = pngBytes('z', int(cap - 8));
    // Starts behind the signature to leave it intact and changes every seventh byte, so the
    // content is not one repeated letter. Only the low eight bits are kept: i = 15 gives 465,
    // stored as 209.
    for (qsizetype i = 8; i < bytes.size(); i += 7)
        bytes[i] = char(i * 31);
    ASSERT_EQ(bytes.size(), cap);
    const QString hash = sha256Hex(bytes);
    // 14 MB of base64 to read, decode, hash and store: on a busy machine that takes a while.
    const HttpReply stored = HttpClient::finish(
        m_http->start("POST", QStringLiteral("/spaces/%1/bilder").arg(space.id),
            QByteArray::fromStdString(dumpJson(imageBody(bytes, hash))), ann.token),
        120'000);
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
    const HttpReply fetched = HttpClient::finish(
        m_http->start(
            "GET", QStringLiteral("/spaces/%1/bilder/%2").arg(space.id, hash), {}, ann.token),
        120'000);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body.size(), cap);
    // Once the requests are answered, no body bytes may still be counted as held.
    EXPECT_EQ(m_server->bufferedBodyBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Storage, DefaultImageCapTest,
    ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
} // namespace tav::server::test
