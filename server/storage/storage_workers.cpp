/*
 * Runs database jobs on a fixed set of threads and reports each outcome back on the thread of this
 * object. A job goes from submit() either straight to a ready queue or behind an earlier job with
 * the same order key, then to a worker, and its completion goes through finish(). The queues and
 * counters are shared under m_mutex, while completions and ids stay on the event loop without a
 * lock. start() must succeed before jobs can be relied on to run.
 */
#include "server/storage/storage_workers.h"

#include "base/clock.h"
#include "server/accounts/account_store.h"
#include "server/server_log.h"
#include "server/storage/database.h"
#include "server/storage/space_store.h"
#include "server/vendor/vendor_store.h"

#include <QMetaObject>

namespace tav::server {

namespace {

// The clock of a worker's stores: the time at which the running job was handed in.
class JobClock final : public Clock
{
public:
    DateTime now() const override { return m_now; }
    void set(DateTime time) { m_now = time; }

private:
    DateTime m_now;
};

} // namespace

// Threads and places are raised to at least one. The anonymous share is a quarter rounded down,
// but not below one: 8 threads give 2, and 3 threads give 1. No thread runs until start().
StorageWorkers::StorageWorkers(OpenDatabase open, int threads, int maxJobs, const Clock &clock,
    HashCost hashCost, QObject *parent)
    : QObject(parent)
    , m_open(std::move(open))
    , m_threadCount(std::max(1, threads))
    , m_maxJobs(std::max(1, maxJobs))
    , m_clock(clock)
    , m_hashCost(hashCost)
    , m_maxAnonymousRunning(std::max(1, m_threadCount / 4))
{
    m_uptime.start();
}

// The queues are emptied under the lock, but the joins come after it is released, because a worker
// needs the mutex to finish its current job and see m_stopping.
StorageWorkers::~StorageWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_ready.clear();
        m_readyAnonymous.clear();
        m_behind.clear();
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

// Blocks until all workers have opened their databases or one has failed. After a failure the
// workers that did open keep waiting until the destructor stops them.
bool StorageWorkers::start(QString *error)
{
    for (int i = 0; i < m_threadCount; ++i)
        m_threads.emplace_back([this, i] { runWorker(i); });
    std::unique_lock lock(m_mutex);
    m_started.wait(lock, [this] { return m_opened == m_threadCount || !m_openError.isEmpty(); });
    if (!m_openError.isEmpty()) {
        *error = m_openError;
        return false;
    }
    return true;
}

bool StorageWorkers::submit(const QString &orderKey, Work work, Done done, Lane lane)
{
    const quint64 id = m_nextId++;
    {
        std::lock_guard lock(m_mutex);
        const bool anonymous = lane == Lane::Anonymous;
        // Jobs parked behind a key count as waiting too. With m_maxJobs at 100, an anonymous job
        // is refused once 25 anonymous jobs wait, or once 100 wait in both lanes together.
        if (m_stopping || m_waiting >= m_maxJobs
            || (anonymous && m_anonymousWaiting >= std::max(1, m_maxJobs / 4)))
            return false;
        Job job {id, orderKey, m_clock.now(), std::move(work), lane};
        ++m_waiting;
        if (anonymous)
            ++m_anonymousWaiting;
        // The first job of a key marks it busy and becomes ready; later ones line up in m_behind,
        // so two jobs of one key are never in a ready queue or running together.
        if (orderKey.isEmpty() || !m_keyBusy.contains(orderKey)) {
            if (!orderKey.isEmpty())
                m_keyBusy.insert(orderKey);
            makeReady(std::move(job));
        } else {
            m_behind[orderKey].push_back(std::move(job));
        }
    }
    // A worker may already be running the job here. That is harmless because finish() is queued to
    // this thread and cannot look up the id before submit() has returned.
    m_done.emplace(id, std::move(done));
    m_wake.notify_all();
    return true;
}

void StorageWorkers::makeReady(Job job)
{
    (job.lane == Lane::Anonymous ? m_readyAnonymous : m_ready).push_back(std::move(job));
}

int StorageWorkers::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

int StorageWorkers::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

// The connection and stores are made, used and destroyed on this thread. The stores refer to the
// database, so they are reset before it at the end.
void StorageWorkers::runWorker(int index)
{
    JobClock clock;
    std::unique_ptr<Database> db;
    std::unique_ptr<AccountStore> accounts;
    std::unique_ptr<SpaceStore> spaces;
    std::unique_ptr<VendorStore> vendor;
    try {
        db = m_open();
        accounts = std::make_unique<AccountStore>(*db, clock, m_hashCost);
        spaces = std::make_unique<SpaceStore>(*db, clock);
        vendor = std::make_unique<VendorStore>(*db, clock);
    } catch (const std::exception &e) {
        std::lock_guard lock(m_mutex);
        if (m_openError.isEmpty())
            m_openError = QStringLiteral("database worker %1: %2")
                              .arg(index)
                              .arg(QString::fromStdString(e.what()));
        m_started.notify_all();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        ++m_opened;
    }
    m_started.notify_all();
    Storage storage {*db, *accounts, *spaces, *vendor};

    std::unique_lock lock(m_mutex);
    auto anonymousMayStart = [this] {
        return !m_readyAnonymous.empty() && m_anonymousRunning < m_maxAnonymousRunning;
    };
    while (true) {
        m_wake.wait(lock, [&] { return m_stopping || !m_ready.empty() || anonymousMayStart(); });
        if (m_stopping)
            break;
        // The signed-in lane first; the anonymous lane on its share of the threads.
        const bool anonymous = m_ready.empty();
        std::deque<Job> &queue = anonymous ? m_readyAnonymous : m_ready;
        // The wait guarantees a job here: if m_ready is empty, anonymousMayStart() was true, and
        // the lock has been held since.
        Job job = std::move(queue.front());
        queue.pop_front();
        --m_waiting;
        if (anonymous) {
            --m_anonymousWaiting;
            ++m_anonymousRunning;
        }
        ++m_running;
        lock.unlock();

        std::exception_ptr error;
        // Time spent in the queue does not shift the time the stores see.
        clock.set(job.submittedAt);
        try {
            job.work(storage);
        } catch (...) {
            error = std::current_exception();
        }
        job.work = nullptr; // its captures go here, on the worker, before the completion runs

        lock.lock();
        --m_running;
        // A freed anonymous slot can make an already queued job startable, so sleeping workers
        // must check again even though nothing new was added.
        if (anonymous) {
            --m_anonymousRunning;
            m_wake.notify_all();
        }
        // The key stays busy while it passes to the next job. If A runs with B and C behind it,
        // A's end readies B, C stays parked, and a new D lines up after C. Only when none is left
        // is the key released.
        if (!job.orderKey.isEmpty()) {
            auto behind = m_behind.find(job.orderKey);
            if (behind != m_behind.end() && !behind->empty()) {
                makeReady(std::move(behind->front()));
                behind->pop_front();
                if (behind->empty())
                    m_behind.erase(behind);
                m_wake.notify_all();
            } else {
                m_keyBusy.remove(job.orderKey);
            }
        }
        const quint64 id = job.id;
        QMetaObject::invokeMethod(
            this, [this, id, error] { finish(id, error); }, Qt::QueuedConnection);
    }
    lock.unlock();
    vendor.reset();
    spaces.reset();
    accounts.reset();
    db.reset();
}

qint64 StorageWorkers::sinceLastSuccess() const
{
    return m_lastSuccess < 0 ? -1 : m_uptime.elapsed() - m_lastSuccess;
}

// Taking the completion out of m_done means it runs at most once. The success time is noted first,
// so an exception from the completion does not affect it.
void StorageWorkers::finish(quint64 id, std::exception_ptr error)
{
    if (!error)
        m_lastSuccess = m_uptime.elapsed();
    const Done done = m_done.take(id);
    if (!done)
        return;
    try {
        done(error);
    } catch (const std::exception &e) {
        serverError(QStringLiteral("Fehler nach einer Datenbankarbeit: ")
            + QString::fromStdString(e.what()));
    }
}

} // namespace tav::server
