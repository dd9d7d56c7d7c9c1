/*
 * Counts named events in memory and posts them as one day's JSON, taking them off the list only
 * once the service has answered 200. The public calls that send lead to startUpload, which posts a
 * copy of the counts, and finishUpload then settles that copy against the live list, so events
 * counted during a request are kept. A failed upload leaves the counts for a later try. The flags
 * m_uploading and m_again keep requests from overlapping, and m_waiting holds the callbacks until
 * the chain of uploads ends.
 */
#include "services/update/usage_counter.h"

#include "base/clock.h"
#include "base/json.h"
#include "base/log.h"
#include "services/sync/client/http_transport.h"

#include <QPointer>
#include <QUrl>

namespace tav::update {

namespace {

constexpr qint64 kFlushPauseMicros = 4LL * 60 * 60 * 1'000'000;

UsageCounter *g_counter = nullptr;

} // namespace

UsageCounter::UsageCounter(std::shared_ptr<sync::HttpTransport> transport, QString syncEndpoint,
    const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_transport(std::move(transport))
    , m_endpoint(std::move(syncEndpoint))
    , m_clock(clock)
{
    // A base ending in "/sync/" would otherwise give "/sync//usage" in startUpload.
    while (m_endpoint.endsWith(u'/'))
        m_endpoint.chop(1);
}

QString UsageCounter::today() const
{
    const DateTime::Fields f = m_clock.now().toLocal().fields();
    return QStringLiteral("%1-%2-%3")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'));
}

void UsageCounter::count(const QString &key)
{
    const QString now = today();
    // Has to come before the new event is added: with no upload running, startUpload copies the
    // list at once, so the body holds the old day's events alone.
    if (m_day && *m_day != now)
        upload();
    if (!m_day)
        m_day = now;
    for (auto &entry : m_counts) {
        if (entry.first == key) {
            ++entry.second;
            return;
        }
    }
    // Known keys have returned above and go on counting; at 64 keys a new one is dropped.
    if (m_counts.size() >= kMaxKeys)
        return;
    m_counts.append({key, 1});
}

QByteArray UsageCounter::body(const QString &day, const QList<QPair<QString, qint64>> &counts)
{
    Json events = Json::object();
    for (const auto &[key, count] : counts)
        events[key.toStdString()] = count;
    Json json = Json::object();
    json["day"] = day.toStdString();
    json["events"] = std::move(events);
    return QByteArray::fromStdString(dumpJson(json));
}

void UsageCounter::upload(std::function<void()> done)
{
    if (done)
        m_waiting.append(std::move(done));
    // Several calls during one request collapse into a single further run; their callbacks are
    // already queued.
    if (m_uploading) {
        m_again = true;
        return;
    }
    startUpload();
}

void UsageCounter::startUpload()
{
    if (m_counts.isEmpty()) {
        // The list is emptied before the callbacks run, so one that calls upload again appends to
        // a fresh list and not to the one being walked.
        const auto waiting = std::exchange(m_waiting, {});
        for (const auto &done : waiting)
            done();
        return;
    }
    m_uploading = true;
    const QList<QPair<QString, qint64>> copy = m_counts;
    sync::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_endpoint + QStringLiteral("/usage"));
    request.headers = {{"content-type", "application/json"}};
    request.body = body(m_day.value_or(today()), copy);
    request.timeoutMs = 10'000;
    // The reply may come after the counter is destroyed; the pointer is then null and the reply is
    // dropped.
    QPointer<UsageCounter> self(this);
    m_transport->send(request, [self, copy](const sync::HttpResponse &response) {
        if (!self)
            return;
        if (response.failure) {
            logInfo(QStringLiteral("Nutzungszahlen nicht geschickt: %1").arg(*response.failure));
            self->finishUpload(false, copy);
        } else if (response.status != 200) {
            logInfo(QStringLiteral("Nutzungszahlen abgelehnt: %1").arg(response.status));
            self->finishUpload(false, copy);
        } else {
            self->finishUpload(true, copy);
        }
    });
}

// Subtracts what was sent instead of clearing the list: with 5 sent and 2 more counted meanwhile,
// 7 - 5 leaves 2 for the next upload.
void UsageCounter::finishUpload(bool sent, const QList<QPair<QString, qint64>> &copy)
{
    if (sent) {
        for (const auto &[key, count] : copy) {
            for (qsizetype i = 0; i < m_counts.size(); ++i) {
                if (m_counts[i].first != key)
                    continue;
                m_counts[i].second -= count;
                if (m_counts[i].second < 1)
                    m_counts.removeAt(i);
                break;
            }
        }
        // What is left was counted while the request ran and is booked on today.
        m_day = today();
        m_lastSendMicros = m_clock.now().microsecondsSinceEpoch();
    }
    m_uploading = false;
    // The callbacks wait for the follow-up run, which may find nothing left and then calls them
    // itself.
    if (m_again) {
        m_again = false;
        startUpload();
        return;
    }
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &done : waiting)
        done();
}

void UsageCounter::flushIfDue()
{
    if (m_counts.isEmpty())
        return;
    // Only a successful upload sets the time, so before the first one, counts are due at once.
    if (m_lastSendMicros
        && m_clock.now().microsecondsSinceEpoch() - *m_lastSendMicros < kFlushPauseMicros)
        return;
    upload();
}

void setProcessUsageCounter(UsageCounter *counter)
{
    g_counter = counter;
}

UsageCounter *processUsageCounter()
{
    return g_counter;
}

void countUsage(const QString &key)
{
    if (g_counter)
        g_counter->count(key);
}

} // namespace tav::update
