#pragma once

#include "base/clock.h"
#include "base/json.h"
#include "services/sync/live/live_protocol.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class QWebSocket;

namespace tav::sync {

// The one WebSocket connection to the server's live channel. It says which team spaces it
// watches and where the user is, sends the pointer and the previews (each kind at most once per
// 40 ms, newest wins, ends at once), pings every 20 seconds and reconnects after 1, 2, 4, 8, 15,
// 15 ... seconds until a message arrives. It holds no presence of its own: what comes in is
// checked and handed to the callbacks.
//
// Every connection starts with "hello", "watch" and the last "presence". Text written while the
// handshake runs is kept here and sent in order once the socket is open (the socket itself
// drops it), and forgotten when the socket ends.
class LiveClient : public QObject
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(const QString &spaceId)> onChanged;
        std::function<void(const QString &spaceId, const QList<PresencePeer> &peers)> onPresence;
        std::function<void(const QString &spaceId, qint64 clientId,
            const std::optional<QPointF> &position, const std::optional<QRectF> &viewport,
            double zoom)>
            onCursor;
        std::function<void(const QString &spaceId, qint64 clientId, const ItemDraft &draft)>
            onDraft;
        std::function<void(
            const QString &spaceId, qint64 clientId, const std::optional<QRectF> &box)>
            onMarquee;
        std::function<void(
            const QString &spaceId, qint64 clientId, const std::optional<LinkPreview> &preview)>
            onLink;
        std::function<void(const QString &spaceId)> onRemoved;
        // The server answered the handshake: the connection is open.
        std::function<void()> onOpened;
        // Whether a space id is the server id of a local team space; messages of any other
        // space are dropped.
        std::function<bool(const QString &spaceId)> isKnownSpace;
    };
    struct Timings
    {
        int pingMs = 20'000;
        int coalesceMs = 40;
        // A handshake still running after this long counts as a failed connect.
        int handshakeMs = 10'000;
    };

    LiveClient(QString serverUrl, QString token, Callbacks callbacks,
        const Clock &clock = systemClock(), QObject *parent = nullptr);
    ~LiveClient() override;

    void setTimings(const Timings &timings) { m_timings = timings; }

    // Opens the connection unless one exists or the client is disposed.
    void connectSocket();
    // Replaces the watched spaces and sends "watch" (when there is one).
    void setWatchedSpaces(const QStringList &spaceIds);
    void sendWatch();
    // Sends the presence when it differs from the last one; kept for the next connect.
    void sendPresence(const QStringList &activeItemIds,
        const std::optional<model::PeerActivity> &activity, const std::optional<QString> &area,
        const std::optional<QString> &docId, const std::optional<QString> &spaceId);
    void sendCursor(
        const std::optional<QPointF> &position, const std::optional<QRectF> &viewport, double zoom);
    void sendLink(const std::optional<LinkPreview> &preview);
    void sendMarquee(const std::optional<QRectF> &box);
    void sendDraft(const ItemDraft &draft);
    // Ends the client for good: nothing leaves it any more, pending messages included.
    void disposeLiveClient();

    // A socket exists (the handshake may still run).
    bool hasSocket() const { return m_socket != nullptr; }
    // The socket is open.
    bool isOpen() const;
    bool isDisposed() const { return m_disposed; }
    // While waiting to reconnect: the delay in seconds.
    std::optional<int> reconnectDelaySeconds() const;
    // Runs the waiting reconnect now (tests; the timer does this after the delay).
    void reconnectNow();
    QStringList watchedSpaces() const { return m_watched; }

signals:
    // After each frame read from the socket, whatever it held (tests and the benchmark).
    void frameReceived();

private:
    struct Slot
    {
        QTimer timer;
        std::optional<Json> pending;
    };

    void handleLiveMessage(const QString &text);
    void liveReconnectDelay();
    void sendLiveMessage(const Json &message);
    void write(const QString &text);
    void onConnected();
    void coalesce(Slot &slot, Json message);
    void sendEnd(Slot &slot, const Json &message);
    void flushPending(Slot &slot);
    void releaseSocket();

    QString m_serverUrl;
    QString m_token;
    Callbacks m_callbacks;
    const Clock *m_clock;
    Timings m_timings;
    QWebSocket *m_socket = nullptr;
    bool m_open = false;
    QStringList m_unsent; // written before the handshake ended
    QTimer m_reconnectTimer;
    QTimer m_handshakeTimer;
    QTimer m_pingTimer;
    bool m_disposed = false;
    int m_reconnectAttempt = 0;
    QStringList m_watched;
    std::optional<Json> m_lastPresence;
    Slot m_cursor;
    Slot m_draft;
    Slot m_marquee;
    Slot m_link;
};

} // namespace tav::sync
