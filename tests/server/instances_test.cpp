#include "test_support.h"

#include <QNetworkReply>

namespace tav::server::test {
namespace {

// Two instances over one PostgreSQL database, as behind a load balancer: what happens at one
// reaches the live connections and long polls of the other through LISTEN/NOTIFY.
using InstancesTest = ServerTest;

TEST_P(InstancesTest, NoticesTravelBetweenInstances)
{
    ServerConfig config = baseConfig();
    config.dataDirectory = m_dir.filePath(QStringLiteral("second"));
    std::unique_ptr<Server> second = startServer(config);
    ASSERT_TRUE(second);
    HttpClient secondHttp(baseUrl(*second));

    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const Account bob = signUp(QStringLiteral("Bob"), QStringLiteral("bob@example.com"));
    const CreatedSpace space = createSpace(ann.email);
    join(bob.token, space.inviteCode);

    // Bob is connected to the second instance only.
    LiveClient live(liveUrl(*second));
    ASSERT_TRUE(live.signIn(bob.token));
    live.send(Json {{"type", "watch"}, {"spaces", {space.id.toStdString()}}});
    ASSERT_TRUE(live.waitForType("presence"));
    QNetworkReply *poll = secondHttp.start(
        "GET", QStringLiteral("/spaces/%1/watch?since=0").arg(space.id), QByteArray(), bob.token);
    ASSERT_TRUE(waitUntil([&] { return second->pendingWatchCount() == 1; }));

    const HttpReply pushed = m_http->post(QStringLiteral("/spaces/%1/push").arg(space.id),
        Json {{"since", 0},
            {"upserts", {{"boards", Json::array({Json {{"id", "b1"}, {"name", "Plan"}}})}}}},
        ann.token);
    ASSERT_EQ(pushed.status, 200);
    const auto changed = live.waitForType("changed");
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)["spaceId"], space.id.toStdString());
    const HttpReply answered = HttpClient::finish(poll);
    EXPECT_EQ(answered.json,
        (Json {{"version", 1},
            {"changes",
                {{"boards.upserts", Json::array({Json {{"id", "b1"}, {"name", "Plan"}}})}}}}));

    // A removal made at the first instance reaches Bob at the second.
    ASSERT_EQ(m_http
                  ->del(QStringLiteral("/spaces/%1/members/%2").arg(space.id, bob.id),
                      Json::object(), ann.token)
                  .status,
        200);
    const auto removed = live.waitForType("removed");
    ASSERT_TRUE(removed);
    EXPECT_EQ((*removed)["spaceId"], space.id.toStdString());

    // And so does the administration command, which talks to the database only. The removal
    // renewed the invite code: Bob comes back with the new one.
    const HttpReply spaces = m_http->get(QStringLiteral("/spaces"), ann.token);
    const QString renewed
        = QString::fromStdString(spaces.json["spaces"][0].value("inviteCode", ""));
    EXPECT_NE(renewed, space.inviteCode);
    join(bob.token, renewed);
    live.send(Json {{"type", "watch"}, {"spaces", {space.id.toStdString()}}});
    ASSERT_TRUE(live.waitForType("presence"));
    ASSERT_EQ(admin({QStringLiteral("remove-member"), QStringLiteral("--space"), space.id,
                        QStringLiteral("--email"), bob.email})
                  .first,
        0);
    EXPECT_TRUE(live.waitForType("removed"));

    // An account deleted at one instance is signed out at the other.
    ASSERT_EQ(
        m_http->del(QStringLiteral("/auth/me"), Json {{"password", "password-123"}}, bob.token)
            .status,
        200);
    EXPECT_TRUE(waitUntil([&] { return live.isClosed(); }));
}

class ReconnectTest : public ServerTest
{
protected:
    void configure(ServerConfig &config) override { config.databaseCheckMs = 50; }
};

TEST_P(ReconnectTest, ABrokenDatabaseConnectionIsOpenedAgain)
{
    ServerConfig config = baseConfig();
    configure(config);
    config.dataDirectory = m_dir.filePath(QStringLiteral("second"));
    std::unique_ptr<Server> second = startServer(config);
    ASSERT_TRUE(second);
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const Account bob = signUp(QStringLiteral("Bob"), QStringLiteral("bob@example.com"));
    const CreatedSpace space = createSpace(ann.email);
    join(bob.token, space.inviteCode);
    LiveClient live(liveUrl(*second));
    ASSERT_TRUE(live.signIn(bob.token));
    live.send(Json {{"type", "watch"}, {"spaces", {space.id.toStdString()}}});
    ASSERT_TRUE(live.waitForType("presence"));

    // As a restart of the database would.
    terminateConnections(m_postgres->url());
    // The next request finds the connection broken, opens it again and is answered.
    EXPECT_EQ(m_http->get(QStringLiteral("/spaces"), ann.token).status, 200);
    // The second instance, asked nothing, listens again after its next check.
    int round = 0;
    // A push each round until one is heard; a notice of an earlier round's push counts too.
    const bool heard = waitUntil(
        [&] {
            m_http->post(QStringLiteral("/spaces/%1/push").arg(space.id),
                Json {{"since", 0},
                    {"upserts", {{"boards", Json::array({Json {{"id", "b"}, {"n", ++round}}})}}}},
                ann.token);
            return live.waitForType("changed", 100).has_value();
        },
        30'000);
    EXPECT_TRUE(heard);
}

INSTANTIATE_TEST_SUITE_P(
    Storage, ReconnectTest, ::testing::Values(Backend::PostgreSQL), backendName);

INSTANTIATE_TEST_SUITE_P(
    Storage, InstancesTest, ::testing::Values(Backend::PostgreSQL), backendName);

} // namespace
} // namespace tav::server::test
