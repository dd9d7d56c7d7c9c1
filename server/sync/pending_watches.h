#pragma once

#include "server/http/http_responder.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace tav::server {

// A long poll that waits for a change of its space.
struct PendingWatch
{
    QString spaceId;
    QString userId;
    qint64 since = 0;
    HttpResponder responder;
};

// The long polls that wait, each with its own time-out. A poll whose connection goes away is
// dropped at once.
class PendingWatches : public QObject
{
    Q_OBJECT
public:
    using Expired = std::function<void(PendingWatch &)>;

    explicit PendingWatches(Expired onExpired, QObject *parent = nullptr);
    ~PendingWatches() override;

    void add(PendingWatch watch, int timeoutMs);
    // Takes out every poll that matches; an empty userId matches every user, an empty spaceId
    // every space.
    std::vector<PendingWatch> take(const QString &spaceId, const QString &userId);
    int size() const { return static_cast<int>(m_watches.size()); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Entry
    {
        PendingWatch watch;
        int timerId = 0;
        QMetaObject::Connection onDisconnect;
    };
    // Stops the entry's timer and its connection watch.
    void release(Entry &entry);
    void drop(quint64 key);

    Expired m_onExpired;
    quint64 m_nextKey = 1;
    std::map<quint64, Entry> m_watches;
    QHash<int, quint64> m_byTimer;
};

} // namespace tav::server
