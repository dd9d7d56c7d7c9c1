#pragma once

// Daily usage counts (which pages were shown, what was created): counted in memory and sent to
// the vendor's sync service as {"day": …, "events": {…}} at the first count of a new day, every
// four hours at most while the application runs, and once more when it quits. Only event names
// and numbers leave the computer.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tav {
class Clock;
class DateTime;
} // namespace tav

namespace tav::sync {
class HttpTransport;
}

namespace tav::update {

class UsageCounter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxKeys = 64;

    // `syncEndpoint` is the base of the sync service (…/sync); uploads go to <base>/usage.
    UsageCounter(std::shared_ptr<sync::HttpTransport> transport, QString syncEndpoint,
        const Clock &clock, QObject *parent = nullptr);

    // Counts one event; a new day first starts an upload of the old day's counts.
    void count(const QString &key);
    // Sends the counts. One upload runs at a time: a call while one runs makes one more run
    // after it (which sends only what is left). `done` runs when no upload is left to run.
    void upload(std::function<void()> done = {});
    // The timer's body: uploads unless nothing is counted or the last upload lies less than
    // four hours back.
    void flushIfDue();

    const QList<QPair<QString, qint64>> &counts() const { return m_counts; }
    std::optional<QString> day() const { return m_day; }
    bool uploading() const { return m_uploading; }

    // The request body of a day's counts.
    static QByteArray body(const QString &day, const QList<QPair<QString, qint64>> &counts);

private:
    QString today() const;
    void startUpload();
    void finishUpload(bool sent, const QList<QPair<QString, qint64>> &copy);

    std::shared_ptr<sync::HttpTransport> m_transport;
    QString m_endpoint;
    const Clock &m_clock;
    QList<QPair<QString, qint64>> m_counts; // in the order first counted
    std::optional<QString> m_day;
    std::optional<qint64> m_lastSendMicros;
    bool m_uploading = false;
    bool m_again = false;
    QList<std::function<void()>> m_waiting;
};

// The process's counter, made by start-up; countUsage does nothing while there is none.
void setProcessUsageCounter(UsageCounter *counter);
UsageCounter *processUsageCounter();
void countUsage(const QString &key);

} // namespace tav::update
