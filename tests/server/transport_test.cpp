/*
 * Checks how the server behaves as a network peer: routing, size limits, HEAD, idle connections,
 * TLS and the conditions under which it refuses to start. The fixtures change the configuration in
 * configure(), which ServerTest::SetUp calls before it starts the server. Raw sockets are used
 * where the HTTP client would hide the bytes or the connection's state. The start test at the end
 * uses no fixture and builds its servers itself.
 */
#include "test_support.h"

#include <QFile>
#include <QTcpSocket>

namespace tav::server::test {
namespace {

class TransportTest : public ServerTest
{
protected:
    void configure(ServerConfig &config) override
    {
        // 64 KiB per request, small enough to exceed cheaply. With an idle limit of 300 ms, a test
        // on a raw socket must not pause longer than that between its steps.
        config.guard.maxRequestBytes = 64LL * 1024;
        config.guard.idleTimeoutMs = 300;
    }
};

TEST_P(TransportTest, RoutesAndMethods)
{
    EXPECT_EQ(m_http->get(QStringLiteral("/health")).status, 200);
    EXPECT_EQ(m_http->get(QStringLiteral("/sync/health")).json, (Json {{"ok", true}}));
    // An unknown path gives 404, a known path with the wrong method 405.
    const HttpReply unknown = m_http->get(QStringLiteral("/admin"));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.error(), "Not found.");
    const HttpReply method = m_http->get(QStringLiteral("/auth/login"));
    EXPECT_EQ(method.status, 405);
    EXPECT_EQ(method.error(), "Method not allowed.");
    // There is no token here, yet the answer is 405 and not 401: the method is judged before the
    // sign-in.
    EXPECT_EQ(m_http->postRaw(QStringLiteral("/spaces"), "{}").status, 405);
}

TEST_P(TransportTest, OversizedRequestsAreRefusedBeforeTheyAreRead)
{
    // Larger than the connection limit: refused from the announced length, with a JSON error.
    const HttpReply announced
        = m_http->postRaw(QStringLiteral("/auth/register"), QByteArray(200LL * 1024, ' '));
    EXPECT_EQ(announced.status, 413);
    EXPECT_EQ(announced.error(), "The request is too large.");

    // Without a length (chunked), the bytes are counted as they come.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m_server->port());
    ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
    raw.write("POST /auth/register HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    // One chunk in HTTP's format: the length in hexadecimal (8192 is 2000), a line break, the data
    // and another line break.
    const QByteArray chunk = QByteArray::number(8192, 16) + "\r\n" + QByteArray(8192, 'x') + "\r\n";
    // 16 chunks of 8 KiB make 128 KiB, twice the limit. The closing zero-length chunk is not sent,
    // so the server has to answer before the body is complete.
    for (int i = 0; i < 16; ++i)
        raw.write(chunk);
    QByteArray answer;
    // Collects the answer over several reads until a JSON body has followed the head. The result
    // is ignored because the check below prints what arrived.
    waitUntil([&] {
        answer += raw.readAll();
        return answer.contains("\r\n\r\n{") && answer.endsWith('}');
    });
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(100).toStdString();

    // A request within the connection limit but too long for its route is refused too.
    EXPECT_EQ(m_http
                  ->postRaw(QStringLiteral("/feedback"),
                      "{\"text\":\"" + QByteArray(40LL * 1024, 'y') + "\"}")
                  .status,
        400);
}

TEST_P(TransportTest, HeadIsAnsweredOnGetRoutesWithoutTheBody)
{
    // The last two paths show that HEAD gets the same status as GET for refusals too: 401 without
    // a token and 405 on a POST route.
    const struct
    {
        const char *path;
        int status;
    } cases[] = {
        {"/health", 200},
        {"/sync/health", 200},
        {"/terms.php", 200},
        {"/api/version.php", 200},
        {"/spaces", 401},
        {"/auth/login", 405},
    };
    for (const auto &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        const HttpReply get = m_http->get(path);
        // By hand, so that nothing hides a body that follows the head.
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, m_server->port());
        ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
        // Both requests are sent at once on one connection. The answer to GET /health marks the
        // end of the data, so the test need not wait to be sure that no body follows the head.
        raw.write("HEAD " + QByteArray(c.path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
            + "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        ASSERT_TRUE(waitUntil([&] {
            answer += raw.readAll();
            return answer.endsWith("{\"ok\":true}");
        })) << c.path;
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray::number(c.status))) << c.path;
        // The first blank line ends the head of the HEAD answer; end + 4 skips its two line
        // breaks.
        const qsizetype end = answer.indexOf("\r\n\r\n");
        // The head must announce the length that GET's body has, although no body is sent.
        EXPECT_TRUE(
            answer.left(end).contains("Content-Length: " + QByteArray::number(get.body.size())))
            << c.path;
        // Right after the head comes the answer to the next request, not a body.
        EXPECT_TRUE(answer.mid(end + 4).startsWith("HTTP/1.1 200")) << c.path;
        EXPECT_EQ(get.status, c.status) << c.path;
    }
}

TEST_P(TransportTest, IdleConnectionsAreClosed)
{
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m_server->port());
    ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
    // Nothing is sent, so the limit of 300 ms applies; 3000 ms leaves room for a slow machine.
    EXPECT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::UnconnectedState; }, 3000));
}

INSTANTIATE_TEST_SUITE_P(Storage, TransportTest, ::testing::Values(Backend::SQLite), backendName);

class TlsTest : public ServerTest
{
protected:
    void configure(ServerConfig &config) override
    {
        // TAV_TEST_SOURCE_DIR has to name the source folder, or the certificate is not found and
        // the server cannot serve TLS. Setting the certificate also switches baseUrl() and
        // liveUrl() to https and wss.
        const QString data
            = qEnvironmentVariable("TAV_TEST_SOURCE_DIR") + QStringLiteral("/tests/server/data/");
        // A self-signed certificate for 127.0.0.1 made for these tests only.
        config.tlsCertificate = data + QStringLiteral("test_cert.pem");
        config.tlsKey = data + QStringLiteral("test_key.pem");
    }
};

TEST_P(TlsTest, HttpsAndWss)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    ASSERT_FALSE(ann.token.isEmpty());
    EXPECT_EQ(m_http->get(QStringLiteral("/health")).status, 200);

    // True accepts the self-signed certificate, which the socket would refuse otherwise.
    LiveClient live(liveUrl(*m_server), true);
    ASSERT_TRUE(live.signIn(ann.token));
    const CreatedSpace space = createSpace(ann.email);
    // The inner braces make a list with one space id. The "presence" message that follows shows
    // that messages travel both ways over TLS.
    live.send(Json {{"type", "watch"}, {"spaces", {space.id.toStdString()}}});
    EXPECT_TRUE(live.waitForType("presence"));

    // Plain HTTP to the TLS port gets nowhere.
    HttpClient plain(QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()));
    // Status 0, for no HTTP answer at all, passes as well; only a success would be wrong.
    EXPECT_NE(plain.get(QStringLiteral("/health")).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Storage, TlsTest, ::testing::Values(Backend::SQLite), backendName);

TEST(ServerStartTest, RefusesPlainHttpBeyondLoopbackAndASecondInstanceOnOneFolder)
{
    QTemporaryDir dir;
    ServerConfig config;
    config.dataDirectory = dir.filePath(QStringLiteral("data"));
    config.port = 0;
    config.listenAddress = QHostAddress::AnyIPv4;
    QString error;
    {
        Server server(config);
        EXPECT_FALSE(server.start(&error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("refusing plain HTTP on 0.0.0.0")))
            << error.toStdString();
    }
    config.listenAddress = QHostAddress::LocalHost;
    // The first server keeps running while the second starts. Port 0 gives each its own port, so
    // the shared data folder is the one thing they can clash over.
    Server first(config);
    ASSERT_TRUE(first.start(&error)) << error.toStdString();
    Server second(config);
    EXPECT_FALSE(second.start(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("another tavrino-server uses the data folder")));
}

} // namespace
} // namespace tav::server::test
