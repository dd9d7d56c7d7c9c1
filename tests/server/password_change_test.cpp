/*
 * Exercises the password change endpoint through HTTP: a successful change and its effect on open
 * sessions, requests that must be refused, and the limit on wrong guesses. Each test signs up one
 * account and judges the outcome by logging in again or by using a token from before the change.
 */
#include "test_support.h"

namespace tav::server::test {
namespace {

using PasswordChangeTest = ServerTest;

const QString kPath = QStringLiteral("/auth/password");

HttpReply loginWith(HttpClient &http, const char *password)
{
    return http.post(
        QStringLiteral("/auth/login"), Json {{"email", "pat@example.com"}, {"password", password}});
}

TEST_P(PasswordChangeTest, ChangesThePasswordAndEndsTheOtherSessions)
{
    const Account account = signUp(QStringLiteral("Pat"), QStringLiteral("pat@example.com"));
    // A second login opens a session beside the one from the sign-up, so there is another one for
    // the change to end.
    const HttpReply other = loginWith(*m_http, "password-123");
    ASSERT_EQ(other.status, 200);
    const QString otherToken = QString::fromStdString(other.json["token"].get<std::string>());

    const HttpReply changed = m_http->post(
        kPath, Json {{"current", "password-123"}, {"new", "a new password"}}, account.token);
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    EXPECT_EQ(changed.json, (Json {{"ok", true}}));

    // The old password is refused the way any wrong password is; the new one works.
    const HttpReply old = loginWith(*m_http, "password-123");
    EXPECT_EQ(old.status, 403);
    // Compares in lower case, and indexOf gives -1 when the word is absent, so this only asks that
    // the message mentions "wrong".
    EXPECT_NE(QString::fromStdString(old.error()).toLower().indexOf(QLatin1String("wrong")), -1);
    EXPECT_EQ(loginWith(*m_http, "a new password").status, 200);

    // The session that changed it goes on; every other one has ended.
    EXPECT_EQ(m_http->get(QStringLiteral("/spaces"), account.token).status, 200);
    EXPECT_EQ(m_http->get(QStringLiteral("/spaces"), otherToken).status, 401);

    // Under the vendor's sync path as well.
    const HttpReply again = m_http->post(QStringLiteral("/sync/auth/password"),
        Json {{"current", "a new password"}, {"new", "password-123"}}, account.token);
    EXPECT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(loginWith(*m_http, "password-123").status, 200);
}

TEST_P(PasswordChangeTest, RefusesWithoutChangingAnything)
{
    const Account account = signUp(QStringLiteral("Pat"), QStringLiteral("pat@example.com"));
    struct Case
    {
        const char *name;
        // Raw bytes rather than Json, because one case sends a body that does not parse.
        QByteArray body;
        QString token;
        int status;
        const char *error;
    };
    // The short password has seven characters, one below the minimum.
    const Case cases[] = {
        {"no token", R"({"current":"password-123","new":"long enough"})", QString(), 401,
            "Not signed in."},
        {"unknown token", R"({"current":"password-123","new":"long enough"})",
            QStringLiteral("not-a-token"), 401, "Your session has ended. Please sign in again."},
        {"wrong current", R"({"current":"password-124","new":"long enough"})", account.token, 403,
            "Your current password is wrong."},
        {"short new", R"({"current":"password-123","new":"1234567"})", account.token, 400,
            "Use at least 8 characters for your password."},
        {"missing new", R"({"current":"password-123"})", account.token, 400, "new must be a text."},
        {"not JSON", "{nope", account.token, 400, "The request body is not valid JSON."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = m_http->postRaw(kPath, c.body, c.token);
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        EXPECT_EQ(reply.error(), c.error);
    }
    // The path exists but takes no GET, hence 405 and not 404.
    EXPECT_EQ(m_http->get(kPath, account.token).status, 405);
    // After all refusals the first password and the session must both still work.
    EXPECT_EQ(loginWith(*m_http, "password-123").status, 200);
    EXPECT_EQ(m_http->get(QStringLiteral("/spaces"), account.token).status, 200);
}

TEST_P(PasswordChangeTest, GuessingTheCurrentPasswordIsLimited)
{
    const Account account = signUp(QStringLiteral("Pat"), QStringLiteral("pat@example.com"));
    const Json wrong {{"current", "guess"}, {"new", "long enough"}};
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(m_http->post(kPath, wrong, account.token).status, 403);
    const Json right {{"current", "password-123"}, {"new", "long enough"}};
    // Ten wrong guesses were each answered with 403. The eleventh request is refused although its
    // password is right, so the limit must not be lifted by a correct guess.
    EXPECT_EQ(m_http->post(kPath, right, account.token).status, 429);
    // The window passes.
    m_clock.advanceMicroseconds(16LL * 60 * 1000 * 1000);
    // The clock moved on by 16 minutes, and the same request that got 429 now succeeds.
    EXPECT_EQ(m_http->post(kPath, right, account.token).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Storage, PasswordChangeTest,
    ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
} // namespace tav::server::test
