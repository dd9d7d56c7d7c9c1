// The live client against a scripted WebSocket server on 127.0.0.1: what it sends and in which
// order, the coalescing, the reconnect back-off, and frames from a hostile server.

#include "scripted_live_server.h"

#include "../sync/log_capture.h"
#include "services/sync/live/live_client.h"
#include "services/sync/presence/presence_state.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace tav::sync {
namespace {

using testing::ScriptedLiveServer;

const QString kSpace = QStringLiteral("S1");

// A client whose callbacks feed a presence state, counting its changes.
struct Harness
{
    explicit Harness(const QString &url, const QString &token = QStringLiteral("secret-token"))
    {
        QObject::connect(&presence, &NotifierBase::changed, [this] { ++changes; });
        LiveClient::Callbacks callbacks;
        callbacks.onPresence = [this](const QString &space, const QList<PresencePeer> &peers) {
            presence.updatePeers(space, peers);
        };
        callbacks.onCursor
            = [this](const QString &space, qint64 client, const std::optional<QPointF> &p,
                  const std::optional<QRectF> &v,
                  double zoom) { presence.updatePeerCursor(space, client, p, v, zoom); };
        callbacks.onDraft = [this](const QString &space, qint64 client, const ItemDraft &d) {
            presence.updateItemDraft(space, client, d);
        };
        callbacks.onMarquee
            = [this](const QString &space, qint64 client, const std::optional<QRectF> &box) {
                  presence.updateMarquee(space, client, box);
              };
        callbacks.onLink
            = [this](const QString &space, qint64 client, const std::optional<LinkPreview> &link) {
                  presence.updateLinkPreview(space, client, link);
              };
        callbacks.onChanged = [this](const QString &space) { changed.append(space); };
        callbacks.onRemoved = [this](const QString &space) { removed.append(space); };
        callbacks.isKnownSpace = [](const QString &space) { return space == kSpace; };
        client = std::make_unique<LiveClient>(url, token, std::move(callbacks));
        QObject::connect(client.get(), &LiveClient::frameReceived, [this] { ++frames; });
    }

    PresenceNotifier presence;
    std::unique_ptr<LiveClient> client;
    int changes = 0;
    int frames = 0;
    QStringList changed;
    QStringList removed;
};

bool waitFor(const std::function<bool()> &pred, int ms = 5'000)
{
    return QTest::qWaitFor(pred, ms);
}

TEST(LiveClient, EveryConnectionStartsWithHelloWatchAndTheLastPresence)
{
    ScriptedLiveServer server;
    ASSERT_TRUE(server.listen());
    Harness h(server.url());
    h.client->connectSocket();
    // Written at once, while the handshake still runs: the client keeps them in order.
    h.client->setWatchedSpaces({kSpace});
    h.client->sendPresence({}, std::nullopt, QStringLiteral("home"), std::nullopt, kSpace);
    h.client->sendPresence({}, std::nullopt, QStringLiteral("home"), std::nullopt, kSpace);
    ASSERT_TRUE(waitFor([&] { return server.received.size() >= 3; }));
    // An ended marquee goes out at once, behind whatever the client had sent: the second
    // presence, had it gone out, would come before it.
    h.client->sendMarquee(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return server.received.size() >= 4; }));
    EXPECT_EQ(server.types(), QStringList({"hello", "watch", "presence", "marquee"}));
    EXPECT_EQ(
        server.received.first(), QStringLiteral(R"({"type":"hello","token":"secret-token"})"));

    // The server goes away and comes back: the same three again.
    server.received.clear();
    server.closeAll();
    ASSERT_TRUE(waitFor([&] { return h.client->reconnectDelaySeconds().has_value(); }));
    h.client->reconnectNow();
    ASSERT_TRUE(server.waitForConnections(2));
    ASSERT_TRUE(waitFor([&] { return server.received.size() >= 3; }));
    EXPECT_EQ(server.types(), QStringList({"hello", "watch", "presence"}));
    EXPECT_TRUE(server.received[2].contains(QLatin1String(R"("area":"home")")));
}

TEST(LiveClient, WithoutATeamSpaceOnlyHelloGoesOut)
{
    ScriptedLiveServer server;
    ASSERT_TRUE(server.listen());
    Harness h(server.url());
    h.client->connectSocket();
    h.client->setWatchedSpaces({});
    ASSERT_TRUE(server.waitForConnections(1));
    ASSERT_TRUE(waitFor([&] { return h.client->isOpen() && !server.received.isEmpty(); }));
    // A marker sent now comes right behind what the connect sent.
    h.client->sendMarquee(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return server.received.size() >= 2; }));
    EXPECT_EQ(server.types(), QStringList({"hello", "marquee"}));
}

TEST(LiveClient, PresenceChangedWhileDisconnectedGoesOutAfterTheNextConnect)
{
    ScriptedLiveServer server;
    ASSERT_TRUE(server.listen());
    Harness h(server.url());
    // No socket yet: nothing can be sent, but the newest presence is kept.
    h.client->sendPresence({}, std::nullopt, QStringLiteral("home"), std::nullopt, kSpace);
    h.client->sendPresence({QStringLiteral("n")}, model::PeerActivity::selected,
        QStringLiteral("brainstorm"), QStringLiteral("b"), kSpace);
    h.client->connectSocket();
    ASSERT_TRUE(waitFor([&] { return server.received.size() >= 2; }));
    EXPECT_EQ(server.types(), QStringList({"hello", "presence"}));
    EXPECT_TRUE(server.received[1].contains(QLatin1String(R"("docId":"b")")));
}

TEST(LiveClient, CoalescesPointerAndPreviewsAndSendsEndsAtOnce)
{
    ScriptedLiveServer server;
    ASSERT_TRUE(server.listen());
    Harness h(server.url());
    h.client->connectSocket();
    ASSERT_TRUE(waitFor([&] { return h.client->isOpen() && server.received.size() >= 1; }));
    server.received.clear();

    // Three moves within one window (the window cannot end while the test does not run the
    // event loop): one message with the third position, and nothing after it (the ended
    // marquee goes out at once, behind it).
    for (int i = 1; i <= 3; ++i)
        h.client->sendCursor(QPointF(i, i), std::nullopt, 1);
    ASSERT_TRUE(waitFor([&] { return server.received.size() >= 1; }));
    h.client->sendMarquee(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return server.received.size() >= 2; }));
    EXPECT_EQ(server.received,
        QStringList({R"({"type":"cursor","x":3.0,"y":3.0,"viewport":null})",
            R"({"type":"marquee","box":null})"}));

    // A cursor without a position waits its turn like any other: an end sent after it passes
    // it.
    server.received.clear();
    h.client->sendCursor(std::nullopt, std::nullopt, 1);
    h.client->sendMarquee(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return server.received.size() >= 2; }));
    EXPECT_EQ(server.received,
        QStringList({R"({"type":"marquee","box":null})",
            R"({"type":"cursor","x":null,"y":null,"viewport":null})"}));

    // A rectangle ended within the window: only the end, and nothing after it.
    server.received.clear();
    h.client->sendMarquee(QRectF(0, 0, 5, 5));
    h.client->sendMarquee(std::nullopt);
    LinkPreview link;
    link.fromId = QStringLiteral("a");
    h.client->sendLink(link);
    h.client->sendLink(std::nullopt);
    ItemDraft draft;
    draft.itemId = QStringLiteral("n");
    draft.x = 4;
    h.client->sendDraft(draft);
    h.client->sendDraft(ItemDraft {QStringLiteral("n"), {}, {}, {}, {}, {}, {}, {}, {}, {}});
    // A cursor's window starts after theirs and ends after theirs: had a rectangle, a link or
    // a draft still waited, it would come before the cursor.
    h.client->sendCursor(QPointF(7, 7), std::nullopt, 1);
    ASSERT_TRUE(waitFor([&] { return server.received.size() >= 4; }));
    EXPECT_EQ(server.received,
        QStringList({R"({"type":"marquee","box":null})", R"({"type":"link"})",
            R"({"type":"draft","itemId":"n","x":null,"y":null,"width":null,"height":null,"rotation":null,"columnId":null,"index":null,"colorIndex":null,"fillColorIndex":null})",
            R"({"type":"cursor","x":7.0,"y":7.0,"viewport":null})"}));
}

TEST(LiveClient, NothingLeavesAfterDisposal)
{
    ScriptedLiveServer server;
    ASSERT_TRUE(server.listen());
    Harness h(server.url());
    h.client->connectSocket();
    ASSERT_TRUE(waitFor([&] { return h.client->isOpen() && !server.received.isEmpty(); }));
    server.received.clear();
    h.client->sendCursor(QPointF(1, 1), std::nullopt, 1); // pending
    h.client->disposeLiveClient();
    h.client->sendCursor(QPointF(2, 2), std::nullopt, 1);
    h.client->sendMarquee(std::nullopt);
    h.client->sendPresence({}, std::nullopt, QStringLiteral("x"), std::nullopt, std::nullopt);
    h.client->setWatchedSpaces({kSpace});
    h.client->connectSocket();
    EXPECT_FALSE(h.client->hasSocket());
    EXPECT_FALSE(h.client->reconnectDelaySeconds());
    // Once the server saw the connection end, whatever was sent on it has arrived.
    ASSERT_TRUE(
        waitFor([&] { return server.last()->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(server.received.isEmpty());
    EXPECT_EQ(server.connections(), 1);
}

TEST(LiveClient, BackOffDoublesToFifteenSecondsAndAnyFrameResetsIt)
{
    // A port nobody listens on, for now.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    Harness h(QStringLiteral("http://127.0.0.1:%1").arg(port));
    h.client->connectSocket();
    QList<int> delays;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(waitFor([&] { return h.client->reconnectDelaySeconds().has_value(); }));
        delays.append(*h.client->reconnectDelaySeconds());
        h.client->reconnectNow();
    }
    EXPECT_EQ(delays, QList<int>({1, 2, 4, 8, 15, 15}));

    // Connected but silent: no reset.
    ASSERT_TRUE(waitFor([&] { return h.client->reconnectDelaySeconds().has_value(); }));
    ScriptedLiveServer server;
    ASSERT_TRUE(server.listen(port));
    h.client->reconnectNow();
    ASSERT_TRUE(server.waitForConnections(1));
    server.closeAll();
    ASSERT_TRUE(waitFor([&] { return h.client->reconnectDelaySeconds().has_value(); }));
    EXPECT_EQ(*h.client->reconnectDelaySeconds(), 15);

    // One frame, even one that is no JSON, brings the delay back to 1 second.
    h.client->reconnectNow();
    ASSERT_TRUE(server.waitForConnections(2));
    server.send(QStringLiteral("no json"));
    ASSERT_TRUE(waitFor([&] { return h.frames == 1; }));
    server.closeAll();
    ASSERT_TRUE(waitFor([&] { return h.client->reconnectDelaySeconds().has_value(); }));
    EXPECT_EQ(*h.client->reconnectDelaySeconds(), 1);
}

// The connection is reported up once the server answered the handshake, not on each attempt
// while it refuses connections.
TEST(LiveClient, TheConnectionIsReportedUpOnlyOnceTheServerAnswered)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    testing::LogCapture log;
    const auto count = [&](const QString &message) {
        return log.entries().count(QStringLiteral("INFO  ") + message);
    };
    Harness h(QStringLiteral("http://127.0.0.1:%1").arg(port));
    h.client->connectSocket();
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(waitFor([&] { return h.client->reconnectDelaySeconds().has_value(); }));
        h.client->reconnectNow();
    }
    ASSERT_TRUE(waitFor([&] { return h.client->reconnectDelaySeconds().has_value(); }));
    EXPECT_EQ(count(QStringLiteral("Live-Verbindung steht")), 0) << log.text().toStdString();
    EXPECT_GE(
        count(QStringLiteral("Live-Verbindung wird aufgebaut: ws://127.0.0.1:%1/live").arg(port)),
        4);

    ScriptedLiveServer server;
    ASSERT_TRUE(server.listen(port));
    h.client->reconnectNow();
    ASSERT_TRUE(server.waitForConnections(1));
    ASSERT_TRUE(waitFor([&] { return h.client->isOpen(); }));
    EXPECT_TRUE(waitFor([&] { return count(QStringLiteral("Live-Verbindung steht")) == 1; }))
        << log.text().toStdString();
}

TEST(LiveClient, AHandshakeThatNeverEndsCountsAsAFailedConnect)
{
    // A server that takes the connection and never answers the upgrade.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            accepted.append(socket);
    });
    Harness h(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    h.client->setTimings({.pingMs = 20'000, .coalesceMs = 40, .handshakeMs = 100});
    h.client->connectSocket();
    ASSERT_TRUE(waitFor([&] { return accepted.size() == 1; }));
    EXPECT_FALSE(h.client->reconnectDelaySeconds().has_value());
    // Reports made meanwhile wait for the handshake, not for ever.
    h.client->sendCursor(QPointF(1, 2), std::nullopt, 1.0);
    ASSERT_TRUE(waitFor([&] { return h.client->reconnectDelaySeconds().has_value(); }, 2'000));
    EXPECT_FALSE(h.client->hasSocket());
    EXPECT_EQ(*h.client->reconnectDelaySeconds(), 1);
    h.client->reconnectNow();
    EXPECT_TRUE(waitFor([&] { return accepted.size() == 2; }));
}

TEST(LiveClient, HostileFramesAreDroppedWholeAndTheConnectionStays)
{
    ScriptedLiveServer server;
    ASSERT_TRUE(server.listen());
    Harness h(server.url());
    h.client->connectSocket();
    ASSERT_TRUE(server.waitForConnections(1));
    server.send(QStringLiteral(
        R"({"type":"presence","spaceId":"S1","peers":[{"clientId":1,"userId":"u1","name":"Bo","x":5,"y":6}]})"));
    ASSERT_TRUE(waitFor([&] { return h.changes == 1; }));
    const PresenceState before = h.presence.value();

    // A valid peer whose unknown key holds arrays nested to the given depth in all.
    const auto nested = [](int depth) {
        std::string text
            = R"({"type":"presence","spaceId":"S1","peers":[{"clientId":1,"x":7,"y":7,"extra":)";
        // The message itself, the list and the peer are three levels.
        for (int i = 3; i < depth; ++i)
            text += "[";
        text += "1";
        for (int i = 3; i < depth; ++i)
            text += "]";
        return QString::fromStdString(text + "}]}");
    };
    QStringList ids;
    for (int i = 0; i < 1001; ++i)
        ids.append(QStringLiteral("\"i%1\"").arg(i));
    const QString hostile[] = {
        QStringLiteral("not json"),
        QStringLiteral("[1,2]"),
        QStringLiteral(R"({"type":"presence","spaceId":5,"peers":[]})"),
        QStringLiteral(R"({"type":"cursor","spaceId":"S1","clientId":1e300,"x":1,"y":1})"),
        QStringLiteral(R"({"type":"cursor","spaceId":"S1","clientId":1,"x":1e308,"y":1})"),
        QStringLiteral(
            R"({"type":"marquee","spaceId":"S1","clientId":1,"box":{"x":0,"y":0,"w":-1,"h":1}})"),
        QStringLiteral(R"({"type":"presence","spaceId":"S1","peers":[{"clientId":1,"name":"%1"}]})")
            .arg(QString(301, u'n')),
        QStringLiteral(
            R"({"type":"presence","spaceId":"S1","peers":[{"clientId":1,"activeItemIds":[%1]}]})")
            .arg(ids.join(u',')),
        nested(20),
        QStringLiteral(R"({"type":"presence","spaceId":"S9","peers":[]})"),
        QStringLiteral(
            R"({"type":"cursor","spaceId":"S1","clientId":1,"x":1,"y":1,"viewport":{"x":0,"y":0,"w":1,"h":1,"zoom":0}})"),
        QStringLiteral(
            R"({"type":"presence","spaceId":"S1","peers":[{"clientId":1,"x":7,"y":7}],"pad":"%1"})")
            .arg(QString(17 << 20, u'n')),
    };
    for (const QString &frame : hostile)
        server.send(frame);
    server.send(QStringLiteral(R"({"type":"cursor","spaceId":"S1","clientId":1,"x":9,"y":9})"));
    ASSERT_TRUE(waitFor([&] { return h.changes == 2; }, 10'000));
    EXPECT_EQ(h.frames, int(std::size(hostile)) + 2);
    EXPECT_TRUE(h.client->isOpen());
    EXPECT_EQ(server.connections(), 1);
    // Only the last, valid frame changed anything.
    PresenceState expected = before;
    expected.peers[kSpace][0].cursor = QPointF(9, 9);
    expected.peers[kSpace][0].seenAt = h.presence.value().peers[kSpace][0].seenAt;
    EXPECT_EQ(h.presence.value().peers, expected.peers);

    // A frame nested 16 deep is still read.
    server.send(nested(16));
    ASSERT_TRUE(waitFor([&] { return h.changes == 3; }));
}

// Leaving a removed space writes to the storage, which can fail: the failure is logged, and the
// client reads on (an exception out of the socket's slot would end the program).
TEST(LiveClient, AFailureInWhatAMessageSetsOffIsLoggedAndTheClientReadsOn)
{
    testing::LogCapture log;
    ScriptedLiveServer server;
    ASSERT_TRUE(server.listen());
    QStringList changed;
    LiveClient::Callbacks callbacks;
    callbacks.onRemoved = [](const QString &) { throw std::runtime_error("disk full"); };
    callbacks.onChanged = [&changed](const QString &space) { changed.append(space); };
    callbacks.isKnownSpace = [](const QString &space) { return space == kSpace; };
    LiveClient client(server.url(), QStringLiteral("secret-token"), std::move(callbacks));
    client.connectSocket();
    ASSERT_TRUE(server.waitForConnections(1));
    server.send(QStringLiteral(R"({"type":"removed","spaceId":"S1"})"));
    server.send(QStringLiteral(R"({"type":"changed","spaceId":"S1"})"));
    ASSERT_TRUE(waitFor([&] { return !changed.isEmpty(); }));
    EXPECT_TRUE(client.isOpen());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Live-Nachricht nicht verarbeitet")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("disk full")));
}

TEST(LiveClient, TheTokenStaysOutOfTheAddressAndTheLogAndOffPlainRemoteLinks)
{
    testing::LogCapture log;
    ScriptedLiveServer server;
    ASSERT_TRUE(server.listen());
    Harness local(server.url(), QStringLiteral("tok-123"));
    local.client->connectSocket();
    ASSERT_TRUE(server.waitForConnections(1));
    EXPECT_FALSE(server.last()->requestUrl().toString().contains(QLatin1String("tok-123")));

    // ws:// to another machine: nothing is opened at all.
    Harness remote(QStringLiteral("http://sync.example.com:1"), QStringLiteral("tok-123"));
    remote.client->connectSocket();
    EXPECT_FALSE(remote.client->hasSocket());
    EXPECT_FALSE(remote.client->reconnectDelaySeconds());
    EXPECT_FALSE(log.text().contains(QLatin1String("tok-123")));
    EXPECT_TRUE(log.text().contains(QLatin1String("Live-Verbindung wird aufgebaut")));
}

} // namespace
} // namespace tav::sync
