/*
 * Drives a running server over HTTP to check registration, sign-in, account deletion and the
 * limits on password guessing. Each test signs up the accounts it needs, sends requests through
 * the shared client and judges the status and error text; tests about time limits move the
 * fixture's clock instead of waiting. Two derived fixtures change the configuration to let
 * requests name their client address in a header, and then narrow the password queue to two
 * places. The order of requests matters throughout, because an address becomes known, locked out
 * or queued only through the requests before it. The plain account tests run on SQLite and
 * PostgreSQL, the two derived fixtures on SQLite alone.
 */
#include "test_support.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>

namespace tav::server::test {
namespace {

using AccountsTest = ServerTest;

TEST_P(AccountsTest, RegisterLoginAndDeleteAnAccount)
{
    // The address goes in with a blank on each side and mixed case. The answer below has to show
    // it without the blanks but with its capitals, so trimming changes what is stored and case
    // folding affects only the comparison.
    const HttpReply registered = m_http->post(QStringLiteral("/auth/register"),
        Json {{"name", "Ann"}, {"email", " Ann@Example.com "}, {"password", "correct horse"},
            {"termsVersion", "1.1"}});
    ASSERT_EQ(registered.status, 200) << registered.body.toStdString();
    // Base64url packs 6 bits into a character, so 32 bytes are 256 bits, or 42.7 characters, which
    // makes 43 without padding.
    const QString token = QString::fromStdString(registered.json["token"].get<std::string>());
    // At least 32 random bytes, base64url.
    EXPECT_GE(token.size(), 43);
    EXPECT_EQ(registered.json["user"]["name"], "Ann");
    EXPECT_EQ(registered.json["user"]["email"], "Ann@Example.com");

    EXPECT_EQ(m_http->get(QStringLiteral("/spaces"), token).status, 200);

    // The address is matched without regard to case; every login is a new token.
    const HttpReply login = m_http->post(QStringLiteral("/auth/login"),
        Json {{"email", "ann@example.COM"}, {"password", "correct horse"}});
    ASSERT_EQ(login.status, 200) << login.body.toStdString();
    const QString second = QString::fromStdString(login.json["token"].get<std::string>());
    EXPECT_NE(second, token);
    EXPECT_EQ(login.json["user"]["email"], "Ann@Example.com");

    // A valid token alone does not delete an account: the password is asked for again. The refusal
    // is 403, and the other session is tried afterwards to show that a failed deletion signs
    // nobody out.
    const HttpReply wrong
        = m_http->del(QStringLiteral("/auth/me"), Json {{"password", "not it at all"}}, token);
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.error(), "Wrong password.");
    EXPECT_EQ(m_http->get(QStringLiteral("/spaces"), second).status, 200);

    // The deletion is sent with the first token only, so the 401 for the second one below shows
    // that it reaches sessions that took no part in the request.
    const HttpReply deleted
        = m_http->del(QStringLiteral("/auth/me"), Json {{"password", "correct horse"}}, token);
    EXPECT_EQ(deleted.status, 200) << deleted.body.toStdString();
    // Every token of the account is gone with it, and the address is free again.
    EXPECT_EQ(m_http->get(QStringLiteral("/spaces"), token).status, 401);
    EXPECT_EQ(m_http->get(QStringLiteral("/spaces"), second).status, 401);
    EXPECT_EQ(m_http
                  ->post(QStringLiteral("/auth/login"),
                      Json {{"email", "ann@example.com"}, {"password", "correct horse"}})
                  .status,
        403);
    signUp(QStringLiteral("Ann again"), QStringLiteral("ann@example.com"));
}

TEST_P(AccountsTest, RefusedLoginSaysWrong)
{
    signUp(QStringLiteral("Ben"), QStringLiteral("ben@example.com"));
    // One body has a known address with a wrong password, the other an address nobody registered.
    // Both have to meet the same expectations, so a client handles them alike.
    for (const Json &body : {Json {{"email", "ben@example.com"}, {"password", "bad password"}},
             Json {{"email", "nobody@example.com"}, {"password", "password-123"}}}) {
        const HttpReply reply = m_http->post(QStringLiteral("/auth/login"), body);
        // Not 401: that status means a rejected token and ends the application's session.
        EXPECT_EQ(reply.status, 403);
        EXPECT_NE(
            QString::fromStdString(reply.error()).toLower().indexOf(QLatin1String("wrong")), -1)
            << reply.error();
    }
}

TEST_P(AccountsTest, RegistrationRefusesBadInput)
{
    // This account has to exist before the table runs: the 409 case registers the same address in
    // capitals.
    signUp(QStringLiteral("Taken"), QStringLiteral("taken@example.com"));
    struct Case
    {
        const char *name;
        QByteArray body;
        int status;
        const char *error;
    };
    // Bodies are raw bytes because several of them could not be built as a Json value. The values
    // sit close to the rules: 12345678 has enough digits for a password but is a number, "1234567"
    // is one character short of 8, and the line break is a JSON escape, so it is part of the
    // address only after parsing.
    const Case cases[] = {
        {"not JSON", "{nope", 400, "The request body is not valid JSON."},
        {"not an object", "[1,2]", 400, "The request body must be a JSON object."},
        {"missing e-mail", R"({"name":"A","password":"password-1"})", 400, "email must be a text."},
        {"number as password", R"({"email":"a@example.com","password":12345678})", 400,
            "password must be a text."},
        {"bad address", R"({"email":"no-at-sign","password":"password-1"})", 400,
            "That email address does not look right."},
        {"address with a line break",
            "{\"email\":\"a@example.com\\nBcc: x@y.z\",\"password\":\"password-1\"}", 400,
            "That email address does not look right."},
        {"short password", R"({"email":"a@example.com","password":"1234567"})", 400,
            "Use at least 8 characters for your password."},
        {"address in use, other case", R"({"email":"TAKEN@example.com","password":"password-1"})",
            409, "This email already has an account. Sign in instead."},
        {"nested too deeply",
            QByteArray(R"({"email":"a@example.com","password":"password-1","x":)")
                + QByteArray(100, '[') + QByteArray(100, ']') + "}",
            400, "The request body is nested too deeply."},
    };
    for (const Case &c : cases) {
        const HttpReply reply = m_http->postRaw(QStringLiteral("/auth/register"), c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.error(), c.error) << c.name;
    }
}

TEST_P(AccountsTest, UnauthorizedMeansOnlyAMissingOrRejectedToken)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    struct Case
    {
        const char *name;
        QByteArray authorization;
        int status;
    };
    // The same valid token appears in four rows, so only the way it is presented decides: bare or
    // under another scheme it is 401, and "bearer" works as well as "Bearer" because the scheme's
    // case does not count.
    const Case cases[] = {
        {"no header", "", 401},
        {"unknown token", "Bearer AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 401},
        {"token without scheme", ann.token.toUtf8(), 401},
        {"basic scheme", "Basic " + ann.token.toUtf8(), 401},
        {"scheme in lower case", "bearer " + ann.token.toUtf8(), 200},
        {"proper", "Bearer " + ann.token.toUtf8(), 200},
    };
    for (const Case &c : cases) {
        QNetworkRequest request(QUrl(baseUrl(*m_server) + QStringLiteral("/spaces")));
        // An empty value stands for a request without the header, which is a different case from a
        // header that is present but empty.
        if (!c.authorization.isEmpty())
            request.setRawHeader("Authorization", c.authorization);
        const HttpReply reply = HttpClient::finish(m_http->manager().get(request));
        EXPECT_EQ(reply.status, c.status) << c.name;
        if (c.status == 401) {
            EXPECT_FALSE(reply.error().empty()) << c.name;
        }
    }
}

TEST_P(AccountsTest, RepeatedWrongPasswordsAreThrottledPerAddress)
{
    signUp(QStringLiteral("Cy"), QStringLiteral("cy@example.com"));
    const Json wrong = {{"email", "cy@example.com"}, {"password", "guess-guess"}};
    // Ten failures fill the allowance. The assertion stops the test if one of them is already
    // throttled, since the 429 expected next would then prove nothing about the count.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(m_http->post(QStringLiteral("/auth/login"), wrong).status, 403);
    // The correct password is refused as well while the block lasts; otherwise a guesser could
    // tell a hit from a miss in spite of the throttle.
    const Json right = {{"email", "cy@example.com"}, {"password", "password-123"}};
    EXPECT_EQ(m_http->post(QStringLiteral("/auth/login"), right).status, 429);
    // Another address is not affected, and the block ends after its window.
    signUp(QStringLiteral("Dee"), QStringLiteral("dee@example.com"));
    EXPECT_EQ(m_http
                  ->post(QStringLiteral("/auth/login"),
                      Json {{"email", "dee@example.com"}, {"password", "password-123"}})
                  .status,
        200);
    // Sixteen minutes, 960,000,000 microseconds, pass on the test clock at once. The same request
    // that was 429 before is then 200.
    m_clock.advanceMicroseconds(16LL * 60 * 1'000'000);
    EXPECT_EQ(m_http->post(QStringLiteral("/auth/login"), right).status, 200);
}

// Sign-ins from several client addresses, named by a trusted proxy.
class LoginAbuseTest : public ServerTest
{
protected:
    void configure(ServerConfig &config) override
    {
        config.guard.trustedProxies = {QHostAddress(QStringLiteral("127.0.0.1"))};
        config.sync.authPerAddress = {1000, 1000};
        config.sync.loginSpacingMs = 300;
        config.sync.loginWaitMs = 1000;
    }

    // Returns the reply while it is still running, so that a test can have several sign-ins under
    // way at once. The caller passes it to HttpClient::finish to wait for the result.
    QNetworkReply *startLogin(const char *password, const QByteArray &from)
    {
        QNetworkRequest request(QUrl(baseUrl(*m_server) + QStringLiteral("/auth/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("X-Forwarded-For", from);
        const Json body = {{"email", "cy@example.com"}, {"password", password}};
        return m_http->manager().post(request, QByteArray::fromStdString(dumpJson(body)));
    }
    int login(const char *password, const QByteArray &from)
    {
        return HttpClient::finish(startLogin(password, from)).status;
    }
};

TEST_P(LoginAbuseTest, WrongPasswordsLockOutOnlyTheAddressThatGuessed)
{
    signUp(QStringLiteral("Cy"), QStringLiteral("cy@example.com"));
    EXPECT_EQ(login("password-123", "10.0.0.9"), 200);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(login("guess-guess", "10.0.0.1"), 403) << i;
    // The address that guessed is refused, also with the right password ...
    EXPECT_EQ(login("password-123", "10.0.0.1"), 429);
    // ... the owner elsewhere is not: where they signed in before at once, from a new address
    // after a pause that spaces out the guesses made at the account from many addresses.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(login("password-123", "10.0.0.9"), 200);
    EXPECT_EQ(login("password-123", "10.0.0.2"), 200);
    QNetworkReply *second = startLogin("password-123", "10.0.0.3");
    QNetworkReply *third = startLogin("guess-guess", "10.0.0.4");
    EXPECT_EQ(HttpClient::finish(second).status, 200);
    EXPECT_EQ(HttpClient::finish(third).status, 403);
    EXPECT_GE(timer.elapsed(), 2 * 300);
    // An address that was refused waits for its window to end.
    m_clock.advanceMicroseconds(16LL * 60 * 1'000'000);
    EXPECT_EQ(login("password-123", "10.0.0.1"), 200);
}

INSTANTIATE_TEST_SUITE_P(Storage, LoginAbuseTest, ::testing::Values(Backend::SQLite), backendName);

// One password thread with room for two jobs, one of them kept for known addresses.
class PasswordShareTest : public LoginAbuseTest
{
protected:
    // The inherited settings are applied first because the proxy entry is still needed. The normal
    // hash cost makes a check last long enough to be seen in the queue; two jobs with one kept
    // leave exactly one place for new addresses.
    void configure(ServerConfig &config) override
    {
        LoginAbuseTest::configure(config);
        config.hashCost = HashCost::Normal;
        config.workers.passwordThreads = 1;
        config.workers.passwordJobs = 2;
        config.workers.passwordJobsKept = 1;
    }
};

TEST_P(PasswordShareTest, AFloodOfNewAddressesLeavesRoomForKnownOnes)
{
    signUp(QStringLiteral("Cy"), QStringLiteral("cy@example.com"));
    EXPECT_EQ(login("password-123", "10.0.0.9"), 200);
    QNetworkReply *stranger = startLogin("guess-guess", "10.0.0.1");
    // The next sign-in may start only when the stranger's job holds its place. Sent earlier, it
    // could take the place itself and the 503 would fall on the wrong request.
    ASSERT_TRUE(waitUntil([&] { return m_server->passwordJobCount() == 1; }));
    // The one place for new addresses is taken: the next new one is told to come back ...
    const int flood = login("guess-guess", "10.0.0.2");
    // ... and the owner, known from before, still gets in.
    QNetworkReply *owner = startLogin("password-123", "10.0.0.9");
    // The outcome is stored and judged afterwards. A count of 2 means the owner was let into the
    // kept place while the stranger's job was still there.
    const bool bothHashing = waitUntil([&] { return m_server->passwordJobCount() == 2; });
    EXPECT_EQ(flood, 503);
    EXPECT_TRUE(bothHashing);
    // One thread runs both hashes one after the other at full cost, hence the longer time-out of
    // 20 seconds.
    EXPECT_EQ(HttpClient::finish(owner, 20'000).status, 200);
    EXPECT_EQ(HttpClient::finish(stranger, 20'000).status, 403);
}

INSTANTIATE_TEST_SUITE_P(
    Storage, PasswordShareTest, ::testing::Values(Backend::SQLite), backendName);

TEST_P(AccountsTest, PasswordsAndTokensAreStoredOnlyHashed)
{
    if (GetParam() != Backend::SQLite)
        GTEST_SKIP() << "reads the files of the SQLite data folder";
    const Account account = signUp(
        QStringLiteral("Eve"), QStringLiteral("eve@example.com"), QStringLiteral("very-secret-pw"));
    // The server is shut down before its folder is read, so the search does not run alongside
    // writes to the same files.
    m_server.reset();
    QByteArray everything;
    QDirIterator files(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        everything += file.readAll();
    }
    // The address and the "$argon2id$" prefix must be found first: they show that the bytes read
    // really hold the account. Without them the two negative checks would also pass on an empty
    // folder.
    EXPECT_TRUE(everything.contains("eve@example.com"));
    EXPECT_TRUE(everything.contains("$argon2id$"));
    EXPECT_FALSE(everything.contains("very-secret-pw"));
    EXPECT_FALSE(everything.contains(account.token.toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(
    Storage, AccountsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
} // namespace tav::server::test
