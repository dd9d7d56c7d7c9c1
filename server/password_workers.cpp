#include "server/password_workers.h"

#include <QThread>

namespace tav::server {

PasswordWorkers::PasswordWorkers(int threads, int maxJobs, QObject *parent)
    : QObject(parent)
    , m_maxJobs(std::max(1, maxJobs))
{
    m_pool.setMaxThreadCount(threads > 0 ? threads : std::max(1, QThread::idealThreadCount() / 2));
    m_pool.setExpiryTimeout(-1); // threads stay: a hash should not wait for one to start
}

PasswordWorkers::~PasswordWorkers()
{
    m_pool.clear();
    m_pool.waitForDone();
}

bool PasswordWorkers::run(std::function<void()> work, std::function<void()> done)
{
    if (m_jobs >= m_maxJobs)
        return false;
    ++m_jobs;
    m_pool.start([this, work = std::move(work), done = std::move(done)] {
        work();
        // Back to the event loop's thread; dropped when this object is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done)] {
                --m_jobs;
                done();
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace tav::server
