#include "server/password_workers.h"

#include <QThread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tav::server {

namespace {

// Hashing threads yield to the event loop: when the processor is short, answers to everyone
// else come first and the hashes wait.
void lowerThisThread()
{
#ifdef __linux__
    thread_local bool lowered = false;
    if (!lowered) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
        lowered = true;
    }
#endif
}

} // namespace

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
        lowerThisThread();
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
