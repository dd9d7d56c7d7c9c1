#include "server/accounts/password_workers.h"

#include "server/http/http_responder.h"
#include "server/http/request_error.h"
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
    , m_threads(threads > 0 ? threads : std::max(1, QThread::idealThreadCount() / 4))
    , m_maxJobs(std::max(1, maxJobs))
    , m_keptJobs(std::clamp(keptJobs, 0, m_maxJobs - 1))
{
    m_pool.setMaxThreadCount(m_threads);
    m_pool.setExpiryTimeout(-1); // threads stay: a hash should not wait for one to start
}

PasswordWorkers::~PasswordWorkers()
{
    m_pool.clear();
    m_pool.waitForDone();
}

bool PasswordWorkers::run(
    std::function<void()> work, std::function<void()> done, bool trusted, const QString &shareKey)
{
    if (m_jobs >= (trusted ? m_maxJobs : m_maxJobs - m_keptJobs))
        return false;
    if (!trusted && !shareKey.isEmpty()) {
        // One account (or all unknown e-mails together) holds at most a quarter of the places
        // that are not kept.
        const int share = std::max(1, (m_maxJobs - m_keptJobs) / 4);
        int &mine = m_perKey[shareKey];
        if (mine >= share)
            return false;
        ++mine;
    }
    ++m_jobs;
    Job job {std::move(work), std::move(done), trusted ? QString() : shareKey};
    if (trusted) {
        // Trusted jobs go before the ones waiting, so that a flood from fresh addresses does not
        // keep people who come back waiting behind it.
        job.shareKey = QStringLiteral("\ntrusted");
        m_trusted.push_back(std::move(job));
    } else {
        std::deque<Job> &waiting = m_waiting[shareKey];
        if (waiting.empty())
            m_turns.push_back(shareKey);
        waiting.push_back(std::move(job));
    }
    startNext();
    return true;
}

void PasswordWorkers::startNext()
{
    while (m_running < m_threads) {
        if (!m_trusted.empty()) {
            Job job = std::move(m_trusted.front());
            m_trusted.pop_front();
            start(std::move(job));
            continue;
        }
        if (m_turns.empty())
            return;
        // The keys take turns: the one at the front gives one job and goes to the back.
        const QString key = m_turns.front();
        m_turns.pop_front();
        const auto it = m_waiting.find(key);
        Job job = std::move(it->front());
        it->pop_front();
        if (it->empty())
            m_waiting.erase(it);
        else
            m_turns.push_back(key);
        start(std::move(job));
    }
}

void PasswordWorkers::start(Job job)
{
    ++m_running;
    m_pool.start([this, work = std::move(job.work), done = std::move(job.done),
                     key = std::move(job.shareKey)]() mutable {
        lowerThisThread();
        work();
        // Back to the event loop's thread; dropped when this object is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done), key] {
                --m_jobs;
                --m_running;
                const auto mine = m_perKey.find(key);
                if (mine != m_perKey.end() && --*mine <= 0)
                    m_perKey.erase(mine);
                startNext();
                done();
            },
            Qt::QueuedConnection);
    });
}

void offloadPasswordWork(PasswordWorkers &workers, const std::shared_ptr<HttpResponder> &responder,
    std::function<void()> work, std::function<void(HttpResponder &)> done, bool trusted,
    const QString &shareKey)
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
        trusted, shareKey);
    if (!started)
        pending->error(503, QStringLiteral("The server is busy. Please try again shortly."),
            {{"Retry-After", "2"}});
}

} // namespace tav::server
