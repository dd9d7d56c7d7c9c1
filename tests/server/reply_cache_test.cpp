#include "server/sync/reply_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tav::server::test {
namespace {

// Many pulls of one space since one version, at once, make one reply: the others wait for it
// and share it, rather than each building a copy of their own.
TEST(ReplyCacheTest, OneReplyIsBuiltForManyWhoAskAtOnce)
{
    ReplyCache cache(1024 * 1024);
    std::mutex mutex;
    std::condition_variable wake;
    bool open = false;
    std::atomic<int> builds {0};
    std::atomic<int> entered {0};
    auto build = [&] {
        ++builds;
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return open; });
        return QByteArray("reply of version 7");
    };
    std::vector<QByteArray> replies(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < replies.size(); ++i) {
        threads.emplace_back([&, i] {
            ++entered;
            replies[i] = cache.get(QStringLiteral("s1"), 0, 7, build);
        });
    }
    // The first builds and holds the others until it is done.
    while (entered < int(replies.size()) || builds == 0)
        std::this_thread::yield();
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    wake.notify_all();
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(cache.built(), 1);
    for (const QByteArray &reply : replies) {
        EXPECT_EQ(reply, "reply of version 7");
        // One block shared, not copies.
        EXPECT_EQ(reply.constData(), replies.front().constData());
    }
}

TEST(ReplyCacheTest, KeysNewerVersionsAndRoomDecide)
{
    ReplyCache cache(100);
    int builds = 0;
    auto reply = [&](const char *text) {
        return [&builds, text] {
            ++builds;
            return QByteArray(text);
        };
    };
    struct Step
    {
        const char *space;
        qint64 from;
        qint64 version;
        const char *text;
        int buildsAfter;
    };
    const Step steps[] = {
        {"s1", 0, 3, "s1 0..3", 1}, {"s1", 0, 3, "s1 0..3", 1}, // kept
        {"s1", 2, 3, "s1 2..3", 2}, // another since
        {"s2", 0, 3, "s2 0..3", 3}, // another space
        {"s1", 0, 4, "s1 0..4", 4}, // a newer version
        {"s1", 0, 3, "s1 0..3", 5}, // its older replies went with it
        {"s2", 0, 3, "s2 0..3", 5}, // the other space's stayed
    };
    for (const Step &step : steps) {
        EXPECT_EQ(
            cache.get(QString::fromLatin1(step.space), step.from, step.version, reply(step.text)),
            step.text);
        EXPECT_EQ(builds, step.buildsAfter) << step.text;
    }
    // A reply larger than the room is given but not kept; the least used go first.
    const QByteArray big(150, 'x');
    EXPECT_EQ(cache.get(QStringLiteral("s3"), 0, 1, [&] { return big; }), big);
    EXPECT_LE(cache.bytes(), 100);
    // A failed build is not kept, and the next one asking builds again.
    EXPECT_THROW(cache.get(QStringLiteral("s4"), 0, 1,
                     []() -> QByteArray { throw std::runtime_error("database gone"); }),
        std::runtime_error);
    EXPECT_EQ(cache.get(QStringLiteral("s4"), 0, 1, reply("s4")), "s4");
}

// The form that does not wait: a worker that finds the reply being made leaves the request to
// wait elsewhere.
TEST(ReplyCacheTest, AClaimSaysWhoMakesTheReply)
{
    ReplyCache cache(1024);
    const QString space = QStringLiteral("s1");
    QByteArray got;
    EXPECT_EQ(cache.claim(space, 0, 2, &got), ReplyCache::Claim::Mine);
    EXPECT_EQ(cache.claim(space, 0, 2, &got), ReplyCache::Claim::Building);
    EXPECT_TRUE(cache.isBuilding(space, 0, 2));
    EXPECT_EQ(cache.peek(space, 0, 2), std::nullopt);
    cache.store(space, 0, 2, "two");
    EXPECT_FALSE(cache.isBuilding(space, 0, 2));
    EXPECT_EQ(cache.peek(space, 0, 2), QByteArray("two"));
    EXPECT_EQ(cache.claim(space, 0, 2, &got), ReplyCache::Claim::Ready);
    EXPECT_EQ(got, "two");
    // Given up: nobody makes it, and the next one to ask does.
    EXPECT_EQ(cache.claim(space, 1, 2, &got), ReplyCache::Claim::Mine);
    cache.abandon(space, 1, 2);
    EXPECT_FALSE(cache.isBuilding(space, 1, 2));
    EXPECT_EQ(cache.claim(space, 1, 2, &got), ReplyCache::Claim::Mine);
}

} // namespace
} // namespace tav::server::test
