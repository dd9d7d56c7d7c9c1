/*
 * Sends the local API requests it must refuse and checks the status, the exact body and that
 * nothing was stored. Refusals are framed by two profileFiles() snapshots, so a write made before
 * the refusal would show up as a new or longer file. Most checks use one connection per request
 * through call(); those on HEAD, size limits, pipelining and closing hold a Client, because what
 * happens next on the same connection is part of the result.
 */
#include "api_fixture.h"

#include <QTcpServer>

namespace tav::api {
namespace {

using testing::ApiFixture;
using testing::Client;
using testing::requestBytes;

// Compared byte for byte, so the "ü" must arrive as plain UTF-8 and not as a JSON escape.
const std::string kWebPage = R"({"error":"Diese Schnittstelle ist nicht für Webseiten."})";
const std::string kForeignHost = R"({"error":"Unerwarteter Host."})";

class ApiGuardsTest : public ApiFixture
{
};

// The guards against web pages and foreign host names, in their order.
TEST_F(ApiGuardsTest, CallerGuardsRefuseWebPagesAndForeignHosts)
{
    struct Case
    {
        QList<QByteArray> headers;
        int status;
        std::string body; // empty: the route's own answer
    };
    // An empty Origin counts as none, and a missing Host passes. The host is compared without
    // regard to case or port, so LOCALHOST:8788 is accepted, but as a whole name:
    // 127.0.0.1.evil.example begins with a local address and is still refused.
    const QList<Case> cases {
        {{"Host: 127.0.0.1", "Origin: http://x"}, 403, kWebPage},
        {{"Host: 127.0.0.1", "Origin: null"}, 403, kWebPage},
        {{"Host: 127.0.0.1", "Sec-Fetch-Site: same-origin"}, 403, kWebPage},
        {{"Host: 127.0.0.1", "Sec-Fetch-Mode: cors"}, 403, kWebPage},
        // A web page is refused before its host is looked at.
        {{"Host: evil.example", "Origin: http://evil.example"}, 403, kWebPage},
        {{"Host: 127.0.0.1", "Origin: "}, 200, {}},
        {{"Host: LOCALHOST:8788"}, 200, {}},
        {{"Host: 127.0.0.1"}, 200, {}},
        {{}, 200, {}},
        {{"Host: evil.example"}, 403, kForeignHost},
        {{"Host: 127.0.0.1.evil.example"}, 403, kForeignHost},
        {{"Host: evil.example:8788"}, 403, kForeignHost},
    };
    const auto before = profileFiles();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.headers.join(" | ").toStdString());
        Client client(port());
        const auto answer = client.send(requestBytes("GET", "/folders", {}, c.headers));
        EXPECT_EQ(answer.status, c.status);
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body);
            EXPECT_EQ(answer.header("content-type"), "application/json");
        } else {
            // A new profile has no folders, so this exact text shows that the request got through
            // to the route.
            EXPECT_EQ(answer.body, R"({"folders":[]})");
        }
    }
    EXPECT_EQ(profileFiles(), before);
}

TEST_F(ApiGuardsTest, WithoutAProfileOnlyHealthAnswers)
{
    // Only the profile goes away; the server keeps listening and has to answer for itself.
    m_profiles->close();
    EXPECT_EQ(call("GET", "/health").body, R"({"ok":true,"app":"tavrino"})");
    const auto folders = call("GET", "/folders");
    EXPECT_EQ(folders.status, 503);
    EXPECT_EQ(folders.body, R"({"error":"Niemand angemeldet"})");
}

TEST_F(ApiGuardsTest, UnknownRoutesAndHead)
{
    const auto unknown = call("GET", "/nothing");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body, "Route not found");
    // A known path with a method it does not serve is also 404, not 405.
    EXPECT_EQ(call("PUT", "/folders").status, 404);

    // With a folder in the list, the length HEAD reports has to come from the real answer and not
    // from an empty one.
    stores().folders().createFolder(QStringLiteral("F"));
    const auto get = call("GET", "/folders");
    Client client(port());
    // Without the true, send() would wait for the body that Content-Length announces until its
    // time ran out.
    const auto head = client.send(requestBytes("HEAD", "/folders"), true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-length"), get.header("content-length"));
    // No body follows the head: the next request's answer is the next thing on the connection.
    const auto next = client.send(requestBytes("GET", "/health"));
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, R"({"ok":true,"app":"tavrino"})");
}

TEST_F(ApiGuardsTest, BadBodiesAre400AndWriteNothing)
{
    struct Case
    {
        QByteArray path;
        QByteArray body;
        QByteArray error;
    };
    // The first three are not objects: broken text, an array and a string. 1e30 is a valid JSON
    // number but far beyond any integer type, and 18446744073709551615 is 2^64 - 1, which fits an
    // unsigned 64-bit integer but not a signed one.
    const QList<Case> cases {
        {"/folders", "not json", "body must be a JSON object"},
        {"/folders", "[1]", "body must be a JSON object"},
        {"/folders", "\"text\"", "body must be a JSON object"},
        {"/folders", R"({"name":5})", "name must be text"},
        {"/folders", R"({"name":"a","colorIndex":"red"})", "colorIndex must be a number"},
        {"/folders", R"({"name":"a","colorIndex":1e30})", "colorIndex must be an integer in range"},
        {"/folders", R"({"name":"a","colorIndex":18446744073709551615})",
            "colorIndex must be an integer in range"},
        {"/boards", R"({"name":"b","columns":["a",1]})", "columns must be an array of texts"},
        {"/events", R"({"title":"t","date":"2026-01-01","isAllDay":"yes"})",
            "isAllDay must be a boolean"},
        // Nested past the limits: refused before a document is built.
        {"/folders", QByteArray(100, '[') + QByteArray(100, ']'), "body must be a JSON object"},
    };
    const auto before = profileFiles();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.left(60).toStdString());
        const auto answer = call("POST", c.path, c.body);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.json()["error"], c.error.toStdString());
    }
    EXPECT_EQ(profileFiles(), before);
    // The files are checked above; this checks the list the store holds in memory.
    EXPECT_TRUE(stores().folders().value().isEmpty());
}

TEST_F(ApiGuardsTest, AnEmptyBodyIsAnEmptyObject)
{
    // The empty body gets past the JSON check and fails only at the missing name, with the route's
    // own message.
    EXPECT_EQ(call("POST", "/folders").body, R"({"error":"name required"})");
}

// A request over the body limit is refused from its head, before its body is sent, and the
// connection ends.
TEST_F(ApiGuardsTest, LargeRequestsAreRefusedOnTheSocket)
{
    const auto before = profileFiles();
    {
        Client client(port());
        // Announces 64 MiB and sends none of it, so the answer can only come from the head.
        const auto answer = client.send("POST /folders HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                        "Content-Length: 67108864\r\n\r\n");
        EXPECT_EQ(answer.status, 413);
        EXPECT_EQ(answer.body, R"({"error":"body too large"})");
        EXPECT_TRUE(client.waitClosed());
    }
    {
        // Chunked: counted as it arrives.
        Client client(port());
        client.socket().write("POST /folders HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n");
        // A chunk starts with its size in hexadecimal: 64 * 1024 is written as "10000".
        const QByteArray chunk
            = QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, ' ') + "\r\n";
        // These 16 chunks and the one passed to send() make 17 * 64 KiB = 1088 KiB. No closing
        // zero chunk follows, so the refusal has to come while the body is still arriving.
        for (int i = 0; i < 16; ++i)
            client.socket().write(chunk);
        const auto answer = client.send(chunk);
        EXPECT_EQ(answer.status, 413);
        EXPECT_TRUE(client.waitClosed());
    }
    {
        Client client(port());
        // Here the head itself is too big: one header of 20 KiB gives 431 where an oversized body
        // gives 413.
        const auto answer
            = client.send("GET /folders HTTP/1.1\r\nX: " + QByteArray(20 * 1024, 'a') + "\r\n\r\n");
        EXPECT_EQ(answer.status, 431);
        EXPECT_TRUE(client.waitClosed());
    }
    EXPECT_EQ(profileFiles(), before);
    // A body within the limit passes, also chunked.
    Client client(port());
    // The chunk size "c" is 12, the length of {"name":"F"}, and the chunk of size 0 ends the body.
    const auto ok = client.send("POST /folders HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n"
                                "c\r\n{\"name\":\"F\"}\r\n0\r\n\r\n");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(stores().folders().value().size(), 1);
}

// Requests one after the other on one connection are each measured from their own head.
TEST_F(ApiGuardsTest, PipelinedRequestsAreEachMeasured)
{
    // Spaces after a JSON value are allowed, so they add size without changing the meaning. Each
    // request is just over 900 KiB and passes alone; counted together they would be about 1800
    // KiB, more than the chunked body refused above.
    const QByteArray body(900 * 1024, ' ');
    Client client(port());
    // Written without reading, so both requests are on their way before the first answer is taken.
    client.socket().write(requestBytes("POST", "/folders", R"({"name":"A"})" + body));
    const auto first = client.send(requestBytes("POST", "/folders", R"({"name":"B"})" + body));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.json()["folder"]["name"], "A");
    // Sends nothing: the second answer belongs to the request already written, and part of it may
    // be waiting in the client's buffer.
    const auto second = client.send({});
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(stores().folders().value().size(), 2);
}

TEST_F(ApiGuardsTest, ConnectionsOfAnotherUserAreClosedUnread)
{
    // The server from SetUp is already listening, so it is stopped, given the lookup and started
    // again. The client asks for port() only after that, as the port may have changed.
    m_api->stop();
    int lookups = 0;
    m_api->setOwnerLookup(
        [&lookups](const ConnectionEnds &) -> std::optional<uid_t> {
            ++lookups;
            // Any id other than the 1000 passed below as the server's own user will do.
            return 4242;
        },
        1000);
    m_api->start();
    const auto before = profileFiles();
    Client client(port());
    const auto answer = client.send(requestBytes("POST", "/folders", R"({"name":"F"})"));
    // Status 0 with closed set means that the connection ended without even an error answer.
    EXPECT_EQ(answer.status, 0);
    EXPECT_TRUE(answer.closed);
    // One connection costs one lookup, which also proves that the lookup was what decided.
    EXPECT_EQ(lookups, 1);
    EXPECT_TRUE(stores().folders().value().isEmpty());
    EXPECT_EQ(profileFiles(), before);
}

} // namespace
} // namespace tav::api
