/*
 * Switches the API server on and off through the profile's setting and checks its reported state
 * together with what a client on the port experiences. The setting belongs to the open profile, so
 * after a change of profile applySetting() has to run before the server follows it.
 */
#include "api_fixture.h"

#include "store/value.h"

#include <QTcpServer>

namespace tav::api {
namespace {

using testing::ApiFixture;
using testing::Client;
using testing::requestBytes;
using Status = ApiServerState::Status;

class ApiSwitchTest : public ApiFixture
{
};

TEST_F(ApiSwitchTest, TheProfilesSwitchDecides)
{
    // Read while the server still listens, so the refused connection below tries the port that was
    // really in use.
    const quint16 was = port();
    EXPECT_TRUE(m_api->readEnabled());
    m_api->setEnabled(false);
    EXPECT_EQ(m_api->state().value().status, Status::off);
    EXPECT_FALSE(m_api->readEnabled());
    Client refused(was);
    EXPECT_FALSE(refused.isOpen());

    // Another profile without the switch keeps it off; the first one's switch brings it back.
    m_api->setEnabled(true);
    // This profile has no stored switch, and a missing switch counts as off.
    m_profiles->open(QStringLiteral("2000"));
    stores().raiseStorageRevision();
    m_api->applySetting();
    EXPECT_EQ(m_api->state().value().status, Status::off);
    stores().uiStatePut(ApiServer::kEnabledKey, store::Value(QStringLiteral("true").toStdString()));
    m_api->applySetting();
    EXPECT_EQ(m_api->state().value().status, Status::off) << "only a boolean switches it on";
    m_profiles->open(QStringLiteral("1000"));
    stores().raiseStorageRevision();
    m_api->applySetting();
    EXPECT_EQ(m_api->state().value().status, Status::listening);
    EXPECT_EQ(call("GET", "/health").status, 200);
}

TEST_F(ApiSwitchTest, StoppingDropsOpenConnections)
{
    Client client(port());
    EXPECT_EQ(client.send(requestBytes("GET", "/folders")).status, 200);
    // The connection stays open after the answer, so its closing below is the work of stop().
    ASSERT_TRUE(client.isOpen());
    m_api->stop();
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(m_api->state().value(), ApiServerState {});
}

TEST_F(ApiSwitchTest, ATakenPortFailsAndTheNextApplyRetries)
{
    // Port 0 lets the system pick a free port, which the blocker then holds against the second
    // server.
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    const quint16 taken = blocker.serverPort();
    ApiServer api(*m_profiles, stores(), taken);
    api.applySetting();
    EXPECT_EQ(api.state().value().status, Status::failed);
    EXPECT_FALSE(api.state().value().error.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(logText()).contains("HTTP-Service konnte nicht starten"));
    blocker.close();
    // The same server object tries again; applying the setting is enough once the port is free.
    api.applySetting();
    EXPECT_EQ(api.state().value().status, Status::listening);
    EXPECT_EQ(api.state().value().port, taken);
    EXPECT_TRUE(QString::fromUtf8(logText()).contains(
        QStringLiteral("HTTP-Service lauscht auf http://127.0.0.1:%1").arg(taken)));
}

} // namespace
} // namespace tav::api
