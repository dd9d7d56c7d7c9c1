#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>

namespace tav::server {

// The replies of pulls, kept for the storage workers: many clients that ask for the same space
// since the same version while it stays at one version get one reply, built once and shared
// (the connections write it out from the one block). A reply asked for while another worker
// builds it is waited for rather than built again. The newest replies are kept up to a number
// of bytes; replies of a space's older versions go as soon as a newer one is made.
class ReplyCache
{
public:
    explicit ReplyCache(qint64 capacityBytes);

    // The reply of the space at version since from; build() makes it when it is not kept (its
    // exception goes to the caller, and a waiting worker then builds it itself).
    QByteArray get(const QString &spaceId, qint64 from, qint64 version,
        const std::function<QByteArray()> &build);

    // The same without waiting: Ready gives the kept reply; Building says another builds it;
    // Mine marks it as being built by the caller, who then calls store() or abandon().
    enum class Claim { Ready, Building, Mine };
    Claim claim(const QString &spaceId, qint64 from, qint64 version, QByteArray *reply);
    void store(const QString &spaceId, qint64 from, qint64 version, const QByteArray &reply);
    void abandon(const QString &spaceId, qint64 from, qint64 version);
    // The kept reply, when it is made.
    std::optional<QByteArray> peek(const QString &spaceId, qint64 from, qint64 version);
    bool isBuilding(const QString &spaceId, qint64 from, qint64 version);

    qint64 bytes() const;
    // Replies made so far (not taken from the cache), for the tests.
    qint64 built() const;

private:
    struct Entry
    {
        QString spaceId;
        qint64 from = 0;
        qint64 version = 0;
        QByteArray reply;
        bool building = false;
    };
    using Entries = std::list<Entry>;
    Entries::iterator find(const QString &spaceId, qint64 from, qint64 version);
    void store(Entries::iterator entry, QByteArray reply);

    const qint64 m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    Entries m_entries; // most recently used first
    qint64 m_bytes = 0;
    qint64 m_built = 0;
};

} // namespace tav::server
