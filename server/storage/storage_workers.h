#pragma once

#include "base/date_time.h"
#include "server/accounts/crypto.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tav {
class Clock;
}

namespace tav::server {

class AccountStore;
class Database;
class SpaceStore;
class VendorStore;

// What a job sees on a storage worker: the worker's own database connection and the stores
// over it. Their clock tells the time at which the job was handed in on the event loop.
struct Storage
{
    Database &db;
    AccountStore &accounts;
    SpaceStore &spaces;
    VendorStore &vendor;
};

// The threads that do the database work of the server, so that no query holds up the event
// loop. Each thread has a database connection of its own (Qt SQL connections belong to one
// thread). Jobs handed in with the same order key (a space's id) run one after the other in the
// order they came, each space's writes on one queue; jobs without a key run in any order. The
// jobs waiting are bounded: beyond the bound submit() refuses and the request is answered 503.
//
// Work for clients whose token is not known to be valid (sign-ins, registrations, codes,
// feedback, and any request with a token not seen lately) goes in a lane of its own that takes at
// most a quarter of the threads and a quarter of the places, so that a flood of such requests
// leaves the others for the people who are signed in.
class StorageWorkers : public QObject
{
    Q_OBJECT
public:
    // Opens the connection of one worker, on that worker's thread.
    using OpenDatabase = std::function<std::unique_ptr<Database>()>;
    using Work = std::function<void(Storage &)>;
    // On the event loop once the work is done: no exception, or the one the work threw.
    using Done = std::function<void(std::exception_ptr)>;

    enum class Lane { SignedIn, Anonymous };

    StorageWorkers(OpenDatabase open, int threads, int maxJobs, const Clock &clock,
        HashCost hashCost, QObject *parent = nullptr);
    // Waits for the jobs that run; jobs still waiting are dropped with their completions.
    ~StorageWorkers() override;

    // Opens the workers' connections; false with the reason when one cannot be opened.
    bool start(QString *error);

    // Runs work on a worker, then done on this object's thread. False (nothing runs) when the
    // queue is full.
    bool submit(const QString &orderKey, Work work, Done done, Lane lane = Lane::SignedIn);

    int waiting() const;
    int running() const;
    // Jobs handed in so far.
    qint64 submitted() const { return m_nextId - 1; }
    // Milliseconds since a job last finished without an exception (-1: none yet).
    qint64 sinceLastSuccess() const;

private:
    struct Job
    {
        quint64 id = 0;
        QString orderKey;
        DateTime submittedAt; // the clock of the event loop when the job came
        Work work;
        Lane lane = Lane::SignedIn;
    };
    void makeReady(Job job);
    void runWorker(int index);
    void finish(quint64 id, std::exception_ptr error);

    OpenDatabase m_open;
    int m_threadCount;
    int m_maxJobs;
    const Clock &m_clock;
    HashCost m_hashCost;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_started;
    std::deque<Job> m_ready; // jobs that may start
    std::deque<Job> m_readyAnonymous; // the same of the anonymous lane
    int m_anonymousRunning = 0;
    int m_anonymousWaiting = 0;
    int m_maxAnonymousRunning = 1;
    QHash<QString, std::deque<Job>>
        m_behind; // per order key: jobs behind one that is queued or runs
    QSet<QString> m_keyBusy; // order keys with a job queued in m_ready or running
    int m_running = 0;
    int m_waiting = 0;
    int m_opened = 0;
    QString m_openError;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;

    // Touched on the event loop's thread only.
    QHash<quint64, Done> m_done;
    quint64 m_nextId = 1;
    QElapsedTimer m_uptime;
    qint64 m_lastSuccess = -1;
};

// Runs `work` on the storage workers and hands its result to `then` on the event loop; an
// exception of the work reaches `failed` instead. R must be copyable or movable.
template <typename R>
bool runStorage(StorageWorkers &workers, const QString &orderKey, std::function<R(Storage &)> work,
    std::function<void(R &)> then, std::function<void(std::exception_ptr)> failed,
    StorageWorkers::Lane lane = StorageWorkers::Lane::SignedIn)
{
    auto result = std::make_shared<R>();
    return workers.submit(
        orderKey, [result, work = std::move(work)](Storage &storage) { *result = work(storage); },
        [result, then = std::move(then), failed = std::move(failed)](std::exception_ptr error) {
            if (error)
                failed(error);
            else
                then(*result);
        },
        lane);
}

} // namespace tav::server
