#include "test_support.h"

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

} // namespace
} // namespace tav::server::test
