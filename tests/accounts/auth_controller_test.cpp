/*
 * Runs the sign-in controller against a scripted transport and checks what it publishes, which
 * requests it sends and what it leaves on disk. SetUp routes each request by the end of its path
 * to a prepared answer; a path without one fails like a refused connection, so a test is offline
 * until it calls online(). Most tests prepare accounts and a session first, then call startUp,
 * because the start is what reads them. After that they drive sign-in, sign-up, confirmation,
 * sign-out or reset and look at the state, the session file, the open profile and the log.
 */
#include "auth_fixture.h"

#include "model/repositories/profile_storage.h"

#include <QDir>

namespace tav::accounts {
namespace {

using sync::HttpRequest;
using sync::HttpResponse;
using sync::testing::factoryOf;
using sync::testing::FakeTransport;
using sync::testing::waitUntil;

// A scripted sync server and web service: each path answers as the test says.
class AuthControllerTest : public testing::AuthFixture
{
protected:
    // The variable is cleared before the base fixture is set up, so that a value inherited from
    // the shell cannot influence the run. The route is in place before the controller gets the
    // transport.
    void SetUp() override
    {
        ::unsetenv("TAVRINO_SYNC_URL");
        AuthFixture::SetUp();
        // The answers are looked up at each request, not copied here, so a test can change one
        // between two calls.
        m_net->route = [this](const HttpRequest &request) -> std::optional<HttpResponse> {
            const QString path = request.url.path();
            // Keys are path endings: "/health" answers "/sync/health" and "/verify.php" answers
            // "/api/verify.php". If two keys fitted, the first in the map's sorted order would
            // win.
            for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it) {
                if (path.endsWith(it.key()))
                    return it.value();
            }
            return FakeTransport::failure("Connection refused");
        };
        makeController(factoryOf(m_net));
    }

    void online() { m_answers["/health"] = FakeTransport::json(200, R"({"ok":true})"); }
    void answer(const QString &path, int status, const QByteArray &body)
    {
        // A second answer for the same path replaces the first.
        m_answers[path] = FakeTransport::json(status, body);
    }
    QStringList paths() const
    {
        // Gives method and path in the order sent, as in "POST /sync/auth/login", so one
        // comparison checks both which requests went out and their sequence.
        QStringList out;
        for (const HttpRequest &r : m_net->requests)
            out.append(QString::fromLatin1(r.method) + u' ' + r.url.path());
        return out;
    }
    // A local account as the sign-up form leaves it, confirmed or not, vouched for or not.
    Account localAccount(bool confirmed, bool vouched, const QString &email = "ann@example.com")
    {
        // The name is the part before the "@", so two addresses need different local parts: names
        // must be unique as well.
        Account account
            = m_store->createLocalAccount(email, email.section(u'@', 0, 0), "password1", false);
        if (confirmed)
            m_store->markAccountConfirmed(account.id);
        if (vouched)
            m_store->markServerVerified(account.id);
        // Ids come from the clock in microseconds, so it moves on before another account can be
        // made.
        m_clock.advanceMicroseconds(1000);
        // The two marks above change the stored record, not the copy in hand. Reading it again
        // returns what later comparisons will find.
        for (const Account &stored : m_store->loadAccounts()) {
            if (stored.id == account.id)
                return stored;
        }
        return account;
    }

    std::shared_ptr<FakeTransport> m_net = std::make_shared<FakeTransport>();
    QMap<QString, HttpResponse> m_answers;
};

TEST_F(AuthControllerTest, StartsFromTheStoredSessionWithinTheOfflineGrace)
{
    // One confirmed and one unconfirmed account serve all the rows; each row writes its own
    // session for one of them.
    const Account ann = localAccount(true, false);
    const Account bo = localAccount(false, false, "bo@example.com");
    const int64_t day = 24LL * 3600 * 1'000'000;
    const QString once = "Please sign in once while online — accounts live on the server now.";
    const QString away = "You have been offline for a while. Please sign in again.";
    struct Case
    {
        const char *name;
        QString account;
        std::optional<int64_t> verifiedAgo; // none: no verifiedAt
        AuthStatus status;
        std::optional<QString> error;
    };
    // The grace includes its last moment: exactly six days still signs in, one second more does
    // not. A time in the future is treated like no verification at all, so turning the clock back
    // does not prolong the grace. An unconfirmed account goes to the code step even within the
    // grace.
    const Case cases[] = {
        {"no verification", ann.id, std::nullopt, AuthStatus::signedOut, once},
        {"five days", ann.id, 5 * day, AuthStatus::signedIn, std::nullopt},
        {"six days exactly", ann.id, 6 * day, AuthStatus::signedIn, std::nullopt},
        {"six days and a second", ann.id, 6 * day + 1'000'000, AuthStatus::signedOut, away},
        {"in the future", ann.id, -3600LL * 1'000'000, AuthStatus::signedOut, once},
        {"unconfirmed", bo.id, 1 * day, AuthStatus::needsEmailConfirmation, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left its profile open, which would falsify the check of the open
        // profile below.
        m_profiles->close();
        std::optional<DateTime> verifiedAt;
        // The value is how long ago the check was, hence the minus. The future row holds -3600
        // seconds, which puts verifiedAt one hour ahead of the clock.
        if (c.verifiedAgo)
            verifiedAt = m_clock.now().addMicroseconds(-*c.verifiedAgo);
        m_store->writeSession(c.account, verifiedAt);
        startUp();
        EXPECT_EQ(state().status, c.status);
        EXPECT_EQ(state().error, c.error);
        EXPECT_FALSE(state().busy);
        EXPECT_EQ(state().accounts.size(), 2);
        // Waiting for a confirmation keeps the session but opens no profile; signing out at the
        // start removes the session as well.
        const bool in = c.status == AuthStatus::signedIn;
        EXPECT_EQ(
            m_profiles->openProfileId(), in ? std::optional<QString>(c.account) : std::nullopt);
        EXPECT_EQ(sessionExists(), c.status != AuthStatus::signedOut);
        if (c.status != AuthStatus::signedOut) {
            EXPECT_EQ(state().account->id, c.account);
        }
    }
    // Only the health check was asked, never anything else.
    for (const QString &p : paths())
        EXPECT_EQ(p, "GET /sync/health");
}

TEST_F(AuthControllerTest, ReachableServerRenewsTheSession)
{
    online();
    const Account ann = localAccount(true, false);
    // This session has no verifiedAt, which ends signed out when the server cannot be reached.
    // Here the health check alone makes the difference.
    m_store->writeSession(ann.id);
    // Moves the clock away from the time the session was written, so the renewed time cannot be
    // mistaken for the old one.
    m_clock.advanceMicroseconds(5'000'000);
    startUp();
    EXPECT_EQ(state().status, AuthStatus::signedIn);
    EXPECT_EQ(m_store->readSessionVerifiedAt(), m_clock.now());
    // Opening the profile applies the local API once and counts as one change of storage, not one
    // for each step of the start.
    EXPECT_EQ(m_apiApplied, 1);
    EXPECT_EQ(m_stores->storageRevision(), 1);
    EXPECT_EQ(m_auth->currentAccount().value(), ann);
}

TEST_F(AuthControllerTest, BrokenAccountsFileFailsTheStart)
{
    QFile f(m_tmp.path() + "/accounts.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The list breaks off in the middle of a record, so it is no valid JSON.
    f.write("[{\"id\":");
    f.close();
    startUp();
    EXPECT_EQ(state().status, AuthStatus::failed);
    EXPECT_EQ(state().error, "Could not read your accounts.");
    // The accounts file is at fault and not a profile, so no profile is named as the failed one.
    EXPECT_FALSE(state().failedProfileId);
    EXPECT_TRUE(logText().contains("ERROR  Start fehlgeschlagen\nCould not read your accounts."));
}

TEST_F(AuthControllerTest, SigningInNeedsTheServer)
{
    localAccount(true, false);
    startUp();
    // The password is right, so neither an address nor a bare name may fall back to the local
    // record while the server is out of reach.
    for (const QString &identifier : {QStringLiteral("ann@example.com"), QStringLiteral("Ann")}) {
        EXPECT_FALSE(signIn(identifier, "password1"));
        EXPECT_EQ(state().status, AuthStatus::signedOut);
        EXPECT_EQ(state().error, "No connection. Signing in needs the internet.");
        EXPECT_FALSE(state().busy);
    }
    EXPECT_FALSE(sessionExists());
}

TEST_F(AuthControllerTest, RefusedLoginFallsBackOnlyForAccountsTheServerNeverVouchedFor)
{
    online();
    // The capitals matter: the fallback looks for "wrong" in the refusal whatever its letter case.
    answer("/auth/login", 403, R"({"error":"WRONG email or password."})");
    answer("/auth/register", 409, R"({"error":"This email already has an account."})");
    const Account ann = localAccount(true, false);
    startUp();

    // Never vouched for: the local password opens it; registering and logging in are tried.
    EXPECT_TRUE(signIn(" ann@example.com ", "password1"));
    EXPECT_EQ(state().status, AuthStatus::signedIn);
    EXPECT_EQ(state().account->id, ann.id);
    // The first entry is the start's health check, the second request is the refused login. After
    // the local password has been accepted, the controller tries to register the account and, on
    // the 409, to log in once more.
    EXPECT_EQ(paths(),
        (QStringList {"GET /sync/health", "POST /sync/auth/login", "GET /sync/health",
            "GET /sync/health", "POST /sync/auth/register", "GET /sync/health",
            "POST /sync/auth/login"}));
    EXPECT_TRUE(logText().contains("INFO  Server-Anmeldung abgelehnt: WRONG email or password."));
    // The refusal is logged with the server's text, but the password must not appear anywhere in
    // the log.
    EXPECT_FALSE(logText().contains("password1"));
    signOut();

    // Vouched for: the server's refusal stands.
    m_store->markServerVerified(ann.id);
    // The local password is still the right one, so only the mark set above can make this fail.
    EXPECT_FALSE(signIn("ann@example.com", "password1"));
    EXPECT_EQ(state().status, AuthStatus::signedOut);
    EXPECT_EQ(state().error, "WRONG email or password.");

    // A refusal without "wrong" is shown as it is, without a local check.
    m_store->removeLocalAccount("password1", ann.id);
    // A new record without the mark, whose local password would open it. The sign-in below can
    // therefore fail only because a refusal without "wrong" skips the local check.
    localAccount(true, false);
    answer("/auth/login", 429, R"({"error":"Too many sign-in attempts."})");
    EXPECT_FALSE(signIn("ann@example.com", "password1"));
    EXPECT_EQ(state().error, "Too many sign-in attempts.");
    EXPECT_FALSE(state().busy);
}

// An identifier without "@" is checked on this computer only; an account the server has vouched
// for never opens that way, and leaves no session behind.
TEST_F(AuthControllerTest, LocalOnlySignInRespectsTheServersVouching)
{
    online();
    for (const bool vouched : {false, true}) {
        SCOPED_TRACE(vouched);
        // The record is written directly because sign-up would refuse an address without "@". Its
        // email is "legacy", which the typed "Legacy" matches once in lower case.
        const QString salt = AccountStore::newPasswordSalt();
        Json record = {{"id", "77"}, {"name", "Legacy"}, {"email", "legacy"},
            {"createdAt", "2026-01-01T00:00:00"}, {"salt", salt.toStdString()},
            {"hash", m_store->hashPassword("password1", salt).toStdString()}, {"iterations", 2}};
        if (vouched)
            record["serverVerified"] = true;
        m_store->writeAccounts({record});
        m_profiles->close();
        // With the list cleared, entry 0 is this round's health check at the start and entry 1 the
        // first request of the sign-in. QStringList::value gives an empty string past the end,
        // which here means that no request followed.
        m_net->requests.clear();
        startUp();
        EXPECT_EQ(signIn("Legacy", "password1"), !vouched);
        EXPECT_EQ(state().status, vouched ? AuthStatus::signedOut : AuthStatus::signedIn);
        EXPECT_EQ(state().error,
            vouched ? std::optional<QString>("Wrong email or password.") : std::nullopt);
        EXPECT_EQ(sessionExists(), !vouched);
        // The session left by the round without the mark would otherwise sign the next round in at
        // its start.
        m_store->deleteSession();
        // The password never went to the server's login first.
        EXPECT_EQ(paths().value(1), vouched ? QString() : QStringLiteral("GET /sync/health"));
    }
}

TEST_F(AuthControllerTest, ServerSignInOpensTheProfileAndHandsTheTokenToSync)
{
    online();
    // The reply spells the address with capitals and brings a name of its own. The local record
    // takes that name and the address in lower case.
    answer("/auth/login", 200,
        R"({"token":"tok-1","user":{"id":"u1","name":"Ann Server","email":"Ann@Example.com"}})");
    startUp();
    EXPECT_TRUE(signIn("Ann@Example.com", "password1"));
    EXPECT_EQ(state().status, AuthStatus::signedIn);
    EXPECT_EQ(state().account->email, "ann@example.com");
    EXPECT_EQ(state().account->name, "Ann Server");
    EXPECT_TRUE(state().account->serverVerified);
    EXPECT_EQ(m_profiles->openProfileId(), state().account->id);
    EXPECT_EQ(m_sync->state().value().token, "tok-1");
    EXPECT_EQ(m_sync->state().value().phase, model::SyncPhase::idle);
    // A successful login counts as a check by the server, so the offline grace starts from here.
    EXPECT_TRUE(m_store->readSessionVerifiedAt());

    signOut();
    // Signing out must also take the token away from sync, or it could go on for an account that
    // is no longer open.
    EXPECT_EQ(m_sync->state().value().phase, model::SyncPhase::off);
    EXPECT_FALSE(m_sync->state().value().token);
}

TEST_F(AuthControllerTest, RepliesWithoutAnEmailAreRefused)
{
    online();
    // A record without an e-mail, which such a reply must never touch.
    QFile f(m_tmp.path() + "/accounts.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"([{"id":"5","name":"Old","createdAt":"2026-01-01T00:00:00","salt":"","hash":""}])");
    f.close();
    startUp();
    // Read after the start, so the later comparison covers the refused sign-ins alone.
    const QByteArray before = [&] {
        QFile r(m_tmp.path() + "/accounts.json");
        r.open(QIODevice::ReadOnly);
        return r.readAll();
    }();
    for (const QByteArray &body : {QByteArray(R"({"token":"t","user":{"email":"","name":"X"}})"),
             QByteArray(R"({"token":"t"})")}) {
        // The status is 200 and a token is there, yet the sign-in must fail: without an address
        // the reply cannot be tied to a record.
        answer("/auth/login", 200, body);
        EXPECT_FALSE(signIn("x@example.com", "password1"));
        EXPECT_EQ(state().status, AuthStatus::signedOut);
        EXPECT_TRUE(state().error->startsWith("The server did not name the account's email"));
        EXPECT_FALSE(state().busy);
    }
    QFile r(m_tmp.path() + "/accounts.json");
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_EQ(r.readAll(), before);
    // The token from the refused reply must not have reached sync.
    EXPECT_FALSE(m_sync->state().value().token);
}

TEST_F(AuthControllerTest, BusyNeverSticksAndASecondSignInIsIgnored)
{
    startUp();
    // The health check is held until the test lets it through.
    m_net->route = [](const HttpRequest &) -> std::optional<HttpResponse> { return std::nullopt; };
    // Stays empty until the callback runs, which separates "not answered yet" from an answer of
    // false.
    std::optional<bool> first;
    m_auth->signIn("ann@example.com", "password1", true, [&](bool ok) { first = ok; });
    std::optional<bool> second;
    m_auth->signIn("bo@example.com", "password1", true, [&](bool ok) { second = ok; });
    std::optional<bool> third;
    m_auth->createAccount("cy@example.com", "Cy", "password1", true, [&](bool ok) { third = ok; });
    // Both later calls are answered with false at once, while the first still waits, and the
    // single held request shows that they sent nothing.
    EXPECT_EQ(second, false);
    EXPECT_EQ(third, false);
    ASSERT_EQ(m_net->pending.size(), 1u);

    // The health check passes; the login answers with a body that is no JSON object.
    m_net->route = [](const HttpRequest &) -> std::optional<HttpResponse> {
        // Valid JSON but an array, so it gets past the parser and fails where an object is
        // expected. The route is swapped before the held request is answered, because that answer
        // sets off the login.
        return FakeTransport::json(200, "[1,2]");
    };
    // Copied out before the list is cleared, since clearing destroys the entry that front() refers
    // to.
    auto pending = m_net->pending.front();
    m_net->pending.clear();
    pending.done(FakeTransport::json(200, "{}"));
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    EXPECT_FALSE(state().busy);
    // An unforeseen exception must still end the call: the callback gets false, busy goes back to
    // false and the error is published.
    EXPECT_TRUE(state().error->startsWith("Unerwarteter Fehler: "));
    EXPECT_EQ(state().status, AuthStatus::signedOut);

    // The next sign-in runs again.
    m_net->route = [](const HttpRequest &) -> std::optional<HttpResponse> {
        return FakeTransport::failure("down");
    };
    EXPECT_FALSE(signIn("ann@example.com", "password1"));
    EXPECT_EQ(state().error, "No connection. Signing in needs the internet.");
}

TEST_F(AuthControllerTest, CreateAccountOfflineStillAsksForACode)
{
    // Only the web service that mails the codes answers; the sync server stays out of reach, as
    // online() is not called.
    answer("/signup.php", 200, R"({"ok":true})");
    startUp();
    EXPECT_TRUE(createAccount("Cy@Example.com", "Cy", "password1"));
    EXPECT_EQ(state().status, AuthStatus::needsEmailConfirmation);
    EXPECT_EQ(state().account->email, "cy@example.com");
    EXPECT_FALSE(state().error);
    // The profile must stay closed until the address is confirmed.
    EXPECT_FALSE(m_profiles->openProfileId());
    EXPECT_EQ(paths(), (QStringList {"GET /sync/health", "POST /api/signup.php"}));
    EXPECT_EQ(
        m_net->requests.last().body, R"({"email":"cy@example.com","name":"Cy","renew":true})");

    // A wrong code keeps the state; the right one opens the profile.
    answer("/verify.php", 400, R"({"ok":false,"error":"invalid","left":2})");
    // The number comes from "left" in the reply: 2 becomes "2 tries left."
    EXPECT_EQ(confirm("000000"), "That code is not right. 2 tries left.");
    EXPECT_EQ(state().status, AuthStatus::needsEmailConfirmation);
    EXPECT_FALSE(state().busy);
    answer("/verify.php", 200, R"({"ok":true})");
    // An empty result means the code was accepted; any text would be the error to show.
    EXPECT_EQ(confirm("123456"), std::nullopt);
    EXPECT_EQ(state().status, AuthStatus::signedIn);
    EXPECT_TRUE(state().account->emailConfirmed);
    // The confirmation must reach the file too, or the next start would ask for a code again.
    EXPECT_TRUE(m_store->loadAccounts()[0].emailConfirmed);
    EXPECT_EQ(m_profiles->openProfileId(), state().account->id);
}

TEST_F(AuthControllerTest, WithoutAnAccountCodesAreRefused)
{
    startUp();
    EXPECT_EQ(confirm("123456"), "Not signed in.");
    // The outer optional tells whether the callback ran, the inner one holds its error text, if
    // any.
    std::optional<std::optional<QString>> resent;
    m_auth->resendEmailCode([&](std::optional<QString> r) { resent = r; });
    EXPECT_EQ(resent, std::optional<std::optional<QString>>(QStringLiteral("Not signed in.")));
    // Both calls are refused before the network is used; at most the health check of the start may
    // have gone out.
    EXPECT_TRUE(m_net->requests.isEmpty() || paths() == QStringList {"GET /sync/health"});
}

TEST_F(AuthControllerTest, SignOutStopsTheApiAndPublishesBeforeTheStorageCloses)
{
    const Account ann = localAccount(true, false);
    m_store->writeSession(ann.id, m_clock.now());
    startUp();
    ASSERT_EQ(state().status, AuthStatus::signedIn);
    std::optional<bool> openWhenPublished;
    std::optional<int> apiStoppedWhenPublished;
    // The values are taken inside the handler, at the moment signedOut is published. Looking after
    // signOut() returns would show only the final state and not the order.
    QObject::connect(&m_auth->state(), &NotifierBase::changed, [&] {
        if (state().status == AuthStatus::signedOut) {
            openWhenPublished = m_profiles->openProfileId().has_value();
            apiStoppedWhenPublished = m_apiStopped;
        }
    });
    signOut();
    // Listeners learn of the sign-out while the profile is still open, so they can let go of it
    // before it closes; the check after this shows that it does close.
    EXPECT_EQ(openWhenPublished, true);
    // The local API stopped before anything else: it serves no turn of a closing profile.
    EXPECT_EQ(apiStoppedWhenPublished, 1);
    EXPECT_FALSE(m_profiles->openProfileId());
    EXPECT_FALSE(sessionExists());
    EXPECT_EQ(m_apiStopped, 1);
    EXPECT_FALSE(m_auth->currentAccount().value());
    // Signing out ends the session only; the account stays in the list.
    EXPECT_EQ(state().accounts.size(), 1);
}

TEST_F(AuthControllerTest, ResetSetsTheProfileAside)
{
    const Account ann = localAccount(true, false);
    // A valid session is there first, so that its absence after the reset means something.
    m_store->writeSession(ann.id, m_clock.now());
    std::optional<bool> reset;
    // No directory yet: the unchanged path is logged.
    m_auth->resetProfile(ann.id, [&](bool ok) { reset = ok; });
    EXPECT_EQ(reset, true);
    EXPECT_EQ(state().status, AuthStatus::signedOut);
    EXPECT_FALSE(sessionExists());
    const QString dir = m_tmp.path() + "/profiles/" + ann.id;
    // The line break directly after the path shows that no suffix was added, unlike the second
    // reset below.
    EXPECT_TRUE(logText().contains("WARN  Profil beiseitegelegt nach: " + dir + "\n"));

    ASSERT_TRUE(QDir().mkpath(dir));
    m_auth->resetProfile(ann.id, [&](bool ok) { reset = ok; });
    EXPECT_EQ(reset, true);
    // The directory has been renamed and not copied, so the old path is free for a new profile.
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(logText().contains("WARN  Profil beiseitegelegt nach: " + dir + "-broken-"));

    // An id that leads out of the profiles directory makes the store throw. The controller turns
    // that into a callback of false, an error in the state and a log entry.
    m_auth->resetProfile("../etc", [&](bool ok) { reset = ok; });
    EXPECT_EQ(reset, false);
    EXPECT_TRUE(state().error->startsWith("Could not reset: "));
    EXPECT_TRUE(logText().contains("ERROR  Profil ließ sich nicht beiseitelegen"));
    // Clearing removes the error text, so that a message already shown does not stay in the state.
    m_auth->clearAuthError();
    EXPECT_FALSE(state().error);
}

} // namespace
} // namespace tav::accounts
