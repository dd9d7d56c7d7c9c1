/*
 * Checks the rules that decide when feedback may be sent, what its button and reply toggle say,
 * and when the application asks for feedback on its own. The functions without state are run over
 * tables of cases. The prompt rules reach their stored values through the callbacks of a
 * FakeUiState and take the time from a FakeClock, so days pass without waiting.
 */
#include "base/clock.h"
#include "services/update/feedback_rules.h"
#include "store/value.h"

#include <gtest/gtest.h>

#include <map>

namespace tav::update {
namespace {

// One day in microseconds, the unit in which the clock and DateTime are moved below: 86,400
// seconds times 1,000,000.
constexpr int64_t kDay = 86'400'000'000;

// The interface-state box of a profile as a map; closed, it refuses every read and write.
struct FakeUiState
{
    bool open = true;
    std::map<QString, store::Value> values;
    int writes = 0;

    // The callbacks hold a pointer to this object, so it has to outlive the access made from it.
    UiStateAccess access()
    {
        return {
            [this] { return open; },
            [this](const QString &key) {
                // A read from a closed box fails the test, so the rules have to ask the first
                // callback before they touch a key.
                EXPECT_TRUE(open);
                const auto it = values.find(key);
                return it == values.end() ? store::Value() : it->second;
            },
            [this](const QString &key, const store::Value &value) {
                EXPECT_TRUE(open);
                values[key] = value;
                ++writes;
            },
        };
    }
};

TEST(FeedbackRules, SendingNeedsTextAndNoPostOnItsWay)
{
    struct Case
    {
        FeedbackStatus status;
        QString text;
        bool enabled;
    };
    const Case cases[] = {
        {FeedbackStatus::schreiben, QString(), false},
        {FeedbackStatus::schreiben, QStringLiteral(" \n\t  "), false},
        {FeedbackStatus::schreiben, QStringLiteral(" hi "), true},
        {FeedbackStatus::schickt, QStringLiteral("hi"), false},
        {FeedbackStatus::schiefgegangen, QStringLiteral("hi"), true},
        {FeedbackStatus::schiefgegangen, QStringLiteral("   "), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(feedbackSendEnabled(c.status, c.text), c.enabled) << c.text.toStdString();
    EXPECT_EQ(feedbackSendLabel(FeedbackStatus::schickt), QStringLiteral("Sending…"));
    EXPECT_EQ(feedbackSendLabel(FeedbackStatus::schreiben), QStringLiteral("Send it"));
    EXPECT_EQ(feedbackSendLabel(FeedbackStatus::schiefgegangen), QStringLiteral("Send it"));
}

TEST(FeedbackRules, TheReplyToggleNamesTheAddressOnlyWithThePermission)
{
    const QString mail = QStringLiteral("ann@example.org");
    EXPECT_EQ(
        feedbackReplyText(true, mail), QStringLiteral("You may reply to me at ann@example.org"));
    EXPECT_EQ(feedbackReplyText(true, std::nullopt), QStringLiteral("You may reply to me"));
    EXPECT_EQ(feedbackReplyText(true, QString()), QStringLiteral("You may reply to me"));
    EXPECT_EQ(
        feedbackReplyText(false, mail), QStringLiteral("Send without my name — no reply possible"));
}

TEST(FeedbackRules, ThePromptAsksFiveDaysAfterItWasFirstConsidered)
{
    const DateTime start = DateTime::local(2026, 3, 2, 9, 30);
    struct Case
    {
        const char *name;
        int64_t since; // microseconds before now; 0: not stored
        bool asks;
    };
    const Case cases[] = {
        {"four days", 4 * kDay, false},
        {"a moment short of five days", 5 * kDay - 1, false},
        {"five days", 5 * kDay, true},
        {"six days", 6 * kDay, true},
    };
    for (const Case &c : cases) {
        FakeUiState ui;
        FakeClock clock(start);
        // Stored as local ISO text: for "four days", 2026-03-02 09:30 less 4 days gives 2026-02-26
        // 09:30.
        ui.values[QLatin1String(kFeedbackSinceKey)]
            = store::Value(start.addMicroseconds(-c.since).toIsoString());
        EXPECT_EQ(shouldAskForFeedback(ui.access(), clock), c.asks) << c.name;
        // Asking must leave a readable time as it is. Writing the current time here would start
        // the five days anew with each evaluation.
        EXPECT_EQ(ui.writes, 0) << c.name;
    }
}

TEST(FeedbackRules, TheFirstEvaluationStoresItsTimeAndAnAnswerEndsTheAsking)
{
    FakeUiState ui;
    FakeClock clock(DateTime::local(2026, 3, 2, 9, 30));
    // Missing, then unreadable: the current local time is stored, and the prompt waits.
    for (const store::Value &stored :
        {store::Value(), store::Value("next week"), store::Value(7)}) {
        // The first round leaves the key out altogether. The next two overwrite the time that the
        // round before had stored, with text that is no date and with a number.
        if (stored.kind() != store::Value::Kind::Null)
            ui.values[QLatin1String(kFeedbackSinceKey)] = stored;
        EXPECT_FALSE(shouldAskForFeedback(ui.access(), clock));
        EXPECT_EQ(ui.values[QLatin1String(kFeedbackSinceKey)].asText(),
            std::string("2026-03-02T09:30:00.000"));
    }
    // Six days after the time stored in the last round, past the limit of five, so only the answer
    // marked below can end the asking.
    clock.advanceMicroseconds(6 * kDay);
    EXPECT_TRUE(shouldAskForFeedback(ui.access(), clock));
    markFeedbackAsked(ui.access());
    EXPECT_TRUE(ui.values[QLatin1String(kFeedbackAskedKey)].asBool());
    EXPECT_FALSE(shouldAskForFeedback(ui.access(), clock));

    // Without an open box nothing is asked and nothing stored.
    FakeUiState closed;
    closed.open = false;
    EXPECT_FALSE(shouldAskForFeedback(closed.access(), clock));
    markFeedbackAsked(closed.access());
    EXPECT_EQ(closed.writes, 0);
    EXPECT_TRUE(closed.values.empty());
    // An access made without a box behind it asks nothing either.
    EXPECT_FALSE(shouldAskForFeedback(UiStateAccess {}, clock));
}

} // namespace
} // namespace tav::update
