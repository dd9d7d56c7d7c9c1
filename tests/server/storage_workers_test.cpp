/*
 * Runs a StorageWorkers pool over a SQLite file in a temporary directory and checks which jobs it
 * takes, in what order they run and how they report back. Jobs are held at a Gate so that a test
 * can look at the pool while a thread is occupied; then it opens the gate and waits for the rest.
 * The work gets a Storage, and its completion gets an exception pointer that is null on success.
 */
#include "test_support.h"

#include "server/storage/database.h"
#include "server/storage/storage_workers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tav::server::test {
namespace {

// A gate jobs wait at until the test opens it.
class Gate
{
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        // The predicate covers early wake-ups, and a job arriving after open() passes straight
        // through, because the gate never closes again.
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int waiting()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

class StorageWorkersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString file = m_dir.filePath(QStringLiteral("db.sqlite"));
        Database::openSqlite(file); // makes the schema
        m_workers = std::make_unique<StorageWorkers>(
            [file] { return Database::openSqlite(file, false); }, 4, 40, m_clock, HashCost::Fast);
        QString error;
        ASSERT_TRUE(m_workers->start(&error)) << error.toStdString();
    }
    void TearDown() override
    {
        // A job still held at the gate would keep its thread from finishing, so the gate opens
        // before the pool is destroyed, even after a failed assertion.
        m_gate.open();
        m_workers.reset();
    }

    QTemporaryDir m_dir;
    FakeClock m_clock;
    Gate m_gate;
    std::unique_ptr<StorageWorkers> m_workers;
};

TEST_F(StorageWorkersTest, AnonymousWorkTakesAQuarterOfTheThreads)
{
    // Work of clients not known to be signed in, held up: it takes one of the four threads, and
    // beyond a quarter of the places it is refused.
    auto anonymous = [&] {
        return m_workers->submit(
            QString(), [this](Storage &) { m_gate.pass(); }, [](std::exception_ptr) {},
            StorageWorkers::Lane::Anonymous);
    };
    ASSERT_TRUE(anonymous());
    // The first job has to be on its thread before the counting starts: still queued, it would use
    // up one of the ten places and nine more would fit.
    ASSERT_TRUE(waitUntil([&] { return m_gate.waiting() == 1; }));
    int taken = 0;
    for (int i = 0; i < 11; ++i)
        taken += anonymous() ? 1 : 0;
    EXPECT_EQ(taken, 10) << "ten places of forty wait for the anonymous lane";
    // The signed-in are served meanwhile, by the other threads.
    int served = 0;
    for (int i = 0; i < 6; ++i)
        m_workers->submit(
            QString(), [](Storage &storage) { storage.db.select(QStringLiteral("SELECT 1")); },
            [&](std::exception_ptr error) { served += error ? 0 : 1; });
    EXPECT_TRUE(waitUntil([&] { return served == 6; }));
    // Still one: the ten queued anonymous jobs did not move onto the threads that served the
    // others.
    EXPECT_EQ(m_gate.waiting(), 1);
    m_gate.open();
    EXPECT_TRUE(waitUntil([&] { return m_workers->waiting() == 0 && m_workers->running() == 0; }));
}

TEST_F(StorageWorkersTest, JobsOfOneKeyRunInTurnAndOtherKeysBesideThem)
{
    // One space's job held up holds up only that space's later jobs.
    std::vector<int> order;
    std::mutex orderMutex;
    m_workers->submit(
        QStringLiteral("space-a"), [this](Storage &) { m_gate.pass(); }, [](std::exception_ptr) {});
    for (int i = 0; i < 20; ++i) {
        m_workers->submit(
            QStringLiteral("space-a"),
            [&, i](Storage &) {
                std::lock_guard lock(orderMutex);
                order.push_back(i);
            },
            [](std::exception_ptr) {});
    }
    bool otherDone = false;
    m_workers->submit(
        QStringLiteral("space-b"), [](Storage &) {}, [&](std::exception_ptr) { otherDone = true; });
    // This completion proves that a thread is free, so the empty list below means that space-a's
    // jobs are waiting for their turn.
    EXPECT_TRUE(waitUntil([&] { return otherDone; }));
    {
        std::lock_guard lock(orderMutex);
        EXPECT_TRUE(order.empty());
    }
    m_gate.open();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(orderMutex);
        return order.size() == 20;
    }));
    // No lock is needed now, as all twenty jobs have written their number.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST_F(StorageWorkersTest, AnExceptionOfTheWorkReachesItsCompletion)
{
    std::exception_ptr seen;
    m_workers->submit(
        QString(), [](Storage &storage) { storage.db.select(QStringLiteral("SELECT nonsense")); },
        [&](std::exception_ptr error) { seen = error; });
    // seen stays null until the completion gets an error, so a query that succeeded would fail
    // here on the wait.
    ASSERT_TRUE(waitUntil([&] { return seen != nullptr; }));
    EXPECT_THROW(std::rethrow_exception(seen), StorageError);
}

} // namespace
} // namespace tav::server::test
