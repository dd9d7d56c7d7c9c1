/*
 * Holds open long polls until the caller takes them, their timer fires or their socket
 * disconnects. Each poll sits in m_watches under a key that is not reused, and m_byTimer leads
 * from a timer back to that key. All three ways out stop the timer and the disconnect signal
 * before the entry is erased.
 */
#include "server/sync/pending_watches.h"

#include <QTcpSocket>
#include <QTimerEvent>

namespace tav::server {

PendingWatches::PendingWatches(Expired onExpired, QObject *parent)
    : QObject(parent)
    , m_onExpired(std::move(onExpired))
{ }

PendingWatches::~PendingWatches() = default;

void PendingWatches::add(PendingWatch watch, int timeoutMs)
{
    QTcpSocket *socket = watch.responder.socket();
    // A poll that can no longer be answered is discarded without a call to m_onExpired.
    if (!socket || !watch.responder.isOpen())
        return;
    const quint64 key = m_nextKey++;
    const int timerId = startTimer(timeoutMs);
    m_byTimer.insert(timerId, key);
    // The lambda holds the key, not an iterator, so drop() simply finds nothing if the entry has
    // already gone.
    auto onDisconnect
        = connect(socket, &QTcpSocket::disconnected, this, [this, key] { drop(key); });
    m_watches.emplace(key, Entry {std::move(watch), timerId, onDisconnect});
}

// Leaves the entry in m_watches; the caller must erase it.
void PendingWatches::release(Entry &entry)
{
    killTimer(entry.timerId);
    m_byTimer.remove(entry.timerId);
    disconnect(entry.onDisconnect);
}

void PendingWatches::drop(quint64 key)
{
    auto it = m_watches.find(key);
    if (it == m_watches.end())
        return;
    release(it->second);
    m_watches.erase(it);
}

std::vector<PendingWatch> PendingWatches::take(const QString &spaceId, const QString &userId)
{
    std::vector<PendingWatch> taken;
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        const PendingWatch &watch = it->second.watch;
        if ((spaceId.isEmpty() || watch.spaceId == spaceId)
            && (userId.isEmpty() || watch.userId == userId)) {
            release(it->second);
            taken.push_back(std::move(it->second.watch));
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void PendingWatches::timerEvent(QTimerEvent *event)
{
    const auto keyIt = m_byTimer.constFind(event->timerId());
    if (keyIt == m_byTimer.constEnd())
        return;
    auto it = m_watches.find(*keyIt);
    if (it == m_watches.end()) {
        killTimer(event->timerId());
        m_byTimer.remove(event->timerId());
        return;
    }
    release(it->second);
    PendingWatch watch = std::move(it->second.watch);
    m_watches.erase(it);
    // The entry is already out of the map, so the callback may add or take polls without
    // disturbing an iterator in use.
    m_onExpired(watch);
}

} // namespace tav::server
