#pragma once

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace tav::server {

// The worker threads that hash and check passwords, so that a costly hash never holds up the
// event loop. The number of jobs running and waiting is bounded: beyond it run() refuses, and
// the request is answered 503 instead of waiting in an ever longer line. The last keptJobs
// places are kept for trusted clients (addresses that signed in lately), and their jobs go before
// the others that wait, so that a flood of sign-ins from fresh addresses neither takes every place
// nor keeps them waiting.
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
    bool run(std::function<void()> work, std::function<void()> done, bool trusted = false);
    int jobs() const { return m_jobs; }

private:
    QThreadPool m_pool;
    int m_maxJobs;
    int m_keptJobs;
    int m_jobs = 0;
};

class HttpResponder;

// Runs a password hash or check on the workers and answers the request from done on the event
// loop; an exception thrown by done becomes its error reply. When the workers are full the
// request is answered 503 with Retry-After.
void offloadPasswordWork(PasswordWorkers &workers, const std::shared_ptr<HttpResponder> &responder,
    std::function<void()> work, std::function<void(HttpResponder &)> done, bool trusted = false);

} // namespace tav::server
