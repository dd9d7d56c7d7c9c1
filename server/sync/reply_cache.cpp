/*
 * Keeps finished replies in one list and marks those still being made with a building entry, so
 * that a second request for the same space, from and version finds the work under way. A miss in
 * get() or claim() puts such an entry at the front; the private store() then fills it and trims
 * the list to the capacity, while a failure erases it. One mutex guards the list and both
 * counters, and each end of a build wakes the waiters on m_done.
 */
#include "server/sync/reply_cache.h"

namespace tav::server {

ReplyCache::ReplyCache(qint64 capacityBytes)
    : m_capacity(capacityBytes)
{ }

// A linear search; callers hold m_mutex, and the iterator is good only while its entry stays in
// the list.
ReplyCache::Entries::iterator ReplyCache::find(const QString &spaceId, qint64 from, qint64 version)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->from == from && it->version == version && it->spaceId == spaceId)
            return it;
    }
    return m_entries.end();
}

QByteArray ReplyCache::get(
    const QString &spaceId, qint64 from, qint64 version, const std::function<QByteArray()> &build)
{
    std::unique_lock lock(m_mutex);
    while (true) {
        // Looked up again after each wake, because m_done serves all keys and the entry may have
        // been erased while the lock was released.
        auto it = find(spaceId, from, version);
        if (it == m_entries.end())
            break;
        if (!it->building) {
            m_entries.splice(m_entries.begin(), m_entries, it);
            return it->reply;
        }
        m_done.wait(lock);
    }
    m_entries.push_front(Entry {spaceId, from, version, {}, true});
    // A list iterator survives changes to other entries, and trimming skips building ones, so mine
    // is still valid after the unlocked build.
    const auto mine = m_entries.begin();
    ++m_built;
    lock.unlock();
    QByteArray reply;
    try {
        reply = build();
    } catch (...) {
        lock.lock();
        m_entries.erase(mine);
        m_done.notify_all();
        throw;
    }
    lock.lock();
    store(mine, reply);
    m_done.notify_all();
    return reply;
}

void ReplyCache::store(Entries::iterator entry, QByteArray reply)
{
    entry->building = false;
    entry->reply = std::move(reply);
    // A building entry has an empty reply and counts for nothing until here.
    m_bytes += entry->reply.size();
    // A newer version of the space makes its older replies useless.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it != entry && !it->building && it->spaceId == entry->spaceId
            && it->version < entry->version) {
            m_bytes -= it->reply.size();
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    // The least recently used go first; a reply larger than the whole room is not kept.
    for (auto it = m_entries.end(); m_bytes > m_capacity && it != m_entries.begin();) {
        // With a capacity of 100, a new reply of 60 and an old one of 50, the total of 110 drops
        // the old one and stops at 60.
        --it;
        if (it->building)
            continue;
        m_bytes -= it->reply.size();
        it = m_entries.erase(it);
    }
}

ReplyCache::Claim ReplyCache::claim(
    const QString &spaceId, qint64 from, qint64 version, QByteArray *reply)
{
    std::lock_guard lock(m_mutex);
    auto it = find(spaceId, from, version);
    if (it != m_entries.end()) {
        if (it->building)
            return Claim::Building;
        m_entries.splice(m_entries.begin(), m_entries, it);
        *reply = it->reply;
        return Claim::Ready;
    }
    m_entries.push_front(Entry {spaceId, from, version, {}, true});
    ++m_built;
    return Claim::Mine;
}

void ReplyCache::store(const QString &spaceId, qint64 from, qint64 version, const QByteArray &reply)
{
    std::lock_guard lock(m_mutex);
    // An entry that is no longer building is left alone, so a repeated store cannot count its size
    // twice.
    const auto it = find(spaceId, from, version);
    if (it != m_entries.end() && it->building)
        store(it, reply);
    m_done.notify_all();
}

void ReplyCache::abandon(const QString &spaceId, qint64 from, qint64 version)
{
    std::lock_guard lock(m_mutex);
    const auto it = find(spaceId, from, version);
    if (it != m_entries.end() && it->building)
        m_entries.erase(it);
    m_done.notify_all();
}

std::optional<QByteArray> ReplyCache::peek(const QString &spaceId, qint64 from, qint64 version)
{
    std::lock_guard lock(m_mutex);
    const auto it = find(spaceId, from, version);
    if (it == m_entries.end() || it->building)
        return std::nullopt;
    return it->reply;
}

bool ReplyCache::isBuilding(const QString &spaceId, qint64 from, qint64 version)
{
    std::lock_guard lock(m_mutex);
    const auto it = find(spaceId, from, version);
    return it != m_entries.end() && it->building;
}

qint64 ReplyCache::bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

qint64 ReplyCache::built() const
{
    std::lock_guard lock(m_mutex);
    return m_built;
}

} // namespace tav::server
