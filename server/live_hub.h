#pragma once

#include "base/json.h"
#include "server/notice.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>

class QWebSocket;

namespace tav::server {

class AccountStore;
class SpaceStore;

struct LiveLimits
{
    qint64 maxMessageBytes = qint64 {64} * 1024;
    int helloTimeoutMs = 10'000; // a connection must sign in within this time
    int idleTimeoutMs = 90'000; // the application pings every 20 seconds
    int sweepIntervalMs = 5'000;
    // Messages a connection may send per second; the rest is dropped. The application sends at
    // most 25 a second of each of its four coalesced kinds, plus presence, watch and ping.
    int maxMessagesPerSecond = 240;
    // A connection that does not read: pointers, previews and presence lists are held back
    // above the first backlog (the newest list follows once it reads again), the connection is
    // closed above the second.
    qint64 relayBacklogBytes = qint64 {256} * 1024;
    qint64 closeBacklogBytes = qint64 {2} * 1024 * 1024;
    int maxConnectionsPerAccount = 16; // signed-in connections of one account
    int maxConnectionsPerSpace = 500; // connections that watch or are in one space
    qint64 maxPresenceBytes = qint64 {8} * 1024; // one connection's entry in a presence list
    int presenceIntervalMs = 100; // at most one presence list per space this often
};

// The live channel: WebSocket connections that sign in with "hello", say which team spaces they
// watch and where they are ("presence"), and share pointers and previews with the other
// connections of their space. The "audience" of a space is every signed-in connection of a
// member that watches the space or is present in it: it receives the space's presence lists
// and relays. "changed" goes to the connections that watch the space.
class LiveHub : public QObject
{
    Q_OBJECT
public:
    LiveHub(AccountStore &accounts, SpaceStore &spaces, const LiveLimits &limits,
        QObject *parent = nullptr);
    ~LiveHub() override;

    void accept(std::unique_ptr<QWebSocket> socket);
    void handleNotice(const Notice &notice);
    int connectionCount() const { return static_cast<int>(m_connections.size()); }

private:
    struct Connection
    {
        qint64 clientId = 0;
        QWebSocket *socket = nullptr;
        qint64 openedAt = 0;
        qint64 lastSeen = 0;
        qint64 windowStart = 0; // the current second of the message limit
        int windowCount = 0;
        bool signedIn = false;
        bool closing = false; // on its way out: nothing more is sent to it
        QString userId;
        QString name;
        QSet<QString> watched;
        QString spaceId; // empty: in no team space
        Json area = nullptr;
        Json docId = nullptr;
        Json activeItemIds = Json::array();
        Json activity = nullptr;
        Json cursorX = nullptr;
        Json cursorY = nullptr;
        Json viewport = nullptr;
        QByteArray peerText;
        bool peerDirty = true;
        QSet<QString> owedPresence; // spaces whose newest list waits for the backlog to drain
    };

    // A presence list that a space owes its audience: who changed since the last one, or
    // everyone (someone came or went).
    struct DuePresence
    {
        QSet<Connection *> changed;
        bool everyone = false;
    };

    Connection *find(qint64 clientId);
    void onMessage(qint64 clientId, const QString &text);
    void onHello(Connection &c, const Json &message);
    void onWatch(Connection &c, const Json &message);
    void onPresence(Connection &c, const Json &message);
    void onRelay(Connection &c, const Json &message);
    void drop(qint64 clientId);
    // Both act on the next turn of the event loop, so that no connection disappears while the
    // hub walks its lists.
    void closeConnection(Connection &c, const QString &reason);
    void cutOff(Connection &c);
    void sweep();

    QSet<QString> audienceSpaces(const Connection &c) const;
    void updateAudience(Connection &c, const QSet<QString> &before);
    void resetCursor(Connection &c);
    QByteArray peerText(Connection &c);
    QList<Connection *> presentIn(const QString &spaceId);
    QByteArray presenceText(
        const QString &spaceId, const QList<Connection *> &present, const Connection *receiver);
    // Sends the space's presence to its audience now, or when the space had a list within the
    // presence interval, once that has passed (the newest state then). changed: the one
    // connection whose entry changed (its own list stays the same); none: everyone's changed.
    void schedulePresence(const QString &spaceId, Connection *changed);
    void flushPresence(const QString &spaceId);
    void onPresenceTimer();
    void armPresenceTimer(qint64 delayMs);
    void sendPresenceTo(Connection &c, const QString &spaceId);
    bool hasRoomIn(const QString &spaceId) const;
    void send(Connection &c, const QByteArray &text, bool mayDrop);

    AccountStore &m_accounts;
    SpaceStore &m_spaces;
    LiveLimits m_limits;
    std::map<qint64, std::unique_ptr<Connection>> m_connections;
    QHash<QString, QSet<Connection *>> m_audience;
    QHash<QString, int> m_perAccount; // signed-in connections per user id
    QHash<QString, DuePresence> m_duePresence;
    QHash<QString, qint64> m_lastPresence; // uptime of each space's last list
    QSet<Connection *> m_owing; // connections with owedPresence
    QTimer m_presenceTimer;
    qint64 m_nextClientId = 1;
    QElapsedTimer m_uptime;
    QTimer m_sweep;
};

} // namespace tav::server
