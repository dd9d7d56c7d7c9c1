#include "test_support.h"

#include <QElapsedTimer>
#include <QTimer>

namespace tav::server::test {
namespace {

bool isPresence(const Json &m)
{
    return m.value("type", "") == "presence";
}

// Ann, Bob and Cat in one space, with small live limits.
class LiveLimitsTest : public ServerTest
{
protected:
    void configure(ServerConfig &config) override
    {
        config.live.maxConnectionsPerAccount = 2;
        config.live.maxConnectionsPerSpace = 3;
        config.live.maxPresenceBytes = 1024;
        config.live.presenceIntervalMs = 250;
    }

    void SetUp() override
    {
        ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
        bob = signUp(QStringLiteral("Bob"), QStringLiteral("bob@example.com"));
        cat = signUp(QStringLiteral("Cat"), QStringLiteral("cat@example.com"));
        space = createSpace(ann.email);
        join(bob.token, space.inviteCode);
        join(cat.token, space.inviteCode);
    }

    std::unique_ptr<LiveClient> connect(const Account &who)
    {
        auto client = std::make_unique<LiveClient>(liveUrl(*m_server));
        EXPECT_TRUE(client->signIn(who.token));
        return client;
    }

    Json presence(const std::string &docId, int itemIds = 0)
    {
        Json ids = Json::array();
        for (int i = 0; i < itemIds; ++i)
            ids.push_back("item-" + std::to_string(i) + "-0123456789");
        return Json {{"type", "presence"}, {"spaceId", space.id.toStdString()},
            {"area", "brainstorm"}, {"docId", docId}, {"activeItemIds", ids},
            {"activity", nullptr}};
    }

    // Waits for a presence list in which the peer of the name shows the document.
    static bool seesDoc(LiveClient &client, const std::string &name, const std::string &docId)
    {
        return client
            .waitFor([&](const Json &m) {
                if (!isPresence(m))
                    return false;
                for (const Json &peer : m["peers"]) {
                    if (peer["name"] == name && peer["docId"] == docId)
                        return true;
                }
                return false;
            })
            .has_value();
    }

    Account ann, bob, cat;
    CreatedSpace space;
};

TEST_P(LiveLimitsTest, OneAccountHasALimitedNumberOfConnections)
{
    auto first = connect(ann);
    auto second = connect(ann);
    first->send(presence("d1"));
    ASSERT_TRUE(first->waitFor(isPresence));
    auto third = connect(ann);
    ASSERT_TRUE(waitUntil([&] { return third->isClosed(); }));
    EXPECT_EQ(third->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    // The others are untouched, and a place comes free when one closes.
    EXPECT_FALSE(first->isClosed());
    EXPECT_FALSE(second->isClosed());
    auto bobs = connect(bob);
    bobs->send(presence("d2"));
    EXPECT_TRUE(seesDoc(*first, "Bob", "d2"));
    second.reset();
    ASSERT_TRUE(waitUntil([&] { return m_server->liveConnectionCount() == 2; }));
    auto fourth = connect(ann);
    fourth->send(presence("d3"));
    EXPECT_TRUE(seesDoc(*bobs, "Ann", "d3"));
    EXPECT_FALSE(fourth->isClosed());
}

TEST_P(LiveLimitsTest, OversizedPresenceIsRefusedAndAFullSpaceTakesNoMore)
{
    auto a = connect(ann);
    auto b = connect(bob);
    a->send(presence("a1"));
    b->send(presence("b1"));
    ASSERT_TRUE(seesDoc(*a, "Bob", "b1"));
    // Far more selected items than one entry may hold: Ann keeps seeing Bob's last presence.
    b->send(presence("too-big", 60));
    b->send(presence("b2", 2));
    ASSERT_TRUE(seesDoc(*a, "Bob", "b2"));
    for (const Json &m : a->received()) {
        if (isPresence(m)) {
            for (const Json &peer : m["peers"])
                EXPECT_NE(peer["docId"], "too-big");
        }
    }

    // The space holds three connections: Ann's second is the last to get in, Cat stays out.
    auto a2 = connect(ann);
    a2->send(Json {{"type", "watch"}, {"spaces", {space.id.toStdString()}}});
    ASSERT_TRUE(a2->waitFor(isPresence));
    auto c = connect(cat);
    c->send(presence("c1"));
    c->send(Json {{"type", "watch"}, {"spaces", {space.id.toStdString()}}});
    a->send(presence("a2"));
    ASSERT_TRUE(seesDoc(*b, "Ann", "a2"));
    EXPECT_EQ(c->count("presence"), 0);
    for (const Json &m : b->received()) {
        if (isPresence(m)) {
            for (const Json &peer : m["peers"])
                EXPECT_NE(peer["name"], "Cat");
        }
    }
}

TEST_P(LiveLimitsTest, PresenceListsOfASpaceAreCoalesced)
{
    auto a = connect(ann);
    auto b = connect(bob);
    a->send(presence("a1"));
    b->send(presence("b0"));
    ASSERT_TRUE(seesDoc(*a, "Bob", "b0"));
    ASSERT_TRUE(seesDoc(*b, "Ann", "a1"));
    a->clear();
    b->clear();
    // Ten changes in a burst reach Ann as at most two lists (one at once, one with the newest
    // state when the interval is over), never as ten.
    for (int i = 1; i <= 10; ++i)
        b->send(presence("b" + std::to_string(i)));
    ASSERT_TRUE(seesDoc(*a, "Bob", "b10"));
    int lists = 1;
    for (const Json &m : a->received())
        lists += isPresence(m) ? 1 : 0;
    EXPECT_LE(lists, 2);
    // Bob's own list did not change, so he gets none for his own moves.
    EXPECT_EQ(b->count("presence"), 0);
}

INSTANTIATE_TEST_SUITE_P(Storage, LiveLimitsTest, ::testing::Values(Backend::SQLite), backendName);

// A cursor whose list of 200 texts makes it about 50 KB: within every limit of a message, and
// passed on without the key the relay does not know.
Json paddedCursor(int x)
{
    Json pad = Json::array();
    for (int i = 0; i < 200; ++i)
        pad.push_back(std::string(250, 'p'));
    return Json {{"type", "cursor"}, {"x", x}, {"y", 0}, {"pad", pad}};
}

class LiveInputTest : public LiveLimitsTest
{
protected:
    void configure(ServerConfig &config) override
    {
        LiveLimitsTest::configure(config);
        config.live.maxBytesPerSecond = 120 * 1024;
    }

    // Sends small cursors until one with x = marker reaches the receiver: every message sent
    // before it has been read or dropped by then.
    bool sync(LiveClient &from, LiveClient &to, int marker)
    {
        QTimer again;
        QObject::connect(&again, &QTimer::timeout, [&] {
            from.send(Json {{"type", "cursor"}, {"x", marker}, {"y", 0}});
        });
        again.start(100);
        return to
            .waitFor(
                [&](const Json &m) { return m.value("type", "") == "cursor" && m["x"] == marker; },
                10'000)
            .has_value();
    }
    static int cursorsBelow(const LiveClient &client, int limit)
    {
        int n = 0;
        for (const Json &m : client.received())
            n += m.value("type", "") == "cursor" && m["x"].get<int>() < limit ? 1 : 0;
        return n;
    }
};

TEST_P(LiveInputTest, BeforeHelloOnlyASmallHelloIsRead)
{
    // An object of many keys as the first message ends the connection without being read.
    Json object = Json::object();
    for (int i = 0; i < 2500; ++i)
        object["key-" + std::to_string(i)] = i;
    const qint64 before = m_server->liveMessagesRead();
    LiveClient junk(liveUrl(*m_server));
    ASSERT_TRUE(junk.open());
    junk.send(object);
    ASSERT_TRUE(waitUntil([&] { return junk.isClosed(); }));
    // Small messages before hello are looked at only to see whether they are one.
    LiveClient early(liveUrl(*m_server));
    ASSERT_TRUE(early.open());
    early.send(Json {{"type", "cursor"}, {"x", 1}, {"y", 1}});
    ASSERT_TRUE(early.signIn(ann.token));
    early.send(Json {{"type", "watch"}, {"spaces", {space.id.toStdString()}}});
    ASSERT_TRUE(early.waitFor(isPresence));
    EXPECT_EQ(m_server->liveMessagesRead() - before, 3) << "cursor, hello and watch are read";
}

TEST_P(LiveInputTest, TheLimitOfAConnectionCountsBytes)
{
    auto a = connect(ann);
    auto b = connect(bob);
    a->send(presence("a"));
    b->send(presence("b"));
    ASSERT_TRUE(seesDoc(*a, "Bob", "b"));
    ASSERT_TRUE(seesDoc(*b, "Ann", "a"));
    // Eight messages of 50 KB in a burst: eight messages are few, but 400 KB are more than a
    // connection may send in a second (and less than the four times that ends it).
    for (int i = 0; i < 8; ++i)
        a->send(paddedCursor(i));
    ASSERT_TRUE(sync(*a, *b, 1'000'000));
    const int passed = cursorsBelow(*b, 10);
    EXPECT_GE(passed, 1);
    EXPECT_LE(passed, 4);
    // Four times the share in a second is no client of ours: the connection ends.
    for (int i = 0; i < 12; ++i)
        a->send(paddedCursor(i));
    EXPECT_TRUE(waitUntil([&] { return a->isClosed(); }));
}

TEST_P(LiveInputTest, ObjectsOfManyKeysAreDroppedBeforeTheyAreBuilt)
{
    auto a = connect(ann);
    auto b = connect(bob);
    a->send(presence("a"));
    b->send(presence("b"));
    ASSERT_TRUE(seesDoc(*a, "Bob", "b"));
    Json keys = Json::object();
    for (int i = 0; i < 3000; ++i)
        keys["k" + std::to_string(i)] = 0;
    a->send(Json {{"type", "cursor"}, {"x", 1}, {"y", 1}, {"pad", keys}});
    a->send(Json {{"type", "cursor"}, {"x", 2}, {"y", 1}, {"pad", {1, 2, 3}}});
    ASSERT_TRUE(sync(*a, *b, 1'000'000));
    EXPECT_EQ(cursorsBelow(*b, 2), 0) << "the cursor of 3,000 keys was passed on";
    EXPECT_EQ(cursorsBelow(*b, 3), 1);
}

TEST_P(LiveInputTest, WatchListsAreCappedAndCheckedWithoutAQuery)
{
    const CreatedSpace second = createSpace(ann.email);
    auto a = connect(ann);
    const Json watchFirst = {{"type", "watch"}, {"spaces", {space.id.toStdString()}}};
    a->send(watchFirst);
    ASSERT_TRUE(a->waitFor(isPresence));
    // Fifty watches of the account's own space cost no database work.
    const qint64 jobs = m_server->storageJobCount();
    for (int i = 0; i < 50; ++i)
        a->send(watchFirst);
    a->send(Json {{"type", "watch"}, {"spaces", Json::array()}});
    a->send(watchFirst);
    ASSERT_TRUE(a->waitFor(isPresence));
    EXPECT_EQ(m_server->storageJobCount(), jobs);

    // A list longer than the cap is not looked at: the watch before it stays.
    Json many = Json::array({space.id.toStdString()});
    for (int i = 0; i < 255; ++i)
        many.push_back("space-" + std::to_string(i));
    many.push_back(second.id.toStdString());
    a->send(Json {{"type", "watch"}, {"spaces", many}});
    const Json board = Json::array({Json {{"id", "b"}}});
    for (const QString &id : {second.id, space.id}) {
        ASSERT_EQ(m_http
                      ->post(QStringLiteral("/spaces/%1/push").arg(id),
                          Json {{"since", 0}, {"upserts", {{"boards", board}}}}, ann.token)
                      .status,
            200);
    }
    const auto changed = a->waitForType("changed");
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)["spaceId"], space.id.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Storage, LiveInputTest, ::testing::Values(Backend::SQLite), backendName);

// 500 live connections present in one space.
class LargeSpaceTest : public ServerTest
{
protected:
    void configure(ServerConfig &config) override
    {
        config.live.maxConnectionsPerAccount = 1000;
        config.live.maxConnectionsPerSpace = 1000;
        config.guard.maxConnectionsPerAddress = 2000;
        config.live.presenceIntervalMs = 100;
        config.live.presenceBytesPerSecond = 32 * 1024;
    }
};

TEST_P(LargeSpaceTest, PresenceListsGrowOnlyLinearlyWithTheMembers)
{
    constexpr int kConnections = 500;
    const Account ann = signUp(QStringLiteral("A"), QStringLiteral("ann@example.com"));
    const CreatedSpace space = createSpace(ann.email);
    const QString presence = QStringLiteral(R"({"type":"presence","spaceId":"%1","area":"b",)"
                                            R"("docId":"%2","activeItemIds":[],"activity":null})");
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    std::vector<int> lists(kConnections, 0);
    QString newestOfFirst;
    for (int i = 0; i < kConnections; ++i) {
        auto socket = std::make_unique<QWebSocket>();
        QWebSocket *raw = socket.get();
        QObject::connect(raw, &QWebSocket::connected, raw, [&, raw] {
            raw->sendTextMessage(QStringLiteral(R"({"type":"hello","token":"%1"})").arg(ann.token));
            raw->sendTextMessage(presence.arg(space.id, QStringLiteral("d")));
        });
        QObject::connect(raw, &QWebSocket::textMessageReceived, raw,
            [&lists, &newestOfFirst, i](const QString &m) {
                if (!m.startsWith(QLatin1String(R"({"type":"presence")")))
                    return;
                ++lists[size_t(i)];
                if (i == 0)
                    newestOfFirst = m;
            });
        raw->open(liveUrl(*m_server));
        sockets.push_back(std::move(socket));
    }
    // Everyone is in: the first connection's list holds the 499 others.
    ASSERT_TRUE(waitUntil(
        [&] { return newestOfFirst.count(QLatin1String("\"clientId\"")) == kConnections - 1; },
        60'000));

    // One member moves between documents every 20 ms for a second. Each list of 500 entries
    // goes to 500 connections; sent every 100 ms that is over a hundred megabytes a second.
    const std::vector<int> listsBefore = lists;
    const qint64 bytesBefore = m_server->presenceBytesSent();
    QElapsedTimer elapsed;
    elapsed.start();
    int moves = 0;
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        if (++moves <= 50)
            sockets[1]->sendTextMessage(
                presence.arg(space.id, QStringLiteral("doc-%1").arg(moves)));
    });
    mover.start(20);
    // The others still learn of the last move.
    ASSERT_TRUE(waitUntil(
        [&] { return moves > 50 && newestOfFirst.contains(QLatin1String("doc-50")); }, 30'000));
    mover.stop();
    const qint64 bytes = m_server->presenceBytesSent() - bytesBefore;
    const qint64 listBytes = newestOfFirst.toUtf8().size();
    // At 32 KiB a second per receiver, a list of this size goes out every two seconds or so:
    // what all got is one list each for every such interval, not one for every move.
    const double intervals = double(elapsed.elapsed()) / (1000.0 * listBytes / (32 * 1024)) + 2;
    EXPECT_LE(lists[2] - listsBefore[2], intervals);
    EXPECT_LE(bytes, qint64(intervals * kConnections * listBytes));
    for (auto &socket : sockets)
        socket->abort();
}

INSTANTIATE_TEST_SUITE_P(Storage, LargeSpaceTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
} // namespace tav::server::test
