/*
 * Checks how usage counts are gathered per day, sent and reduced again after a reply. A fake
 * transport holds every request until the test answers it, and a fake clock moves only when told,
 * so the tests can place new counts, further uploads or a new day exactly between a request and
 * its reply. The last test covers the process-wide counter that countUsage feeds.
 */
#include "../sync/fake_transport.h"
#include "base/clock.h"
#include "services/update/usage_counter.h"

#include <gtest/gtest.h>

namespace tav::update {
namespace {

using sync::testing::FakeTransport;
using sync::testing::waitUntil;
using Counts = QList<QPair<QString, qint64>>;

const QString kEndpoint = QStringLiteral("http://127.0.0.1:9/sync");

struct CounterFixture : ::testing::Test
{
    // The clock and the transport are declared before the counter that is built from them, so they
    // also outlive it.
    FakeClock clock {DateTime::local(2027, 4, 10, 9, 0)};
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // The trailing slash is deliberate input: the request must still go to /sync/usage with a
    // single slash.
    UsageCounter counter {transport, kEndpoint + u'/', clock};

    // Answers the oldest held request.
    void answer(int status)
    {
        ASSERT_FALSE(transport->pending.empty());
        // Taken out of the queue before done() is called, because the reply can start the next
        // upload at once, and that puts a new request into the same queue.
        FakeTransport::Pending held = std::move(transport->pending.front());
        transport->pending.pop_front();
        held.done(FakeTransport::json(status, "{\"ok\":true}"));
    }
};

TEST_F(CounterFixture, SendsTheDaysCountsAsTheServerReadsThem)
{
    counter.count(QStringLiteral("screen.week"));
    counter.count(QStringLiteral("action.node_create"));
    counter.count(QStringLiteral("screen.week"));
    counter.upload();
    ASSERT_EQ(transport->requests.size(), 1);
    const sync::HttpRequest &request = transport->requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.toString(), kEndpoint + QStringLiteral("/usage"));
    // The whole text is compared, so the order counts too: keys stand in the order they were first
    // counted, not sorted.
    EXPECT_EQ(request.body,
        QByteArray(R"({"day":"2027-04-10","events":{"screen.week":2,"action.node_create":1}})"));
    EXPECT_TRUE(request.headers.contains({"content-type", "application/json"}));
    for (const auto &[name, value] : request.headers)
        EXPECT_NE(name.toLower(), "authorization");
    EXPECT_EQ(request.timeoutMs, 10'000);
}

// Keys k0 to k64 are 65, one too many, and the last is dropped. A full day still adds to keys it
// knows, so k0 reaches 2, while k64 is turned away a second time.
TEST_F(CounterFixture, KeepsSixtyFourKeysADay)
{
    for (int i = 0; i < 65; ++i)
        counter.count(QStringLiteral("action.k%1").arg(i));
    counter.count(QStringLiteral("action.k0"));
    counter.count(QStringLiteral("action.k64"));
    ASSERT_EQ(counter.counts().size(), 64);
    EXPECT_EQ(counter.counts().first(), (QPair<QString, qint64>(QStringLiteral("action.k0"), 2)));
    EXPECT_EQ(counter.counts().last().first, QStringLiteral("action.k63"));
}

TEST_F(CounterFixture, KeepsWhatWasCountedWhileSendingAndWhatWasRefused)
{
    for (int i = 0; i < 3; ++i)
        counter.count(QStringLiteral("screen.boards"));
    counter.count(QStringLiteral("screen.week"));
    counter.upload();
    counter.count(QStringLiteral("screen.boards"));
    counter.count(QStringLiteral("screen.boards"));
    answer(200);
    // 3 of 5 sent: 2 stay; the key sent whole is gone.
    EXPECT_EQ(counter.counts(), (Counts {{QStringLiteral("screen.boards"), 2}}));

    // Neither an error status nor a failed connection takes anything off the counts, and neither
    // blocks the next upload.
    counter.upload();
    answer(500);
    EXPECT_EQ(counter.counts(), (Counts {{QStringLiteral("screen.boards"), 2}}));
    EXPECT_EQ(counter.day(), QStringLiteral("2027-04-10"));
    counter.upload();
    transport->pending.front().done(FakeTransport::failure(QStringLiteral("offline")));
    transport->pending.pop_front();
    EXPECT_EQ(counter.counts(), (Counts {{QStringLiteral("screen.boards"), 2}}));
}

TEST_F(CounterFixture, OverlappingTriggersSendTheCountsOnce)
{
    counter.count(QStringLiteral("screen.week"));
    int done = 0;
    counter.upload([&] { ++done; });
    counter.upload([&] { ++done; });
    counter.upload();
    ASSERT_EQ(transport->requests.size(), 1);
    answer(200);
    // The run after the first finds nothing left to send.
    EXPECT_EQ(transport->requests.size(), 1);
    // Both callbacks have run although only one request went out: a caller that joins a running
    // upload is told as well.
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(counter.uploading());

    // Counts made meanwhile go in the run that follows.
    counter.count(QStringLiteral("screen.week"));
    counter.upload();
    counter.count(QStringLiteral("screen.boards"));
    counter.upload();
    answer(200);
    // The fake keeps every request, so the three are the one from the first half, the one just
    // answered, and the follow-up started by that answer.
    ASSERT_EQ(transport->requests.size(), 3);
    EXPECT_EQ(transport->requests.last().body,
        QByteArray(R"({"day":"2027-04-10","events":{"screen.boards":1}})"));
}

TEST_F(CounterFixture, ANewDaySendsTheOldDayFirst)
{
    counter.count(QStringLiteral("screen.week"));
    // Five minutes past midnight. The next count() notices the new day and sends the old one by
    // itself, without a call to upload().
    clock.set(DateTime::local(2027, 4, 11, 0, 5));
    counter.count(QStringLiteral("screen.week"));
    ASSERT_EQ(transport->requests.size(), 1);
    EXPECT_EQ(transport->requests.first().body,
        QByteArray(R"({"day":"2027-04-10","events":{"screen.week":1}})"));
    answer(200);
    // After the reply the counter stands on the new day, and the count that triggered the sending
    // belongs to it: 1, not 2.
    EXPECT_EQ(counter.day(), QStringLiteral("2027-04-11"));
    EXPECT_EQ(counter.counts(), (Counts {{QStringLiteral("screen.week"), 1}}));
}

TEST_F(CounterFixture, TheTimerSendsAtOnceThenEveryFourHours)
{
    // With nothing counted no request is made, and the four hours do not start either, since the
    // next call with a count sends at once.
    counter.flushIfDue();
    EXPECT_TRUE(transport->requests.isEmpty());
    counter.count(QStringLiteral("screen.week"));
    counter.flushIfDue();
    ASSERT_EQ(transport->requests.size(), 1);
    answer(200);
    counter.count(QStringLiteral("screen.week"));
    // One microsecond short of four hours is still too early; the single microsecond added below
    // makes it exactly four hours, and that is due.
    clock.advanceMicroseconds(4LL * 3600 * 1'000'000 - 1);
    counter.flushIfDue();
    EXPECT_EQ(transport->requests.size(), 1);
    clock.advanceMicroseconds(1);
    counter.flushIfDue();
    EXPECT_EQ(transport->requests.size(), 2);
}

TEST(ProcessUsage, CountsOnlyOnceACounterExists)
{
    FakeClock clock {DateTime::local(2027, 4, 10, 9, 0)};
    auto transport = std::make_shared<FakeTransport>();
    // Made before any counter is registered, so it is lost and not caught up later: the final
    // count is 1.
    countUsage(QStringLiteral("screen.week"));
    UsageCounter counter(transport, kEndpoint, clock);
    setProcessUsageCounter(&counter);
    countUsage(QStringLiteral("screen.week"));
    // The registered pointer would outlast the local counter, so it is cleared before the counter
    // goes out of scope.
    setProcessUsageCounter(nullptr);
    EXPECT_EQ(counter.counts(), (Counts {{QStringLiteral("screen.week"), 1}}));
}

} // namespace
} // namespace tav::update
