// The sign-in controller against a real tavrino-server of this build.

#include "auth_fixture.h"
#include "server_process.h"

#include "services/sync/client/service_endpoints.h"
#include "services/sync/sync_settings.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>

namespace tav::accounts {
namespace {

// Runs the whole path from the controller over real HTTP to a server process and back. Nothing is
// scripted, so the tests read e-mail codes from the server's log and judge the outcome by the
// controller's state, the sync state and the values stored in the profile.
class EndToEndTest : public testing::AuthFixture
{
protected:
    // The order matters: the server's port is known once it has started, and both variables must
    // hold its address before the base set-up and makeController build the objects that look it
    // up.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start()) << "tavrino-server did not start";
        ::setenv("TAVRINO_SYNC_URL", m_server.url().toUtf8().constData(), 1);
        ::setenv("TAVRINO_VENDOR_URL", m_server.url().toUtf8().constData(), 1);
        AuthFixture::SetUp();
        makeController();
        startUp();
    }
    void TearDown() override
    {
        AuthFixture::TearDown();
        ::unsetenv("TAVRINO_SYNC_URL");
        ::unsetenv("TAVRINO_VENDOR_URL");
    }

    // Signs up, confirms the code from the server's log and signs out again.
    Account registerConfirmed(const QString &email, const QString &name, const QString &password)
    {
        // EXPECT is used throughout because the function returns an Account. The code is looked up
        // under the address as given, so callers pass it in lower case, the way the server logs
        // it.
        EXPECT_TRUE(createAccount(email, name, password));
        const std::optional<QString> code = m_server.lastEmailCode(email);
        EXPECT_TRUE(code);
        EXPECT_EQ(confirm(code.value_or("")), std::nullopt);
        // Copied while still signed in, because state() is a reference to the controller's state,
        // which the sign-out changes.
        const Account account = *state().account;
        signOut();
        return account;
    }
    // Reads a value from the stores rather than from the sync controller's memory, which lets a
    // test compare the two.
    std::optional<QString> stored(const char *key) const
    {
        return sync::readUiStateText(*m_stores, key);
    }

    testing::ServerProcess m_server;
};

TEST_F(EndToEndTest, HealthAndTheEnvironmentOverride)
{
    // Shows that the addresses set in SetUp took effect; otherwise the other tests would be
    // talking to a different server.
    EXPECT_EQ(m_sync->state().value().serverUrl, m_server.url());
    EXPECT_EQ(sync::vendorApiBaseUrl(), m_server.url() + "/api");
    std::optional<bool> healthy;
    m_sync->createAnonymousClient().checkServerHealth([&](bool ok) { healthy = ok; });
    ASSERT_TRUE(sync::testing::waitUntil([&] { return healthy.has_value(); }));
    EXPECT_TRUE(*healthy);
    EXPECT_EQ(state().status, AuthStatus::signedOut);
}

TEST_F(EndToEndTest, RegisterConfirmSignOutAndSignInAgain)
{
    // The capitals are deliberate: the code is looked up below under the lower-case address, and
    // that search is case-sensitive, so the test also covers the lower-casing on the way to the
    // server.
    EXPECT_TRUE(createAccount("Ann@Example.com", "Ann", "password-1"));
    EXPECT_EQ(state().status, AuthStatus::needsEmailConfirmation);
    EXPECT_FALSE(state().error);
    // The registration reached the server and vouched for the local account.
    EXPECT_TRUE(m_sync->state().value().token);
    EXPECT_TRUE(state().account->serverVerified);

    const std::optional<QString> code = m_server.lastEmailCode("ann@example.com");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->size(), 6);
    // Gives a code that is certain to be wrong: 000000, or 111111 in the one case where 000000 is
    // the real code.
    const QString wrong = *code == "000000" ? "111111" : "000000";
    EXPECT_EQ(confirm(wrong), "That code is not right. 4 tries left.");
    EXPECT_EQ(state().status, AuthStatus::needsEmailConfirmation);
    // Kept from before the confirmation, to show below that opening the profile neither drops the
    // token nor replaces it.
    const std::optional<QString> signUpToken = m_sync->state().value().token;
    EXPECT_EQ(confirm(*code), std::nullopt);
    EXPECT_EQ(state().status, AuthStatus::signedIn);
    EXPECT_EQ(m_profiles->openProfileId(), state().account->id);
    // The session won at sign-up carries over into the opened profile.
    EXPECT_EQ(m_sync->state().value().token, signUpToken);
    // The same token must also be in the opened profile's storage, from where a later start can
    // restore it.
    EXPECT_EQ(stored(sync::kTokenKey), signUpToken);

    signOut();
    EXPECT_EQ(state().status, AuthStatus::signedOut);
    EXPECT_FALSE(m_sync->state().value().token);

    EXPECT_TRUE(signIn("ann@example.com", "password-1"));
    EXPECT_EQ(state().status, AuthStatus::signedIn);
    EXPECT_FALSE(state().error);
    EXPECT_EQ(m_sync->state().value().phase, model::SyncPhase::idle);
    const std::optional<QString> token = m_sync->state().value().token;
    ASSERT_TRUE(token);
    EXPECT_EQ(stored(sync::kTokenKey), token);
    EXPECT_EQ(stored(sync::kAccountEmailKey), "ann@example.com");
    EXPECT_EQ(stored(sync::kAccountNameKey), "Ann");
    // The server answers the new token.
    std::optional<sync::JsonResult> spaces;
    // A token in the state proves little by itself, so a request that carries it is sent to see
    // whether the server accepts it.
    m_sync->createServerClient().getJson("/spaces", [&](sync::JsonResult r) { spaces = r; });
    ASSERT_TRUE(sync::testing::waitUntil([&] { return spaces.has_value(); }));
    EXPECT_TRUE(spaces->ok());
    // Neither the password nor the token ever reaches the log.
    EXPECT_FALSE(logText().contains("password-1"));
    EXPECT_FALSE(logText().contains(*token));
}

TEST_F(EndToEndTest, WrongPasswordIsTheServersRefusal)
{
    registerConfirmed("bo@example.com", "Bo", "password-1");
    // The account exists locally and on the server and its address is confirmed, so the wrong
    // password is the one reason left for a refusal.
    EXPECT_FALSE(signIn("bo@example.com", "password-2"));
    EXPECT_EQ(state().status, AuthStatus::signedOut);
    EXPECT_EQ(state().error, "Wrong email or password.");
    EXPECT_FALSE(state().busy);
    EXPECT_FALSE(m_sync->state().value().token);
}

TEST_F(EndToEndTest, FreshStartRestoresTheSession)
{
    registerConfirmed("cy@example.com", "Cy", "password-1");
    EXPECT_TRUE(signIn("cy@example.com", "password-1"));
    const Account cy = *state().account;

    // The application ends and starts again an hour later.
    m_auth.reset();
    // With the profile closed here, the open profile found at the end must come from the new
    // controller's start. The stores and the sync controller live on over this restart; the
    // account store and the controller are new.
    m_profiles->close();
    m_clock.advanceMicroseconds(3600LL * 1'000'000);
    makeController();
    startUp();
    EXPECT_EQ(state().status, AuthStatus::signedIn);
    EXPECT_EQ(state().account->id, cy.id);
    // The fake clock was moved by 3600 × 1,000,000 microseconds, one hour. A time equal to now
    // therefore means that the start verified the session again, since the time left by the
    // sign-in would be an hour older.
    EXPECT_EQ(m_store->readSessionVerifiedAt(), m_clock.now());
    EXPECT_EQ(m_profiles->openProfileId(), cy.id);
    // The sync credentials come back from the profile.
    EXPECT_EQ(m_sync->state().value().phase, model::SyncPhase::idle);
    EXPECT_EQ(m_sync->state().value().accountEmail, "cy@example.com");
}

TEST_F(EndToEndTest, UnconfirmedAccountNeedsItsCodeAfterAServerSignIn)
{
    EXPECT_TRUE(createAccount("dee@example.com", "Dee", "password-1"));
    const int codes = m_server.emailCodeCount("dee@example.com");
    EXPECT_EQ(codes, 1);
    signOut();

    EXPECT_TRUE(signIn("dee@example.com", "password-1"));
    EXPECT_EQ(state().status, AuthStatus::needsEmailConfirmation);
    EXPECT_FALSE(state().error);
    // The password was right, yet the profile stays closed and sync gets no token: both wait for
    // the confirmation.
    EXPECT_FALSE(m_profiles->openProfileId());
    EXPECT_FALSE(m_sync->state().value().token);

    // Takes the newest code in the log, so it does not matter whether the second sign-in made
    // another one.
    const std::optional<QString> code = m_server.lastEmailCode("dee@example.com");
    ASSERT_TRUE(code);
    EXPECT_EQ(confirm(*code), std::nullopt);
    EXPECT_EQ(state().status, AuthStatus::signedIn);
    // The server session of that sign-in reaches sync once the address is confirmed.
    EXPECT_TRUE(m_sync->state().value().token);
    EXPECT_EQ(stored(sync::kAccountEmailKey), "dee@example.com");
}

TEST_F(EndToEndTest, SecondRegistrationOfAnAddressOnAnotherComputer)
{
    registerConfirmed("eve@example.com", "Eve", "password-1");
    // Another computer: no local accounts.
    QFile::remove(m_tmp.path() + "/accounts.json");
    QFile::remove(m_tmp.path() + "/session.json");
    // Runs the start again on the same controller, now over a folder without accounts or a
    // session. The server keeps its data, so it still knows the address.
    startUp();
    // Succeeds although the server refuses the address: the local account is made all the same,
    // and the refusal shows up as the error text and as serverVerified staying false.
    EXPECT_TRUE(createAccount("eve@example.com", "Eve Two", "password-9"));
    EXPECT_EQ(state().status, AuthStatus::needsEmailConfirmation);
    EXPECT_EQ(state().error,
        "This email already belongs to another account on the server. Use a "
        "different one or sign in instead.");
    EXPECT_FALSE(state().account->serverVerified);
    EXPECT_TRUE(m_server.log().contains("Konto angelegt"));
}

TEST_F(EndToEndTest, AStoppedServerMeansNoConnection)
{
    registerConfirmed("fay@example.com", "Fay", "password-1");
    m_server.stop();
    EXPECT_FALSE(signIn("fay@example.com", "password-1"));
    EXPECT_EQ(state().error, "No connection. Signing in needs the internet.");
    EXPECT_EQ(state().status, AuthStatus::signedOut);
    // Tests run side by side: the stopped server's port stays its own, so that no other test's
    // server that starts meanwhile can take it and answer in its place.
    QTcpServer other;
    EXPECT_FALSE(other.listen(QHostAddress::LocalHost, QUrl(m_server.url()).port()));
    ASSERT_TRUE(m_server.restart());
    // The restart uses the same port and data folder, so the controller's address still fits and
    // the account registered before the stop is still there.
    EXPECT_TRUE(signIn("fay@example.com", "password-1"));
}

} // namespace
} // namespace tav::accounts
