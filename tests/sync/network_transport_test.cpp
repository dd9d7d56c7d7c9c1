/*
 * Exercises the network transport over loopback TCP, first directly and then through
 * SyncHttpClient, checking time limit, reply parsing, redirects and a refused connection. Each
 * test stores the callback's result in an optional and lets waitUntil turn the event loop until it
 * is filled. That same loop serves the listener's sockets, so a blocking wait in a test would keep
 * the server from answering. Results are read only after the wait has succeeded.
 */
#include "fake_transport.h"
#include "services/sync/client/sync_error.h"
#include "services/sync/client/sync_http_client.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>

namespace tav::sync {
namespace {

using testing::waitUntil;

// A raw HTTP listener on a free loopback port: records what it receives and answers every
// request with a fixed text (or never, when the text is empty).
class RawServer
{
public:
    explicit RawServer(QByteArray answer = {})
        : m_answer(std::move(answer))
    {
        // Port 0 lets the system pick a free port, so url() has a real port only once this call
        // has succeeded.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received += socket->readAll();
                    // A request may arrive in several pieces, so the blank line ending its headers
                    // is looked for in everything received so far.
                    if (!m_answer.isEmpty() && received.contains("\r\n\r\n")) {
                        socket->write(m_answer);
                        // Closes only after the written answer has gone out, which fits the
                        // "Connection: close" in the scripted replies.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    QByteArray received;

private:
    QTcpServer m_server;
    QByteArray m_answer;
};

TEST(NetworkTransportTest, EndsAnUnansweredRequestAtItsTimeLimit)
{
    RawServer silent;
    auto transport = makeNetworkTransport();
    HttpRequest request;
    request.url = QUrl(silent.url() + "/health");
    // Far below waitUntil's default of 5000 ms, so the transport's limit ends the wait, not the
    // test's.
    request.timeoutMs = 150;
    std::optional<HttpResponse> response;
    transport->send(request, [&](HttpResponse r) { response = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
    ASSERT_TRUE(response->failure);
    EXPECT_EQ(*response->failure, QStringLiteral("Zeitüberschreitung nach 150 ms"));
    EXPECT_TRUE(silent.received.startsWith("GET /health HTTP/1.1"));
}

TEST(NetworkTransportTest, ReadsStatusTypeAndBodyAndOutlivesItsClient)
{
    // The length 15 is the 14 characters of the JSON object plus the newline.
    RawServer server("HTTP/1.1 403 Forbidden\r\nContent-Type: application/json; charset=utf-8\r\n"
                     "Content-Length: 15\r\nConnection: close\r\n\r\n{\"error\":\"no\"}\n");
    std::optional<JsonResult> result;
    {
        // The client is gone before the reply arrives; the request still completes.
        SyncHttpClient client(server.url(), QStringLiteral("tok"));
        client.postJson(
            "/auth/login", Json {{"email", "a@b.c"}}, [&](JsonResult r) { result = std::move(r); });
    }
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    try {
        result->get();
        ADD_FAILURE() << "no error";
    } catch (const SyncError &e) {
        EXPECT_EQ(e.message(), "no");
    }
    // Header names are case-insensitive, so either spelling is accepted.
    EXPECT_TRUE(server.received.contains("authorization: Bearer tok")
        || server.received.contains("Authorization: Bearer tok"));
}

TEST(NetworkTransportTest, NeverCarriesTheTokenToAnotherOrigin)
{
    // Another port is enough to make another origin. The 200 reply means a followed redirect would
    // show up as ok().
    RawServer elsewhere("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    RawServer redirecting("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.url().toUtf8()
        + "/spaces\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    std::optional<JsonResult> result;
    SyncHttpClient(redirecting.url(), QStringLiteral("secret-token"))
        .getJson("/spaces", [&](JsonResult r) { result = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->ok());
    EXPECT_TRUE(redirecting.received.contains("Bearer secret-token"));
    EXPECT_TRUE(elsewhere.received.isEmpty());
}

TEST(NetworkTransportTest, ConnectionRefusedIsUnreachable)
{
    quint16 port = 0;
    {
        // Leaving this block closes the probe, so its port was just free and nothing is expected
        // to listen there.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    std::optional<JsonResult> result;
    std::optional<bool> healthy;
    const SyncHttpClient client(QStringLiteral("http://127.0.0.1:%1").arg(port), std::nullopt);
    client.getJson("/spaces", [&](JsonResult r) { result = std::move(r); });
    client.checkServerHealth([&](bool ok) { healthy = ok; });
    // Both requests run at once and may finish in either order.
    ASSERT_TRUE(waitUntil([&] { return result.has_value() && healthy.has_value(); }));
    EXPECT_FALSE(*healthy);
    try {
        result->get();
        ADD_FAILURE() << "no error";
    } catch (const SyncError &e) {
        EXPECT_EQ(e.message(), "Server not reachable.");
    }
}

} // namespace
} // namespace tav::sync
