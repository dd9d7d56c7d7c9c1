#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>

namespace tav::server {

// The worker threads that hash and check passwords, so that a costly hash never holds up the
// event loop. The number of jobs running and waiting is bounded: beyond it run() refuses, and
// the request is answered 503 instead of waiting in an ever longer line. The last keptJobs
// places are kept for trusted clients (addresses that signed in lately), and their jobs go before
// the others that wait, so that a flood of sign-ins from fresh addresses neither takes every place
// nor keeps them waiting.
//
// The other jobs are shared fairly between the accounts they are for (their share key: the
// account, one key for all e-mails without an account, one for all registrations): one key holds
// at most a quarter of the places, and the keys take turns. So a flood of sign-ins from ever new
// addresses against other or unknown accounts cannot take the turn of someone who signs in to
// her own account from a new address.
class PasswordWorkers : public QObject
{
    Q_OBJECT
public:
    PasswordWorkers(int threads, int maxJobs, int keptJobs = 0, QObject *parent = nullptr);
    // Waits for the jobs that run; their completions are dropped.
    ~PasswordWorkers() override;

    // Runs work on a worker thread, then done on this object's thread. False (and nothing
    // runs) when maxJobs jobs are running or waiting. work must not touch the database or any
    // other object of the event loop's thread.
    bool run(std::function<void()> work, std::function<void()> done, bool trusted = false,
        const QString &shareKey = QString());
    int jobs() const { return m_jobs; }

private:
    struct Job
    {
        std::function<void()> work;
        std::function<void()> done;
        QString shareKey;
    };
    void startNext();
    void start(Job job);

    QThreadPool m_pool;
    int m_threads;
    int m_maxJobs;
    int m_keptJobs;
    int m_jobs = 0; // running and waiting
    int m_running = 0;
    std::deque<Job> m_trusted; // waiting, in the order they came
    // Waiting jobs of the others by share key, and the keys in the order of their turns.
    QHash<QString, std::deque<Job>> m_waiting;
    std::deque<QString> m_turns;
    QHash<QString, int> m_perKey; // jobs running and waiting of each share key (not trusted)
};

class HttpResponder;

// Runs a password hash or check on the workers and answers the request from done on the event
// loop; an exception thrown by done becomes its error reply. When the workers are full the
// request is answered 503 with Retry-After.
void offloadPasswordWork(PasswordWorkers &workers, const std::shared_ptr<HttpResponder> &responder,
    std::function<void()> work, std::function<void(HttpResponder &)> done, bool trusted = false,
    const QString &shareKey = QString());

} // namespace tav::server
