/*
 * Checks what the client sends for its two email-code requests and how replies turn into the texts
 * a user reads. The error mapping is tested directly on parsed JSON, while the fixture drives a
 * client whose fake transport hands out answers queued beforehand. A callback result of nullopt
 * means success, and a text means failure.
 */
#include "../sync/fake_transport.h"
#include "../sync/log_capture.h"
#include "accounts/vendor_api_client.h"

#include <gtest/gtest.h>

namespace tav::accounts {
namespace {

using sync::testing::FakeTransport;
using sync::testing::LogCapture;
using sync::testing::waitUntil;

TEST(CodeErrorTextTest, ByErrorAndTriesLeft)
{
    struct Case
    {
        const char *reply;
        const char *text;
    };
    // The count is shown for "invalid" when it is a positive whole number: 3 gives "3 tries left."
    // and 1 the singular, while 0, -2, 2.5 and the string "2" drop that sentence. "too_many"
    // ignores its count. Unknown or non-string errors, an empty object and an array end in the
    // generic text.
    const Case cases[] = {
        {R"({"error":"invalid","left":1})", "That code is not right. 1 try left."},
        {R"({"error":"invalid","left":3})", "That code is not right. 3 tries left."},
        {R"({"error":"invalid","left":0})", "That code is not right."},
        {R"({"error":"invalid","left":-2})", "That code is not right."},
        {R"({"error":"invalid","left":2.5})", "That code is not right."},
        {R"({"error":"invalid","left":"2"})", "That code is not right."},
        {R"({"error":"invalid"})", "That code is not right."},
        {R"({"error":"expired"})", "The code has expired. Ask for a new one."},
        {R"({"error":"too_many","left":2})", "Too many wrong codes. Ask for a new one."},
        {R"({"error":"rate_limited"})", "Too many requests. Try again in a minute."},
        {R"({"error":"invalid_email"})", "That email address does not look right."},
        {R"({"error":"unknown_domain"})", "We could not find that email domain."},
        {R"({"error":"mail_failed"})",
            "We could not send the email. Please try again in a moment."},
        {R"({"error":"teapot"})", "Something went wrong. Please try again."},
        {R"({"error":7})", "Something went wrong. Please try again."},
        {R"({})", "Something went wrong. Please try again."},
        {R"([])", "Something went wrong. Please try again."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(codeErrorText(parseJson(c.reply)), QString::fromUtf8(c.text)) << c.reply;
}

class VendorApiClientTest : public ::testing::Test
{
protected:
    std::optional<QString> run(bool verify)
    {
        // The outer optional tells whether the callback came, the inner one is its answer. A
        // single optional could not tell success (nullopt) from silence.
        std::optional<std::optional<QString>> result;
        auto done = [&](std::optional<QString> r) { result = r; };
        if (verify)
            m_client.verifyEmailCode("123456", "ann@example.com", done);
        else
            m_client.requestEmailCode("ann@example.com", "Ann", true, done);
        // EXPECT instead of ASSERT, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        // The placeholder is neither nullopt nor an expected text, so a callback that stays away
        // also fails the caller's comparison.
        return result.value_or(QStringLiteral("(no answer)"));
    }

    // Declared before the client, whose initialiser uses it; the tests keep this pointer to queue
    // answers and read requests.
    std::shared_ptr<FakeTransport> m_transport = std::make_shared<FakeTransport>();
    VendorApiClient m_client {"https://tavrino.example/api", sync::testing::factoryOf(m_transport)};
};

TEST_F(VendorApiClientTest, SendsBothRequests)
{
    m_transport->reply(200, R"({"ok":true,"status":"already"})");
    m_transport->reply(200, R"({"ok":true})");
    EXPECT_EQ(run(false), std::nullopt);
    EXPECT_EQ(run(true), std::nullopt);
    // Fatal on a mismatch, because the indexing below needs both entries.
    ASSERT_EQ(m_transport->requests.size(), 2);
    const auto &signup = m_transport->requests[0];
    EXPECT_EQ(signup.method, "POST");
    EXPECT_EQ(signup.url.toString(), "https://tavrino.example/api/signup.php");
    EXPECT_EQ(signup.body, R"({"email":"ann@example.com","name":"Ann","renew":true})");
    EXPECT_EQ(signup.timeoutMs, 12'000);
    // The whole list is compared, so an additional header would fail too.
    EXPECT_EQ(signup.headers,
        (QList<QPair<QByteArray, QByteArray>> {{"content-type", "application/json"}}));
    const auto &verify = m_transport->requests[1];
    EXPECT_EQ(verify.url.toString(), "https://tavrino.example/api/verify.php");
    EXPECT_EQ(verify.body, R"({"email":"ann@example.com","code":"123456"})");
}

TEST_F(VendorApiClientTest, FailuresBecomeTexts)
{
    struct Case
    {
        int status;
        QByteArray body;
        QByteArray type;
        QString text;
    };
    const QString generic = "Something went wrong. Please try again.";
    // Success takes status 200 and a JSON true together: 201 with true fails, and so does 200 with
    // the string "true". A known error code still picks its text at status 410 and under a
    // text/plain type.
    const Case cases[] = {
        {400, R"({"ok":false,"error":"invalid","left":4})", "application/json",
            "That code is not right. 4 tries left."},
        {500, "", "", generic},
        {200, R"({"ok":false})", "application/json", generic},
        {200, R"({"ok":"true"})", "application/json", generic},
        {201, R"({"ok":true})", "application/json", generic},
        {200, "<html>", "text/html", generic},
        {200, "[1]", "application/json", generic},
        {410, R"({"error":"expired"})", "text/plain; charset=utf-8",
            "The code has expired. Ask for a new one."},
    };
    for (const Case &c : cases) {
        m_transport->reply(c.status, c.body, c.type);
        EXPECT_EQ(run(true), c.text) << c.status << " " << c.body.toStdString();
    }
}

TEST_F(VendorApiClientTest, TransportFailureIsLoggedAndAsksToRetry)
{
    LogCapture log;
    // The failures are taken in order, the first by the code request, the second by the check. The
    // reason goes to the log, while the user reads the same text both times.
    m_transport->fail("Connection refused");
    m_transport->fail("Zeitüberschreitung nach 12000 ms");
    EXPECT_EQ(run(false), "No connection. Please try again.");
    EXPECT_EQ(run(true), "No connection. Please try again.");
    EXPECT_EQ(log.entries(),
        (QStringList {"INFO  Code anfordern fehlgeschlagen: Connection refused",
            "INFO  Code pruefen fehlgeschlagen: Zeitüberschreitung nach 12000 ms"}));
}

} // namespace
} // namespace tav::accounts
