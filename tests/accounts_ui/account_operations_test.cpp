// The account dialogs' operations against a real tavrino-server from this build, started on a
// free loopback port.

#include "../accounts/server_process.h"
#include "accounts/account_store.h"
#include "accounts/auth_controller.h"
#include "accounts/ui/account/account_operations.h"
#include "base/clock.h"
#include "base/log.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "services/sync/sync_controller.h"
#include "store/zell.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace tav::accounts::ui::test {
namespace {

// Runs the event loop until the condition holds or the time is up.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 20'000)
{
    QTimer deadline;
    // Single-shot matters: the timer turns inactive once it fires, and that ends the loop below. A
    // repeating timer would stay active.
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Asks again instead of returning the loop's outcome, so a condition that came true in the
    // last round before the deadline still counts.
    return done();
}

struct Reply
{
    // Stays 0 when no HTTP answer came, which matches none of the statuses the tests expect.
    int status = 0;
    QJsonObject body;
};

// Wires the real stores and controllers around a temporary directory and a server process. A test
// signs in through one of the two helpers, runs an operation through a wrapper that waits for its
// callback, then compares the controllers' state, the local store and the server's own answers.
class OperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // Has to come before url() is read for the environment below.
        ASSERT_TRUE(m_server.start());
        ::setenv("TAVRINO_DATA_DIR", m_tmp.path().toUtf8().constData(), 1);
        ::setenv("TAVRINO_SYNC_URL", m_server.url().toUtf8().constData(), 1);
        // Codes are not part of these tests; their requests go nowhere.
        ::setenv("TAVRINO_VENDOR_URL", "http://127.0.0.1:9", 1);
        // Puts the log into the temporary directory, where logText() reads it back.
        openLogFile(m_tmp.path());
        // Built in order of dependence: the later objects are handed references to the earlier
        // ones.
        m_profiles = std::make_unique<model::ProfileStorage>(m_engine);
        m_stores = std::make_unique<model::Stores>(m_engine, m_clock);
        m_sync = std::make_unique<sync::SyncController>(*m_stores);
        m_store = std::make_unique<AccountStore>(m_tmp.path(), m_clock, 2);
        AuthController::Services services {*m_store, *m_profiles, *m_stores, *m_sync, m_clock};
        // Counts the calls instead of stopping anything, so a test can check how often the
        // controller asked for it.
        services.stopApiServer = [this] { ++m_apiStopped; };
        m_auth = std::make_unique<AuthController>(std::move(services), false);
        m_operations = std::make_unique<AccountOperations>(*m_auth, *m_store, *m_sync);
    }
    void TearDown() override
    {
        // Taken down against the order of construction, so that no object outlives what it was
        // given a reference to. The account store can stay for the fixture's own destruction, as
        // its users are gone by then.
        m_operations.reset();
        m_auth.reset();
        m_sync.reset();
        m_stores.reset();
        m_profiles->close();
        resetLogForTesting();
        // The environment belongs to the whole process and would otherwise leak into the next
        // test.
        for (const char *name : {"TAVRINO_DATA_DIR", "TAVRINO_SYNC_URL", "TAVRINO_VENDOR_URL"})
            ::unsetenv(name);
    }

    // Talks to the server directly, past the operations under test, so its answers are independent
    // evidence of what the server has stored.
    Reply send(const QByteArray &method, const QString &path, const QJsonObject &body,
        const QString &token = {})
    {
        QNetworkRequest request(QUrl(m_server.url() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!token.isEmpty())
            request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        // Takes the method as bytes, so GET and POST share one path; a GET here carries the empty
        // object as its body.
        QNetworkReply *reply = m_network.sendCustomRequest(
            request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        Reply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = QJsonDocument::fromJson(reply->readAll()).object();
        // Deletion is left to the event loop, after status and body have been copied out.
        reply->deleteLater();
        return result;
    }
    // Gives the bare status for kEmail: the tests expect 200 for a valid password and 403 for a
    // refused one.
    int serverLogin(const QString &password)
    {
        return send(
            "POST", QStringLiteral("/auth/login"), {{"email", kEmail}, {"password", password}})
            .status;
    }

    // An account registered on the server and signed in through it.
    void signInThroughServer(const QString &password)
    {
        // A fatal failure leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_EQ(send("POST", QStringLiteral("/auth/register"),
                      {{"email", kEmail}, {"name", "Ann"}, {"password", password}})
                      .status,
            200);
        // Empty until the callback runs, which keeps "not answered yet" apart from a refused
        // sign-in.
        std::optional<bool> ok;
        m_auth->signIn(kEmail, password, true, [&](bool result) { ok = result; });
        ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
        ASSERT_TRUE(*ok) << m_auth->state().value().error.value_or(QString()).toStdString();
        ASSERT_EQ(m_auth->state().value().status, AuthStatus::signedIn);
        // The token is what sets this state apart from a local sign-in, where the other helper
        // asserts that there is none.
        ASSERT_TRUE(m_sync->state().value().token.has_value());
    }

    // A local account that has never met the server, opened by the start-up check.
    void signInLocally(const QString &email, const QString &password)
    {
        const Account account
            = m_store->createLocalAccount(email, QStringLiteral("Lou"), password, true);
        m_store->markAccountConfirmed(account.id);
        bool done = false;
        m_auth->retryStartup([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        ASSERT_EQ(m_auth->state().value().status, AuthStatus::signedIn);
        ASSERT_FALSE(m_sync->state().value().token.has_value());
    }

    std::optional<QString> run(
        const std::function<void(AccountOperations &, AccountOperations::TextDone)> &operation)
    {
        // Two layers again: the outer one records that the callback ran, the inner one holds its
        // text, with nullopt for success.
        std::optional<std::optional<QString>> result;
        operation(*m_operations, [&](std::optional<QString> text) { result = text; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(QStringLiteral("(no answer)"));
    }
    std::optional<QString> changePassword(const QString &current, const QString &next)
    {
        return run(
            [&](AccountOperations &ops, auto done) { ops.changePassword(current, next, done); });
    }
    std::optional<QString> deleteAccount(const QString &password)
    {
        return run([&](AccountOperations &ops, auto done) { ops.deleteAccount(password, done); });
    }
    std::optional<QString> connect(const QString &password)
    {
        return run(
            [&](AccountOperations &ops, auto done) { ops.connectProfileToServer(password, done); });
    }
    bool localPasswordIs(const QString &email, const QString &password)
    {
        // The store reports a mismatch by throwing, so a normal return means the password fits.
        // Other standard exceptions count as "no" too.
        try {
            m_store->verifyLocalPassword(email, password, true);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    QString logText() const
    {
        QFile file(m_tmp.path() + QStringLiteral("/tavrino.log"));
        // An unreadable log gives an empty string, which makes the callers' contains() checks fail
        // instead of passing unnoticed.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static inline const QString kEmail = QStringLiteral("ann@example.com");

    // Members are destroyed from the bottom up, so the directory, engine and clock outlive the
    // objects below that use them.
    accounts::testing::ServerProcess m_server;
    QTemporaryDir m_tmp;
    QNetworkAccessManager m_network;
    store::Zell m_engine;
    FakeClock m_clock {DateTime::local(2026, 12, 16, 9, 0)};
    std::unique_ptr<model::ProfileStorage> m_profiles;
    std::unique_ptr<model::Stores> m_stores;
    std::unique_ptr<sync::SyncController> m_sync;
    std::unique_ptr<AccountStore> m_store;
    std::unique_ptr<AuthController> m_auth;
    std::unique_ptr<AccountOperations> m_operations;
    int m_apiStopped = 0;
};

TEST_F(OperationsTest, PasswordChangeReachesTheServer)
{
    ASSERT_NO_FATAL_FAILURE(signInThroughServer(QStringLiteral("first-password")));
    EXPECT_EQ(changePassword(QStringLiteral("not-the-password"), QStringLiteral("second-password")),
        QStringLiteral("Your current password is wrong."));
    EXPECT_EQ(changePassword(QStringLiteral("first-password"), QStringLiteral("short")),
        QStringLiteral("Use at least 8 characters for your password."));
    // Neither refusal above, wrong current password or too short a new one, may have changed
    // anything on the server.
    EXPECT_EQ(serverLogin(QStringLiteral("first-password")), 200);

    EXPECT_EQ(changePassword(QStringLiteral("first-password"), QStringLiteral("second-password")),
        std::nullopt);
    EXPECT_TRUE(logText().contains(QStringLiteral("INFO  Passwort geändert")));
    EXPECT_EQ(serverLogin(QStringLiteral("first-password")), 403);
    EXPECT_EQ(serverLogin(QStringLiteral("second-password")), 200);
    // The password is held in two places, and both have to follow the change.
    EXPECT_TRUE(localPasswordIs(kEmail, QStringLiteral("second-password")));
    // The session goes on: the stored token still works.
    EXPECT_EQ(
        send("GET", QStringLiteral("/spaces"), {}, *m_sync->state().value().token).status, 200);
    EXPECT_EQ(m_auth->state().value().status, AuthStatus::signedIn);

    // The next sign-in does not bring the old password back.
    bool done = false;
    m_auth->signOut([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    std::optional<bool> old;
    m_auth->signIn(kEmail, QStringLiteral("first-password"), true, [&](bool ok) { old = ok; });
    ASSERT_TRUE(waitUntil([&] { return old.has_value(); }));
    // False shows that the old password is turned down by the whole sign-in path, including the
    // locally stored copy.
    EXPECT_FALSE(*old);
}

TEST_F(OperationsTest, PasswordOfALocalAccountChangesHere)
{
    ASSERT_NO_FATAL_FAILURE(
        signInLocally(QStringLiteral("lou@example.com"), QStringLiteral("local-password")));
    // No account was registered on the server in this test, so success here means that the change
    // was made in the local store.
    EXPECT_EQ(changePassword(QStringLiteral("local-password"), QStringLiteral("another-password")),
        std::nullopt);
    EXPECT_TRUE(
        localPasswordIs(QStringLiteral("lou@example.com"), QStringLiteral("another-password")));
}

TEST_F(OperationsTest, OfflineAServerAccountKeepsItsPassword)
{
    ASSERT_NO_FATAL_FAILURE(signInThroughServer(QStringLiteral("first-password")));
    // Stopped after the sign-in, so the account is one the server knows and the token is still
    // held.
    m_server.stop();
    const auto refused
        = changePassword(QStringLiteral("first-password"), QStringLiteral("second-password"));
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->startsWith(QStringLiteral("No connection."))) << refused->toStdString();
    // The change is refused as a whole: a local change alone would leave this machine and the
    // server with different passwords.
    EXPECT_TRUE(localPasswordIs(kEmail, QStringLiteral("first-password")));
}

TEST_F(OperationsTest, DeletionChecksThePasswordHereFirstThenDeletesOnTheServer)
{
    ASSERT_NO_FATAL_FAILURE(signInThroughServer(QStringLiteral("first-password")));
    // Copied now, because the account is gone from the state after the deletion and the folder
    // checks still need its id.
    const QString id = m_auth->state().value().account->id;
    const QString profile = m_tmp.path() + QStringLiteral("/profiles/") + id;
    // Without this the later check that the folder is gone would prove nothing.
    ASSERT_TRUE(QDir(profile).exists());

    // A wrong password never reaches the server.
    EXPECT_EQ(deleteAccount(QStringLiteral("typo-password")), QStringLiteral("Wrong password."));
    EXPECT_EQ(serverLogin(QStringLiteral("first-password")), 200);
    EXPECT_EQ(m_auth->state().value().status, AuthStatus::signedIn);

    EXPECT_EQ(deleteAccount(QStringLiteral("first-password")), std::nullopt);
    EXPECT_EQ(serverLogin(QStringLiteral("first-password")), 403);
    // From here on each place that knew the account is checked: sign-in state, account list,
    // session file, sync token and open profile.
    const AuthState &state = m_auth->state().value();
    EXPECT_EQ(state.status, AuthStatus::signedOut);
    EXPECT_TRUE(state.accounts.isEmpty());
    EXPECT_FALSE(QFile::exists(m_tmp.path() + QStringLiteral("/session.json")));
    EXPECT_FALSE(m_sync->state().value().token.has_value());
    EXPECT_FALSE(m_profiles->openProfileId().has_value());
    // One call over both attempts, so the one with the wrong password did not stop the API server.
    EXPECT_EQ(m_apiStopped, 1);
    EXPECT_FALSE(QDir(profile).exists());
    // The profile is moved aside, not erased: one folder named after the id plus "-broken-" and a
    // suffix has to remain, and the log line below says where the data lies.
    const QStringList aside = QDir(m_tmp.path() + QStringLiteral("/profiles"))
                                  .entryList({id + QStringLiteral("-broken-*")}, QDir::Dirs);
    EXPECT_EQ(aside.size(), 1);
    EXPECT_TRUE(logText().contains(QStringLiteral("WARN  Konto gelöscht, Daten liegen unter: ")));
}

TEST_F(OperationsTest, DeletionWithoutATokenStaysLocal)
{
    ASSERT_NO_FATAL_FAILURE(
        signInLocally(QStringLiteral("lou@example.com"), QStringLiteral("local-password")));
    // The same address on the server belongs to someone else's account: it must stay.
    ASSERT_EQ(send("POST", QStringLiteral("/auth/register"),
                  {{"email", "lou@example.com"}, {"name", "Other"}, {"password", "server-pass"}})
                  .status,
        200);
    EXPECT_EQ(deleteAccount(QStringLiteral("local-password")), std::nullopt);
    EXPECT_EQ(m_auth->state().value().status, AuthStatus::signedOut);
    // Logging in with the other account's own password proves that it survived. A deletion that
    // went by address would have removed it.
    EXPECT_EQ(send("POST", QStringLiteral("/auth/login"),
                  {{"email", "lou@example.com"}, {"password", "server-pass"}})
                  .status,
        200);
}

// Even an account without a token, whose deletion leaves the server's accounts alone, can't be
// deleted while the server is down.
TEST_F(OperationsTest, DeletionNeedsTheServerUp)
{
    ASSERT_NO_FATAL_FAILURE(
        signInLocally(QStringLiteral("lou@example.com"), QStringLiteral("local-password")));
    m_server.stop();
    EXPECT_EQ(deleteAccount(QStringLiteral("local-password")),
        QStringLiteral("No connection. Deleting an account needs the internet."));
    // The refusal comes before anything is taken apart: the user stays signed in and the account
    // stays in the list.
    EXPECT_EQ(m_auth->state().value().status, AuthStatus::signedIn);
    EXPECT_EQ(m_store->loadAccounts().size(), 1);
}

TEST_F(OperationsTest, ConnectingRegistersAProfileTheServerDoesNotKnow)
{
    ASSERT_NO_FATAL_FAILURE(
        signInLocally(QStringLiteral("lou@example.com"), QStringLiteral("local-password")));
    // The address is new to the server, so the login can't succeed and the profile gets registered
    // with the password given here. The direct login below confirms that.
    EXPECT_EQ(connect(QStringLiteral("local-password")), std::nullopt);
    const sync::SyncState synced = m_sync->state().value();
    ASSERT_TRUE(synced.token.has_value());
    EXPECT_EQ(synced.accountEmail, QStringLiteral("lou@example.com"));
    EXPECT_EQ(send("POST", QStringLiteral("/auth/login"),
                  {{"email", "lou@example.com"}, {"password", "local-password"}})
                  .status,
        200);
    // From now on the server vouches for it; a password change goes there.
    EXPECT_TRUE(m_store->loadAccounts().value(0).serverVerified);
    // Connecting also stamps the session as verified, not just the account.
    EXPECT_TRUE(m_store->readSessionVerifiedAt().has_value());
}

TEST_F(OperationsTest, ConnectingWithTheServerPasswordTakesItLocally)
{
    // Registered first and with a different password, so the address is taken and the local
    // password does not open it.
    ASSERT_EQ(send("POST", QStringLiteral("/auth/register"),
                  {{"email", "lou@example.com"}, {"name", "Lou"}, {"password", "server-pass"}})
                  .status,
        200);
    ASSERT_NO_FATAL_FAILURE(
        signInLocally(QStringLiteral("lou@example.com"), QStringLiteral("local-password")));
    // Neither the login nor the registration works: the login's refusal is the answer.
    const auto refused = connect(QStringLiteral("local-password"));
    ASSERT_TRUE(refused.has_value());
    // Looks for one word in lower case, so the exact wording of the refusal may vary.
    EXPECT_TRUE(refused->toLower().contains(QStringLiteral("wrong"))) << refused->toStdString();
    EXPECT_FALSE(m_sync->state().value().token.has_value());

    // The server's password is accepted although it differs from the local one, which it then
    // replaces, as the last check shows.
    EXPECT_EQ(connect(QStringLiteral("server-pass")), std::nullopt);
    EXPECT_TRUE(m_sync->state().value().token.has_value());
    EXPECT_TRUE(m_store->readSessionVerifiedAt().has_value());
    EXPECT_TRUE(localPasswordIs(QStringLiteral("lou@example.com"), QStringLiteral("server-pass")));
}

// Nobody signs in after SetUp and the server is running, so the refusal comes from the absent
// account and not from the connection. It still arrives through the callback, which the wrappers
// wait for.
TEST_F(OperationsTest, EveryOperationNeedsAnAccount)
{
    EXPECT_EQ(changePassword(QStringLiteral("a-password"), QStringLiteral("b-password")),
        QStringLiteral("Not signed in."));
    EXPECT_EQ(deleteAccount(QStringLiteral("a-password")), QStringLiteral("Not signed in."));
    EXPECT_EQ(connect(QStringLiteral("a-password")), QStringLiteral("Not signed in."));
}

} // namespace
} // namespace tav::accounts::ui::test
