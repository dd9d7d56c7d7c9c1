#pragma once

#include "base/json.h"
#include "server/limits.h"
#include "server/live/notice.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace tav::server {

class StorageWorkers;
class TokenMemory;

// The live channel: WebSocket connections that sign in with "hello", say which team spaces they
// watch and where they are ("presence"), and share pointers and previews with the other
// connections of their space. The "audience" of a space is every signed-in connection of a
// member that watches the space or is present in it: it receives the space's presence lists
// and relays. "changed" goes to the connections that watch the space.
//
// Before "hello" nothing is read but a small first message that may be it; the token is checked
// on the storage workers, which also tell the hub the spaces of the account. The hub keeps those
// (and follows them through the notices of joins and removals), so that a "watch" or a
// "presence" is checked without a query.
class LiveHub : public QObject
{
    Q_OBJECT
public:
    LiveHub(StorageWorkers &storage, TokenMemory &tokens, const LiveLimits &limits,
        QObject *parent = nullptr);
    ~LiveHub() override;

    // tcp: the socket the WebSocket reads from, whose bytes are checked before it reads them
    // (null: unchecked).
    void accept(std::unique_ptr<QWebSocket> socket, QTcpSocket *tcp);
    void handleNotice(const Notice &notice);
    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    // Bytes of presence lists written so far, for the tests and the benchmark.
    qint64 presenceBytesSent() const { return m_presenceBytes; }
    // Messages read as JSON so far (those dropped unread do not count).
    qint64 messagesRead() const { return m_messagesRead; }

private:
    enum class Phase { Hello, SigningIn, SignedIn };

    struct Connection
    {
        qint64 clientId = 0;
        QWebSocket *socket = nullptr;
        QPointer<QTcpSocket> tcp; // the socket the WebSocket reads from, when known
        Phase phase = Phase::Hello;
        qint64 openedAt = 0;
        qint64 lastSeen = 0;
        qint64 windowStart = 0; // the current second of the message and byte limits
        int windowMessages = 0;
        qint64 windowBytes = 0;
        bool closing = false; // on its way out: nothing more is sent to it
        QList<QString> early; // messages that came while the token was being checked
        qint64 earlyBytes = 0;
        QString userId;
        QString name;
        QSet<QString> asked; // the spaces of the last "watch", before checking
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

    // The spaces of one account with a signed-in connection, as the storage workers told them
    // and the notices changed them since.
    struct Account
    {
        QSet<QString> spaces;
        int connections = 0;
        qint64 loadedAt = -1;
        bool loading = false;
    };

    // A presence list that a space owes its audience: who changed since the last one, or
    // everyone (someone came or went).
    struct DuePresence
    {
        QSet<Connection *> changed;
        bool everyone = false;
    };

    // One list of a space, made once for all its receivers: each gets it without its own entry.
    struct PresenceList
    {
        QString spaceId;
        quint64 generation = 0;
        QByteArray head;
        std::vector<std::pair<qint64, QByteArray>> entries; // client id, peer text
        qint64 bytes = 0;
        QByteArray textFor(qint64 receiver) const;
    };
    struct QueuedList
    {
        qint64 clientId = 0;
        std::shared_ptr<const PresenceList> list;
    };

    Connection *find(qint64 clientId);
    void onMessage(qint64 clientId, const QString &text);
    void dispatch(Connection &c, const QString &text);
    void onHelloMessage(Connection &c, const QString &text);
    struct SignIn
    {
        QString userId; // empty: the token is not valid
        QString name;
        QSet<QString> spaces;
    };
    void signedIn(qint64 clientId, const SignIn &result, quint64 changesBefore);
    void onWatch(Connection &c, const Json &message);
    void applyWatch(Connection &c);
    void onPresence(Connection &c, const Json &message);
    void onRelay(Connection &c, const Json &message);
    bool isMember(const Connection &c, const QString &spaceId) const;
    // Asks the storage workers again for the account's spaces (a join on another instance, or a
    // space made by an administration command), at most once a second per account.
    void reloadSpaces(const QString &userId);
    void drop(qint64 clientId);
    // Closes the connection with 1002 (protocol error): its client sent a frame without a mask.
    void refuseUnmasked(qint64 clientId);
    // Both act on the next turn of the event loop, so that no connection disappears while the
    // hub walks its lists.
    void closeConnection(Connection &c, const QString &reason);
    void cutOff(Connection &c);
    void sweep();

    QSet<QString> audienceSpaces(const Connection &c) const;
    void updateAudience(Connection &c, const QSet<QString> &before);
    void leaveSpace(Connection &c, const QString &spaceId);
    void resetCursor(Connection &c);
    QByteArray peerText(Connection &c);
    QList<Connection *> presentIn(const QString &spaceId);
    // newGeneration: the list replaces the lists of the space that wait to be sent.
    std::shared_ptr<PresenceList> makeList(const QString &spaceId, bool newGeneration);
    // Sends the space's presence to its audience now, or when the space had a list within its
    // interval, once that has passed (the newest state then). changed: the one connection whose
    // entry changed (its own list stays the same); none: everyone's changed.
    void schedulePresence(const QString &spaceId, Connection *changed);
    void flushPresence(const QString &spaceId);
    void onPresenceTimer();
    void armPresenceTimer(qint64 delayMs);
    void sendQueuedLists();
    void sendPresenceTo(Connection &c, const QString &spaceId);
    bool hasRoomIn(const QString &spaceId) const;
    void send(Connection &c, const QByteArray &text, bool mayDrop);

    StorageWorkers &m_storage;
    TokenMemory &m_tokens;
    LiveLimits m_limits;
    std::map<qint64, std::unique_ptr<Connection>> m_connections;
    QHash<QString, Account> m_accounts;
    QHash<QString, QSet<Connection *>> m_audience;
    QHash<QString, DuePresence> m_duePresence;
    QHash<QString, qint64> m_nextPresence; // uptime at which each space may have its next list
    QHash<QString, quint64> m_generation; // of each space's newest list
    std::deque<QueuedList> m_queuedLists;
    bool m_sendingLists = false;
    QSet<Connection *> m_owing; // connections with owedPresence
    QTimer m_presenceTimer;
    qint64 m_nextClientId = 1;
    quint64 m_membershipChanges = 0; // joins and removals heard, so that a slower load is redone
    qint64 m_presenceBytes = 0;
    qint64 m_messagesRead = 0;
    QElapsedTimer m_uptime;
    QTimer m_sweep;
};

} // namespace tav::server
