/*
 * Tests SyncHttpClient and the decoding of replies without a network. A test queues replies or
 * failures in a FakeTransport, makes calls through clients that share it, and then reads the
 * requests it recorded. Results arrive through callbacks, so a test waits with waitUntil before it
 * checks them. A JsonResult holds either the parsed JSON or an error, which get() throws. The
 * cases cover how requests are built, how status, content type and body become a result, what is
 * logged, and which addresses may receive credentials.
 */
#include "base/errors.h"
#include "fake_transport.h"
#include "log_capture.h"
#include "services/sync/client/reply_text.h"
#include "services/sync/client/sync_error.h"
#include "services/sync/client/sync_http_client.h"

#include <gtest/gtest.h>

#include <optional>

namespace tav::sync {
namespace {

using testing::FakeTransport;
using testing::LogCapture;
using testing::waitUntil;

class SyncHttpClientTest : public ::testing::Test
{
protected:
    SyncHttpClient client(const QString &url = QStringLiteral("https://sync.example.com/sync"),
        std::optional<QString> token = std::nullopt)
    {
        return SyncHttpClient(url, std::move(token), m_transport);
    }

    // Runs one GET against the fake transport and waits for its result.
    std::optional<JsonResult> get(const SyncHttpClient &c, const QString &path = "/spaces")
    {
        // Stays empty until the callback runs. If the wait runs out, the expectation fails and the
        // caller gets the empty optional.
        std::optional<JsonResult> result;
        c.getJson(path, [&](JsonResult r) { result = std::move(r); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result;
    }

    // gtest builds a new fixture for each test, so requests and queued replies never carry over
    // from one test to the next.
    std::shared_ptr<FakeTransport> m_transport = std::make_shared<FakeTransport>();
};

TEST_F(SyncHttpClientTest, JoinsBaseAndPathVerbatimAndAddsQuery)
{
    // The path is appended as it stands: a base ending in a slash gives a double slash, which is
    // not tidied away.
    EXPECT_EQ(client("https://h.example/sync/").buildRequestUri("/spaces").toString(),
        "https://h.example/sync//spaces");
    EXPECT_EQ(client("https://h.example/sync")
                  .buildRequestUri("/spaces/7/pull", QMap<QString, QString> {{"since", "12"}})
                  .toString(),
        "https://h.example/sync/spaces/7/pull?since=12");
}

TEST_F(SyncHttpClientTest, BearerHeaderOnlyWithToken)
{
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // The lists are compared whole, so an extra header or a different order fails as well.
    EXPECT_EQ(client().requestHeaders(), (Headers {{"content-type", "application/json"}}));
    EXPECT_EQ(client("https://h.example", QStringLiteral("tok")).requestHeaders(),
        (Headers {{"content-type", "application/json"}, {"authorization", "Bearer tok"}}));

    // The checks above ask only for the header list; from here on, the request that really went
    // out is checked, with the default time-out of 10 seconds.
    m_transport->reply(200, "{}");
    get(client("https://h.example", QStringLiteral("tok")));
    ASSERT_EQ(m_transport->requests.size(), 1);
    const HttpRequest &sent = m_transport->requests[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.url.toString(), "https://h.example/spaces");
    EXPECT_EQ(sent.timeoutMs, 10'000);
    EXPECT_EQ(sent.headers,
        (Headers {{"content-type", "application/json"}, {"authorization", "Bearer tok"}}));
}

TEST_F(SyncHttpClientTest, SendsBodiesAndTimeouts)
{
    const SyncHttpClient c = client();
    int done = 0;
    // One reply for each of the three calls below.
    m_transport->reply(200, "{}");
    m_transport->reply(200, "{}");
    m_transport->reply(200, "{}");
    c.postJson(
        "/auth/login", Json {{"email", "a@b.c"}, {"password", "x"}}, [&](JsonResult) { ++done; });
    c.deleteJson("/auth/me", Json {{"password", "x"}}, [&](JsonResult) { ++done; });
    // The std::nullopt fills the optional argument before the time-out, so that this call can wait
    // 40 seconds instead of the default 10.
    c.getJson(
        "/spaces/1/watch", [&](JsonResult) { ++done; }, std::nullopt, 40'000);
    ASSERT_TRUE(waitUntil([&] { return done == 3; }));
    ASSERT_EQ(m_transport->requests.size(), 3);
    EXPECT_EQ(m_transport->requests[0].method, "POST");
    // Compared as text: the keys must come in this order and without spaces.
    EXPECT_EQ(m_transport->requests[0].body, R"({"email":"a@b.c","password":"x"})");
    EXPECT_EQ(m_transport->requests[0].timeoutMs, 10'000);
    EXPECT_EQ(m_transport->requests[1].method, "DELETE");
    EXPECT_EQ(m_transport->requests[1].body, R"({"password":"x"})");
    EXPECT_EQ(m_transport->requests[2].timeoutMs, 40'000);
}

// How a reply turns into a result: an object, a SyncError, or a parse or type error.
TEST_F(SyncHttpClientTest, InterpretsReplies)
{
    // The expected ending of a case: Object is parsed JSON, Sync a SyncError, Parse a FormatError
    // and Type a TypeError.
    enum Outcome { Object, Sync, Parse, Type };
    struct Case
    {
        int status;
        QByteArray contentType;
        QByteArray body;
        Outcome outcome;
        // The expected JSON, compared only when the outcome is Object. The default fits the rows
        // with an empty body, which count as an empty object.
        std::string object = "{}";
        QString message = {};
        bool unauthorized = false;
    };
    // The same error text marks the result unauthorized at 401 but not at 403. An error status
    // does not guarantee a SyncError: the HTML page at 500 fails to parse, and the bare string at
    // 400 is valid JSON but no object. The last row is well formed, yet nests 101 levels deep, the
    // object and 100 arrays.
    const Case cases[] = {
        {200, "application/json", "", Object},
        {204, "", "", Object},
        {200, "application/json", R"({"a":[1,2.0]})", Object, R"({"a":[1,2.0]})"},
        {201, "application/json; charset=utf-8", R"({"b":"c"})", Object, R"({"b":"c"})"},
        {401, "application/json", R"({"error":"expired"})", Sync, {}, "expired", true},
        {403, "application/json", R"({"error":"expired"})", Sync, {}, "expired", false},
        {404, "application/json", "{}", Sync, {}, "Request failed"},
        {401, "application/json", "", Sync, {}, "Request failed", true},
        {500, "text/html", "<html>oops</html>", Parse},
        {200, "application/json", "not json", Parse},
        {200, "application/json", "[1]", Type},
        {400, "application/json", "\"text\"", Type},
        {302, "", "", Sync, {}, "The server sent this request elsewhere (status 302)."},
        // Checked against the reply limits before it is parsed.
        {200, "application/json", "{\"a\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}",
            Parse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.body.toStdString());
        m_transport->reply(c.status, c.body, c.contentType);
        const std::optional<JsonResult> result = get(client());
        ASSERT_TRUE(result);
        // Whichever branch is reached compares itself with the expected outcome, so a wrong kind
        // of error fails just as a missing one does.
        try {
            const Json &json = result->get();
            EXPECT_EQ(c.outcome, Object);
            EXPECT_EQ(dumpJson(json), c.object);
        } catch (const SyncError &e) {
            EXPECT_EQ(c.outcome, Sync);
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.unauthorized(), c.unauthorized);
        } catch (const FormatError &) {
            EXPECT_EQ(c.outcome, Parse);
        } catch (const TypeError &) {
            EXPECT_EQ(c.outcome, Type);
        }
    }
}

TEST_F(SyncHttpClientTest, DecodesByCharset)
{
    struct Case
    {
        QByteArray contentType;
        QByteArray body;
        QString text;
    };
    // The length is given because the second byte is zero, and a constructor without it would stop
    // there. The two bytes are one UTF-16 unit, low byte first.
    const QByteArray utf16 = QByteArray("\xe9\x00", 2);
    // JSON that names no charset is read as UTF-8. Other types, a missing type and an unknown
    // charset are read byte by byte as in Latin-1, which is why the two bytes of an é turn into
    // two characters in the row without a type. Letter case and quotes around the charset make no
    // difference.
    const Case cases[] = {
        {"application/json", "caf\xc3\xa9", QStringLiteral("café")},
        {"Application/JSON", "caf\xc3\xa9", QStringLiteral("café")},
        {"application/json; charset=iso-8859-1", "caf\xe9", QStringLiteral("café")},
        {"application/json; Charset=\"UTF-8\"", "caf\xc3\xa9", QStringLiteral("café")},
        {"application/json;charset=utf-16le", utf16, QStringLiteral("é")},
        {"text/plain", "caf\xe9", QStringLiteral("café")},
        {"", "caf\xc3\xa9", QStringLiteral("cafÃ©")},
        {"application/json; charset=no-such-set", "caf\xe9", QStringLiteral("café")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contentType.toStdString());
        EXPECT_EQ(decodeReplyText(c.contentType, c.body), c.text);
        EXPECT_EQ(decodeReplyUtf8(c.contentType, c.body), c.text.toStdString());
    }
    // UTF-8 taken as it stands is the same text as by way of UTF-16, also where it is not valid
    // or starts with a byte order mark.
    for (const QByteArray &body :
        {QByteArray("{\"a\":\"caf\xc3\xa9\"}"), QByteArray("{\"a\":\"caf\xe9\"}"),
            QByteArray("\xef\xbb\xbf{}"), QByteArray("{\"a\":\"\xed\xa0\x80\"}"), QByteArray()}) {
        // Five bodies by three types give 15 pairs. Plain text is among them so that the two
        // decoders are also compared where the bytes are not read as UTF-8.
        for (const QByteArray &type : {QByteArray("application/json"),
                 QByteArray("application/json; charset=utf-8"), QByteArray("text/plain")}) {
            // The body is shown in hex because some of the bodies are not valid UTF-8.
            SCOPED_TRACE(body.toHex().toStdString() + " " + type.toStdString());
            EXPECT_EQ(decodeReplyUtf8(type, body), decodeReplyText(type, body).toStdString());
        }
    }

    // An error text in a named charset reaches the SyncError intact.
    m_transport->reply(
        409, "{\"error\":\"d\xe9j\xe0 pris\"}", "application/json; charset=ISO-8859-1");
    const std::optional<JsonResult> result = get(client());
    ASSERT_TRUE(result);
    try {
        result->get();
        // Reached only if get() did not throw; without this line the test would pass with no error
        // text checked.
        ADD_FAILURE() << "no error";
    } catch (const SyncError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("déjà pris"));
    }
}

TEST_F(SyncHttpClientTest, WritesOneWarnLinePerFailedRequest)
{
    LogCapture log;
    // Replies are used up in the order queued: the failure goes to /spaces, 403 to /auth/login,
    // 500 to /feedback and 200 to /health-like.
    m_transport->fail(QStringLiteral("Connection refused"));
    m_transport->reply(403, R"({"error":"Wrong email or password."})");
    m_transport->reply(500, "");
    m_transport->reply(200, R"({"ok":true})");

    const std::optional<JsonResult> unreachable = get(client(), "/spaces");
    try {
        unreachable->get();
        ADD_FAILURE() << "no error";
    } catch (const SyncError &e) {
        // The caller gets a general message; the cause, "Connection refused", appears only in the
        // log line checked below.
        EXPECT_EQ(e.message(), "Server not reachable.");
        EXPECT_FALSE(e.unauthorized());
    }
    EXPECT_FALSE(get(client(), "/auth/login")->ok());
    EXPECT_FALSE(get(client(), "/feedback")->ok());
    EXPECT_TRUE(get(client(), "/health-like")->ok());

    // Four requests give three lines, since the successful one writes nothing. The 500 had no
    // body, so its line carries the fallback text.
    EXPECT_EQ(log.entries(),
        (QStringList {"WARN  Server nicht erreichbar (/spaces): Connection refused",
            "WARN  Server meldet /auth/login: 403 Wrong email or password.",
            "WARN  Server meldet /feedback: 500 Request failed"}));
}

TEST_F(SyncHttpClientTest, HealthCheckIsTrueOnlyFor200)
{
    LogCapture log;
    struct Case
    {
        std::optional<int> status; // none: transport failure
        bool healthy;
    };
    // Success in general is not enough: 204 counts as unhealthy. The last row has no status and
    // stands for a transport failure, which must come back as false too.
    const Case cases[] = {{200, true}, {204, false}, {301, false}, {503, false}, {{}, false}};
    for (const Case &c : cases) {
        if (c.status)
            m_transport->reply(*c.status, "{}");
        else
            m_transport->fail(QStringLiteral("Zeitüberschreitung nach 3000 ms"));
        std::optional<bool> healthy;
        // The client is a temporary that is gone before the wait below starts, so its answer has
        // to arrive without it.
        client("https://h.example/sync", QStringLiteral("tok")).checkServerHealth([&](bool ok) {
            healthy = ok;
        });
        ASSERT_TRUE(waitUntil([&] { return healthy.has_value(); }));
        EXPECT_EQ(*healthy, c.healthy) << c.status.value_or(-1);
    }
    for (const HttpRequest &request : m_transport->requests) {
        EXPECT_EQ(request.url.toString(), "https://h.example/sync/health");
        EXPECT_EQ(request.timeoutMs, 3'000);
        // The client was given a token, yet the health request carries no headers at all, so the
        // token is not sent with it.
        EXPECT_TRUE(request.headers.isEmpty());
    }
    // Unlike the failed requests of the test above, a failed health check leaves no line in the
    // log.
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(SyncHttpClientTest, CredentialsGoOnlyOverHttpsOrToLoopback)
{
    struct Case
    {
        QString url;
        bool sent;
    };
    const Case cases[] = {
        {"https://sync.example.com/sync", true},
        {"http://127.0.0.1:8790", true},
        {"http://LOCALHOST:1/sync", true},
        {"http://[::1]:8790", true},
        {"http://sync.example.com/sync", false},
        {"http://10.0.0.5:8790", false},
        {"ftp://sync.example.com", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // A refused call leaves its queued reply unused, so both lists are emptied to keep one row
        // from affecting the next.
        m_transport->requests.clear();
        m_transport->replies.clear();
        m_transport->reply(200, "{}");
        std::optional<JsonResult> result;
        client(c.url, QStringLiteral("secret"))
            .postJson("/auth/login", Json {{"password", "pw"}},
                [&](JsonResult r) { result = std::move(r); });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        // A refused call never reaches the transport, but its callback still runs with an error,
        // so a caller is not left waiting.
        EXPECT_EQ(m_transport->requests.size(), c.sent ? 1 : 0);
        EXPECT_EQ(result->ok(), c.sent);
        if (!c.sent) {
            try {
                result->get();
            } catch (const SyncError &e) {
                EXPECT_TRUE(e.message().startsWith("The server address must start with https://"))
                    << e.message().toStdString();
                // A refused address must not look like a 401, which the sync controller answers by
                // ending the session.
                EXPECT_FALSE(e.unauthorized());
            }
        }
    }
}

} // namespace
} // namespace tav::sync
