/*
 * Checks that the sync controller takes its server address and credentials from the stored
 * settings of the open profile, writes them back on sign-in and sign-out, and lets nothing of one
 * account reach the next. Most tests put keys into storage first and then make a controller, since
 * it reads them when constructed; after a change of profile or environment, loadSyncSettings reads
 * them again. The results are looked up twice, in the controller's state and in storage. One test
 * runs the live channel against a scripted server while ordinary passes go to a fake transport.
 */
#include "../live/scripted_live_server.h"
#include "fake_transport.h"

#include "base/clock.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "services/sync/client/service_endpoints.h"
#include "services/sync/sync_controller.h"
#include "services/sync/sync_settings.h"
#include "store/zell.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tav::sync {
namespace {

using testing::ScriptedLiveServer;

// A profile opened in a temporary data directory, with the stores over it.
class SyncControllerTest : public ::testing::Test
{
protected:
    // The data directory has to be set before the profile is opened, so that its files land in the
    // temporary directory. An address override left in the environment would hide the stored one,
    // so it is removed.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ::setenv("TAVRINO_DATA_DIR", m_tmp.path().toUtf8().constData(), 1);
        ::unsetenv("TAVRINO_SYNC_URL");
        m_profiles = std::make_unique<model::ProfileStorage>(m_engine);
        m_profiles->open(QStringLiteral("1000"));
        m_stores = std::make_unique<model::Stores>(m_engine, m_clock);
    }
    // The stores go before the profile whose boxes they use is closed. The variables belong to the
    // whole process and would otherwise reach the tests that run after this one.
    void TearDown() override
    {
        m_stores.reset();
        m_profiles->close();
        ::unsetenv("TAVRINO_DATA_DIR");
        ::unsetenv("TAVRINO_SYNC_URL");
    }

    // Reads storage directly, past the controller, and is empty when the key is not there.
    std::optional<QString> stored(const char *key) const { return readUiStateText(*m_stores, key); }

    // Members are destroyed in reverse order: declared first, the directory outlives the engine
    // that has files in it, and the engine and clock outlive what is built on them.
    QTemporaryDir m_tmp;
    store::Zell m_engine;
    FakeClock m_clock {DateTime::local(2026, 12, 16, 9, 0)};
    std::unique_ptr<model::ProfileStorage> m_profiles;
    std::unique_ptr<model::Stores> m_stores;
};

TEST_F(SyncControllerTest, BaseUrlRuleReplacesMissingAndLoopbackAddresses)
{
    const QString fallback = defaultSyncEndpoint();
    EXPECT_TRUE(fallback.startsWith("https://"));
    EXPECT_TRUE(fallback.endsWith("/sync"));
    struct Case
    {
        std::optional<QString> stored;
        QString used;
    };
    // Loopback is recognised in any letter case, with or without a port or path, and as an IPv6
    // address in brackets. Other text is kept exactly, including a closing slash and even
    // something that is no address.
    const Case cases[] = {
        {std::nullopt, fallback},
        {"http://LOCALHOST:8790/sync", fallback},
        {"http://127.0.0.1", fallback},
        {"http://[::1]:9000/x", fallback},
        {"https://sync.example.com:8443/other", "https://sync.example.com:8443/other"},
        {"https://sync.example.com/sync/", "https://sync.example.com/sync/"},
        {"not a url at all", "not a url at all"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)").toStdString());
        // The rule is checked on its own first and then through a controller that finds the same
        // value in storage.
        EXPECT_EQ(resolveStoredServerUrl(c.stored), c.used);
        // The cases share one storage, so the case without an address has to delete what an
        // earlier one left.
        if (c.stored)
            writeUiStateText(*m_stores, kServerUrlKey, *c.stored);
        else
            deleteUiStateKey(*m_stores, kServerUrlKey);
        SyncController controller(*m_stores);
        EXPECT_EQ(controller.state().value().serverUrl, c.used);
        EXPECT_EQ(stored(kServerUrlKey), c.used);
    }
}

TEST_F(SyncControllerTest, LoadsStoredCredentials)
{
    {
        SyncController controller(*m_stores);
        const SyncState &state = controller.state().value();
        // Without a stored token the phase is off.
        EXPECT_EQ(state.phase, SyncPhase::off);
        EXPECT_FALSE(state.token);
        EXPECT_FALSE(state.accountEmail);
    }
    writeUiStateText(*m_stores, kTokenKey, "tok");
    writeUiStateText(*m_stores, kAccountNameKey, "Ann");
    writeUiStateText(*m_stores, kAccountEmailKey, "ann@example.com");
    // The keys were written after the first controller had gone; a new one picks them up in its
    // constructor, without a sign-in.
    SyncController controller(*m_stores);
    const SyncState &state = controller.state().value();
    EXPECT_EQ(state.phase, SyncPhase::idle);
    EXPECT_EQ(state.token, "tok");
    EXPECT_EQ(state.accountName, "Ann");
    EXPECT_EQ(state.accountEmail, "ann@example.com");
    EXPECT_EQ(controller.createServerClient().token(), "tok");
    // The anonymous client carries no token even while an account is signed in.
    EXPECT_FALSE(controller.createAnonymousClient().token());
}

TEST_F(SyncControllerTest, SignInAndOutStoreAndDeleteTheCredentials)
{
    SyncController controller(*m_stores);
    int changes = 0;
    // Counts notifications: signing in or out changes several fields but must be announced once,
    // so a listener sees no half-changed state.
    QObject::connect(&controller.state(), &NotifierBase::changed, [&] { ++changes; });

    controller.signInSync("ann@example.com", "Ann", "tok-1");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller.state().value().phase, SyncPhase::idle);
    EXPECT_EQ(controller.state().value().token, "tok-1");
    EXPECT_EQ(stored(kTokenKey), "tok-1");
    EXPECT_EQ(stored(kAccountNameKey), "Ann");
    EXPECT_EQ(stored(kAccountEmailKey), "ann@example.com");

    controller.signOutSync();
    EXPECT_EQ(changes, 2);
    const SyncState &state = controller.state().value();
    EXPECT_EQ(state.phase, SyncPhase::off);
    EXPECT_FALSE(state.token);
    EXPECT_FALSE(state.accountName);
    EXPECT_FALSE(state.accountEmail);
    // The keys are gone from storage, not kept with empty texts, so a controller made later starts
    // signed out.
    EXPECT_FALSE(stored(kTokenKey));
    EXPECT_FALSE(stored(kAccountNameKey));
    EXPECT_FALSE(stored(kAccountEmailKey));
    // Signing out drops the account only; the server address stays.
    EXPECT_EQ(state.serverUrl, defaultSyncEndpoint());
}

TEST_F(SyncControllerTest, WithoutAnOpenProfileNothingIsStored)
{
    // Undoes the opening done by the fixture, so the controller is made with no storage to read or
    // write.
    m_profiles->close();
    SyncController controller(*m_stores);
    EXPECT_EQ(controller.state().value().serverUrl, defaultSyncEndpoint());
    // Signing in still works in memory, though the token cannot be stored.
    controller.signInSync("ann@example.com", "Ann", "tok");
    EXPECT_EQ(controller.state().value().token, "tok");
    controller.signOutSync();
    EXPECT_EQ(controller.state().value().phase, SyncPhase::off);

    // Storage can only be looked at with a profile open. The address is the telling key: a
    // controller made over an open profile would have stored the default there.
    m_profiles->open(QStringLiteral("1000"));
    EXPECT_FALSE(stored(kTokenKey));
    EXPECT_FALSE(stored(kServerUrlKey));
}

TEST_F(SyncControllerTest, EnvironmentOverrideWinsAndKeepsLoopback)
{
    writeUiStateText(*m_stores, kServerUrlKey, "https://sync.example.com/sync");
    ::setenv("TAVRINO_SYNC_URL", "http://127.0.0.1:8790/", 1);
    SyncController controller(*m_stores);
    // The loopback rule does not apply to the override, but its closing slash is cut off, unlike
    // that of a stored address.
    EXPECT_EQ(controller.state().value().serverUrl, "http://127.0.0.1:8790");
    // The stored setting is left as it was.
    EXPECT_EQ(stored(kServerUrlKey), "https://sync.example.com/sync");

    ::setenv("TAVRINO_SYNC_URL", "", 1);
    // An empty variable counts as none, and loading again is enough to return to the stored
    // address.
    controller.loadSyncSettings();
    EXPECT_EQ(controller.state().value().serverUrl, "https://sync.example.com/sync");
}

// The own presence belongs to its account: Ann signs out with nodes selected in a brainstorm,
// Bo's profile opens and he signs in; the presence his live channel sends first (and every one
// after it) holds nothing of hers.
TEST_F(SyncControllerTest, ThePresenceOfOneAccountNeverGoesOutUnderTheNext)
{
    ScriptedLiveServer server;
    ASSERT_TRUE(server.listen());
    ::setenv("TAVRINO_SYNC_URL", server.url().toUtf8().constData(), 1);
    // Both profiles get a space with the same local and remote id, so a presence kept from the
    // first account would fit the second one's space and could go out unnoticed.
    const auto openProfile = [&](const QString &accountId) {
        m_profiles->close();
        m_profiles->open(accountId);
        m_stores->raiseStorageRevision();
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Crew");
        team.remoteId = QStringLiteral("r-1");
        m_stores->spaceRepository().put(team);
        // The record is put straight into the repository, so the list of spaces is reloaded before
        // the space is made current.
        m_stores->spaces().reloadSpaces();
        m_stores->setCurrentSpace(team.id);
    };
    // Presence messages received from the given one on, as JSON objects.
    const auto presencesFrom = [&](qsizetype first) {
        QList<Json> out;
        for (qsizetype i = first; i < server.received.size(); ++i) {
            Json message = Json::parse(server.received[i].toStdString());
            // The default text lets messages without a type pass as something other than a
            // presence.
            if (message.value("type", std::string()) == "presence")
                out.append(message);
        }
        return out;
    };

    openProfile(QStringLiteral("1000"));
    SyncController controller(*m_stores);
    // No passes reach a server; the live channel does.
    auto net = std::make_shared<testing::FakeTransport>();
    controller.setTransportFactory(testing::factoryOf(net));
    controller.live().setEnabled(true);
    controller.signInSync("ann@example.com", "Ann", "token-ann");
    controller.live().setPresenceView(QStringLiteral("brainstorm"), QStringLiteral("b-ann"),
        {QStringLiteral("n1"), QStringLiteral("n2")}, model::PeerActivity::selected);
    // The first account's selection must really have reached the server; otherwise the checks
    // below would pass with nothing there to leak.
    ASSERT_TRUE(testing::waitUntil([&] {
        const QList<Json> sent = presencesFrom(0);
        return !sent.isEmpty() && sent.last()["docId"] == "b-ann";
    }));

    controller.signOutSync();
    // Messages from this index on are taken as the second account's.
    const qsizetype seen = server.received.size();
    openProfile(QStringLiteral("2000"));
    controller.loadSyncSettings();
    controller.signInSync("bo@example.com", "Bo", "token-bo");
    ASSERT_TRUE(testing::waitUntil([&] { return !presencesFrom(seen).isEmpty(); }));
    // The first message after the count must carry the new token. This also proves that no late
    // message of the old connection slipped in behind the count.
    ASSERT_EQ(Json::parse(server.received[seen].toStdString())["token"], "token-bo");
    // Each presence so far is checked, not just the first. The space matches for both accounts, so
    // only the document, area, items and activity can show a leftover.
    for (const Json &presence : presencesFrom(seen)) {
        const std::string text = presence.dump();
        EXPECT_EQ(presence["spaceId"], "r-1") << text;
        EXPECT_TRUE(presence["docId"].is_null()) << text;
        EXPECT_TRUE(presence["area"].is_null()) << text;
        EXPECT_TRUE(presence["activeItemIds"].empty()) << text;
        EXPECT_TRUE(presence["activity"].is_null()) << text;
    }
}

TEST(SyncStateTest, CopyReplacesGivenFieldsAndClearsOnRequest)
{
    SyncState state;
    // Each field gets a value, so that one lost in copying shows up in the comparison.
    state.phase = SyncPhase::error;
    state.serverUrl = "https://a.example";
    state.accountName = "Ann";
    state.accountEmail = "ann@example.com";
    state.token = "tok";
    state.error = "boom";

    // A change with nothing set must give an equal state: a field left out means keep, not clear.
    SyncState same = copySyncState(state, {});
    EXPECT_EQ(same, state);

    SyncStateChange change;
    change.phase = SyncPhase::off;
    // One flag clears token, name and email together. The error stays, since turning the phase off
    // does not ask for its removal.
    change.clearCredentials = true;
    const SyncState off = copySyncState(state, change);
    EXPECT_EQ(off.phase, SyncPhase::off);
    EXPECT_FALSE(off.token);
    EXPECT_FALSE(off.accountName);
    EXPECT_FALSE(off.accountEmail);
    EXPECT_EQ(off.error, "boom");

    SyncStateChange idle;
    idle.phase = SyncPhase::idle;
    // Clearing the error and replacing the token work in one change, and the name not mentioned
    // stays.
    idle.clearError = true;
    idle.token = "new";
    const SyncState next = copySyncState(state, idle);
    EXPECT_FALSE(next.error);
    EXPECT_EQ(next.token, "new");
    EXPECT_EQ(next.accountName, "Ann");
}

} // namespace
} // namespace tav::sync
