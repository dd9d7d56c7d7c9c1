#include "server/password_workers.h"

#include "server/http_responder.h"
#include "server/request_error.h"
#include "server/server_log.h"

#include <QThread>

#include <algorithm>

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

PasswordWorkers::PasswordWorkers(int threads, int maxJobs, int keptJobs, QObject *parent)
    : QObject(parent)
    , m_maxJobs(std::max(1, maxJobs))
    , m_keptJobs(std::clamp(keptJobs, 0, m_maxJobs - 1))
{
    m_pool.setMaxThreadCount(threads > 0 ? threads : std::max(1, QThread::idealThreadCount() / 4));
    m_pool.setExpiryTimeout(-1); // threads stay: a hash should not wait for one to start
}

PasswordWorkers::~PasswordWorkers()
{
    m_pool.clear();
    m_pool.waitForDone();
}

bool PasswordWorkers::run(std::function<void()> work, std::function<void()> done, bool trusted)
{
    if (m_jobs >= (trusted ? m_maxJobs : m_maxJobs - m_keptJobs))
        return false;
    ++m_jobs;
    // Trusted jobs go before the ones waiting, so that a flood from fresh addresses does not keep
    // people who come back waiting behind it.
    const int priority = trusted ? 1 : 0;
    m_pool.start(
        [this, work = std::move(work), done = std::move(done)]() mutable {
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
        },
        priority);
    return true;
}

void offloadPasswordWork(PasswordWorkers &workers, const std::shared_ptr<HttpResponder> &responder,
    std::function<void()> work, std::function<void(HttpResponder &)> done, bool trusted)
{
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): kept alive by the work
    const std::shared_ptr<HttpResponder> pending = responder;
    const bool started = workers.run(
        std::move(work),
        [pending, done = std::move(done)] {
            try {
                done(*pending);
            } catch (const RequestError &e) {
                pending->error(e.status(), e.text(), e.headers());
            } catch (const std::exception &e) {
                serverError(QStringLiteral("Fehler nach der Passwortprüfung: ")
                    + QString::fromStdString(e.what()));
                pending->error(500, QStringLiteral("Internal server error."));
            }
        },
        trusted);
    if (!started)
        pending->error(503, QStringLiteral("The server is busy. Please try again shortly."),
            {{"Retry-After", "2"}});
}

} // namespace tav::server
