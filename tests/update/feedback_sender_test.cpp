/*
 * Sends feedback through a fake transport, then looks at the request that went out and at the
 * result given to the callback. The outcome is queued on the transport before sending, and
 * waitUntil holds the test until the callback has reported.
 */
#include "../sync/fake_transport.h"
#include "services/update/feedback_sender.h"

#include <gtest/gtest.h>

namespace tav::update {
namespace {

using sync::testing::FakeTransport;
using sync::testing::waitUntil;

bool hasAuthorization(const sync::HttpRequest &request)
{
    for (const auto &[name, value] : request.headers) {
        // HTTP header names are case-insensitive, so the name is compared in lower case.
        if (name.toLower() == "authorization")
            return true;
    }
    return false;
}

TEST(FeedbackSender, SendsTheMessageAndTheTokenOnlyWithAName)
{
    struct Case
    {
        bool reply;
        std::optional<QString> token;
        bool authorized;
    };
    // The token needs both the permission to reply and a token to send. The other two pairs go out
    // without the header and still succeed.
    const Case cases[] = {
        {true, QStringLiteral("tok"), true},
        {false, QStringLiteral("tok"), false},
        {true, std::nullopt, false},
    };
    for (const Case &c : cases) {
        auto transport = std::make_shared<FakeTransport>();
        transport->reply(200, "{\"ok\":true}");
        // Empty until the callback runs, which keeps "no answer yet" apart from a reported false.
        std::optional<bool> sent;
        sendFeedback(transport, QStringLiteral("http://127.0.0.1:9/sync/"), c.token,
            {QStringLiteral("  Love it \n"), c.reply, QStringLiteral("1.4.2")},
            [&](bool ok) { sent = ok; });
        ASSERT_TRUE(waitUntil([&] { return sent.has_value(); }));
        EXPECT_TRUE(*sent);
        ASSERT_EQ(transport->requests.size(), 1);
        const sync::HttpRequest &request = transport->requests.front();
        // The slash that ends the base address is not doubled: "/sync/" becomes "/sync/feedback".
        EXPECT_EQ(request.url.toString(), QStringLiteral("http://127.0.0.1:9/sync/feedback"));
        EXPECT_EQ(hasAuthorization(request), c.authorized) << c.reply;
        // The body is compared byte for byte, so the order of the fields counts too. The blanks
        // and the line break around "Love it" are gone.
        EXPECT_EQ(request.body,
            QByteArray(R"({"text":"Love it","reply":)") + (c.reply ? "true" : "false")
                + R"(,"version":"1.4.2","platform":"linux"})");
    }
}

TEST(FeedbackSender, ReportsARefusalOrNoNetworkAsFailed)
{
    auto transport = std::make_shared<FakeTransport>();
    transport->reply(500, "{}");
    // One outcome for each of the two rounds below: a server error and a broken connection both
    // arrive as false.
    transport->fail(QStringLiteral("Connection refused"));
    for (int i = 0; i < 2; ++i) {
        std::optional<bool> sent;
        sendFeedback(transport, QStringLiteral("http://127.0.0.1:9"), std::nullopt,
            {QStringLiteral("x"), true, {}}, [&](bool ok) { sent = ok; });
        ASSERT_TRUE(waitUntil([&] { return sent.has_value(); }));
        EXPECT_FALSE(*sent);
    }
}

TEST(FeedbackSender, ATokenNeverGoesOverPlainHttpToAnotherComputer)
{
    auto transport = std::make_shared<FakeTransport>();
    transport->reply(200, "{}");
    std::optional<bool> sent;
    sendFeedback(transport, QStringLiteral("http://feedback.example.org"), QStringLiteral("tok"),
        {QStringLiteral("x"), true, {}}, [&](bool ok) { sent = ok; });
    ASSERT_TRUE(waitUntil([&] { return sent.has_value(); }));
    EXPECT_FALSE(*sent);
    // The refusal comes before any request, and the queued 200 stays unused. Plain HTTP with a
    // token does pass in the first test, where the address is the computer's own.
    EXPECT_TRUE(transport->requests.empty());
}

} // namespace
} // namespace tav::update
