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
    qint64 maxMessageBytes = 64LL * 1024;
    int helloTimeoutMs = 10'000; // a connection must sign in within this time
    int idleTimeoutMs = 90'000; // the application pings every 20 seconds
    int sweepIntervalMs = 5'000;
    // Messages a connection may send per second; the rest is dropped. The application sends at
    // most 25 a second of each of its four coalesced kinds, plus presence, watch and ping.
    int maxMessagesPerSecond = 240;
    // A connection that does not read: relays are dropped above the first backlog, the
    // connection is closed above the second.
    qint64 relayBacklogBytes = 4LL * 1024 * 1024;
    qint64 closeBacklogBytes = 16LL * 1024 * 1024;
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
    // Sends the space's presence to its audience, leaving out `skip`.
    void broadcastPresence(const QString &spaceId, const Connection *skip);
    void sendPresenceTo(Connection &c, const QString &spaceId);
    void send(Connection &c, const QByteArray &text, bool mayDrop);

    AccountStore &m_accounts;
    SpaceStore &m_spaces;
    LiveLimits m_limits;
    std::map<qint64, std::unique_ptr<Connection>> m_connections;
    QHash<QString, QSet<Connection *>> m_audience;
    qint64 m_nextClientId = 1;
    QElapsedTimer m_uptime;
    QTimer m_sweep;
};

} // namespace tav::server
