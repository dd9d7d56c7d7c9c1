/*
 * Holds one WebSocket connection to the live server and carries messages both ways. The
 * constructor only wires the timers; connectSocket opens the socket, and what is sent before the
 * handshake ends waits in m_unsent until onConnected writes it. Failures of the socket, the
 * handshake or a write end in liveReconnectDelay, which drops the socket and starts the timer for
 * the next attempt. Incoming frames go through handleLiveMessage to the callbacks. Cursor, draft,
 * marquee and link updates pass through slots that keep just the newest message, and
 * disposeLiveClient ends everything for good.
 */
#include "services/sync/live/live_client.h"

#include "base/log.h"

#include <QWebSocket>

#include <algorithm>

namespace tav::sync {

LiveClient::LiveClient(
    QString serverUrl, QString token, Callbacks callbacks, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_serverUrl(std::move(serverUrl))
    , m_token(std::move(token))
    , m_callbacks(std::move(callbacks))
    , m_clock(&clock)
{
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &LiveClient::connectSocket);
    // A server that takes the connection but never finishes the handshake would otherwise keep
    // the client waiting for good, gathering every report meant for it.
    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        logWarn(QStringLiteral("Live-Verbindung: keine Antwort auf den Verbindungsaufbau"));
        liveReconnectDelay();
    });
    connect(&m_pingTimer, &QTimer::timeout, this, [this] { sendLiveMessage(pingMessage()); });
    // The lambdas keep pointers to member slots, which stay valid as long as this object. The
    // timers are precise because Qt's default coarse ones may be off by some percent.
    for (Slot *slot : {&m_cursor, &m_draft, &m_marquee, &m_link}) {
        slot->timer.setSingleShot(true);
        slot->timer.setTimerType(Qt::PreciseTimer);
        connect(&slot->timer, &QTimer::timeout, this, [this, slot] { flushPending(*slot); });
    }
}

LiveClient::~LiveClient()
{
    // Cuts the socket's signals before closing it, so that nothing calls back into an object being
    // destroyed.
    disposeLiveClient();
}

bool LiveClient::isOpen() const
{
    // During the handshake m_socket is set already, but m_open is still false.
    return m_socket && m_open;
}

std::optional<int> LiveClient::reconnectDelaySeconds() const
{
    if (!m_reconnectTimer.isActive())
        return std::nullopt;
    // The whole length of the current wait, not what is left of it: a wait of 4 seconds reads 4
    // until the timer fires.
    return m_reconnectTimer.interval() / 1000;
}

void LiveClient::reconnectNow()
{
    if (!m_reconnectTimer.isActive())
        return;
    // The attempt count stays as it is, so a failure after this continues with the longer waits
    // instead of starting again at one second.
    m_reconnectTimer.stop();
    connectSocket();
}

void LiveClient::connectSocket()
{
    // One socket at a time: a call while one is connecting or open changes nothing.
    if (m_disposed || m_socket)
        return;
    const QUrl url = liveUrl(m_serverUrl);
    logInfo(QStringLiteral("Live-Verbindung wird aufgebaut: ") + url.toString());
    if (!url.isValid() || !liveUrlMayCarryToken(url)) {
        // The token never travels in the clear to another machine; that address does not
        // change while this client lives, so there is nothing to retry.
        logWarn(QStringLiteral("Live-Verbindung nicht möglich: unverschlüsselte Adresse"));
        return;
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // A message is gathered whole before it is read: the socket ends one far past what a frame
    // may hold (a larger frame than that is dropped after reading, the connection kept), so
    // that a server cannot make the application hold gigabytes.
    m_socket->setMaxAllowedIncomingMessageSize(quint64 {64} << 20);
    m_socket->setMaxAllowedIncomingFrameSize(quint64 {64} << 20);
    m_open = false;
    m_unsent.clear();
    connect(m_socket, &QWebSocket::connected, this, &LiveClient::onConnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &LiveClient::handleLiveMessage);
    // A binary frame is handled as an empty text, so it still resets the reconnect count and emits
    // frameReceived.
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
        [this](const QByteArray &) { handleLiveMessage(QString()); });
    // One failure may raise both this signal and the error below. The first to arrive releases the
    // socket and disconnects its signals, so the failure counts as one attempt.
    connect(m_socket, &QWebSocket::disconnected, this, &LiveClient::liveReconnectDelay);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError) {
            logWarn(QStringLiteral("Live-Verbindung gestört: ")
                + (m_socket ? m_socket->errorString() : QString()));
            liveReconnectDelay();
        });
    // Started before open(), which may fail at once and run liveReconnectDelay; started
    // afterwards, the timer would go on running without a socket.
    m_handshakeTimer.start(m_timings.handshakeMs);
    m_socket->open(url);
    if (!m_socket)
        return; // failed at once
    // m_open is still false, so these wait in m_unsent in this order: the hello with the token has
    // to come first. Each new connection gets the watched spaces and the last presence again;
    // sendPresence would not repeat an unchanged one by itself.
    sendLiveMessage(helloMessage(m_token));
    sendWatch();
    if (m_lastPresence)
        sendLiveMessage(*m_lastPresence);
    m_pingTimer.start(m_timings.pingMs);
}

void LiveClient::onConnected()
{
    if (!m_socket)
        return;
    m_handshakeTimer.stop();
    m_open = true;
    // Only now: while the server refuses connections, every attempt gets this far without one.
    logInfo(QStringLiteral("Live-Verbindung steht"));
    // Taken out of the member first, because a failing write() releases the socket and clears
    // m_unsent while the loop runs. The socket is checked before each text for the same reason.
    const QStringList unsent = std::exchange(m_unsent, {});
    for (const QString &text : unsent) {
        if (!m_socket)
            return;
        write(text);
    }
    if (m_socket && m_callbacks.onOpened)
        m_callbacks.onOpened();
}

void LiveClient::write(const QString &text)
{
    // Needs a socket. Fewer bytes taken than the text has in UTF-8 counts as a broken connection;
    // m_socket may then be null on return, so callers must check it before using it again.
    const qint64 sent = m_socket->sendTextMessage(text);
    if (sent < text.toUtf8().size())
        liveReconnectDelay();
}

void LiveClient::sendLiveMessage(const Json &message)
{
    // Without a socket the message is dropped, not kept for the next connection; only during a
    // handshake is it queued.
    if (!m_socket || m_disposed)
        return;
    const QString text = QString::fromStdString(dumpJson(message));
    if (!m_open) {
        m_unsent.append(text);
        return;
    }
    write(text);
}

void LiveClient::releaseSocket()
{
    if (!m_socket)
        return;
    // The member is cleared and the signals are cut before abort(), which would otherwise report a
    // disconnection and schedule another attempt. deleteLater() is needed because this can run
    // inside one of the socket's own signals.
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    m_open = false;
    m_unsent.clear();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void LiveClient::liveReconnectDelay()
{
    releaseSocket();
    m_handshakeTimer.stop();
    m_pingTimer.stop();
    if (m_disposed)
        return;
    // Attempts 0 to 4 wait 1, 2, 4, 8 and 15 seconds (1 << 4 is 16, cut to 15). The count stops at
    // 4, so later waits stay at 15.
    const int delay = std::clamp(1 << m_reconnectAttempt, 1, 15);
    m_reconnectAttempt = std::clamp(m_reconnectAttempt + 1, 0, 4);
    m_reconnectTimer.stop();
    m_reconnectTimer.start(delay * 1000);
}

void LiveClient::handleLiveMessage(const QString &text)
{
    // Any frame received resets the waits, but a finished handshake alone does not: a server that
    // accepts and then drops the connection without a word is still retried more and more slowly.
    m_reconnectAttempt = 0;
    const std::optional<LiveMessage> message
        = readLiveMessage(text, m_callbacks.isKnownSpace, m_clock->now());
    // What a message sets off (leaving a removed space deletes its records) may fail on the
    // storage: the failure is logged, and the next pass tries again; an exception must not
    // leave this slot.
    if (message) {
        try {
            const Callbacks &c = m_callbacks;
            std::visit(
                [&c](const auto &m) {
                    using T = std::decay_t<decltype(m)>;
                    // There is no final else: a message type added to LiveMessage without a branch
                    // here would compile and be ignored.
                    if constexpr (std::is_same_v<T, LiveChanged>) {
                        if (c.onChanged)
                            c.onChanged(m.spaceId);
                    } else if constexpr (std::is_same_v<T, LiveRemoved>) {
                        if (c.onRemoved)
                            c.onRemoved(m.spaceId);
                    } else if constexpr (std::is_same_v<T, LivePresence>) {
                        if (c.onPresence)
                            c.onPresence(m.spaceId, m.peers);
                    } else if constexpr (std::is_same_v<T, LiveCursor>) {
                        if (c.onCursor)
                            c.onCursor(m.spaceId, m.clientId, m.position, m.viewport, m.zoom);
                    } else if constexpr (std::is_same_v<T, LiveDraft>) {
                        if (c.onDraft)
                            c.onDraft(m.spaceId, m.clientId, m.draft);
                    } else if constexpr (std::is_same_v<T, LiveMarquee>) {
                        if (c.onMarquee)
                            c.onMarquee(m.spaceId, m.clientId, m.box);
                    } else if constexpr (std::is_same_v<T, LiveLink>) {
                        if (c.onLink)
                            c.onLink(m.spaceId, m.clientId, m.preview);
                    }
                },
                *message);
        } catch (const std::exception &error) {
            logError(QStringLiteral("Live-Nachricht nicht verarbeitet"), error);
        }
    }
    // Emitted for unreadable frames too, and after a callback has failed with a logged exception.
    emit frameReceived();
}

void LiveClient::setWatchedSpaces(const QStringList &spaceIds)
{
    // Kept even while there is no connection; connectSocket sends the list when it opens the next
    // one.
    m_watched = spaceIds;
    sendWatch();
}

void LiveClient::sendWatch()
{
    if (!m_watched.isEmpty())
        sendLiveMessage(watchMessage(m_watched));
}

void LiveClient::sendPresence(const QStringList &activeItemIds,
    const std::optional<model::PeerActivity> &activity, const std::optional<QString> &area,
    const std::optional<QString> &docId, const std::optional<QString> &spaceId)
{
    if (m_disposed)
        return;
    Json message = presenceMessage(activeItemIds, activity, area, docId, spaceId);
    if (sameJsonMap(message, m_lastPresence))
        return;
    // Remembered even when no socket exists, so that the next connection starts with the newest
    // presence.
    m_lastPresence = message;
    sendLiveMessage(message);
}

void LiveClient::coalesce(Slot &slot, Json message)
{
    if (m_disposed)
        return;
    // The newest message replaces the waiting one, but a running timer is not restarted. Three
    // calls within one interval send only the third, and a steady stream still goes out once per
    // interval instead of being put off without end.
    slot.pending = std::move(message);
    if (!slot.timer.isActive())
        slot.timer.start(m_timings.coalesceMs);
}

void LiveClient::sendEnd(Slot &slot, const Json &message)
{
    if (m_disposed)
        return;
    // The waiting update is discarded before the end is sent; otherwise it would go out after the
    // end and show the ended item again. The end itself does not wait for the timer.
    slot.timer.stop();
    slot.pending.reset();
    sendLiveMessage(message);
}

void LiveClient::flushPending(Slot &slot)
{
    slot.timer.stop();
    std::optional<Json> pending = std::exchange(slot.pending, std::nullopt);
    if (pending)
        sendLiveMessage(*pending);
}

void LiveClient::sendCursor(
    const std::optional<QPointF> &position, const std::optional<QRectF> &viewport, double zoom)
{
    // A missing position is coalesced like any other; the cursor has no separate end message.
    coalesce(m_cursor, cursorMessage(position, viewport, zoom));
}

void LiveClient::sendLink(const std::optional<LinkPreview> &preview)
{
    if (!preview)
        sendEnd(m_link, linkMessage(std::nullopt));
    else
        coalesce(m_link, linkMessage(preview));
}

void LiveClient::sendMarquee(const std::optional<QRectF> &box)
{
    if (!box)
        sendEnd(m_marquee, marqueeMessage(std::nullopt));
    else
        coalesce(m_marquee, marqueeMessage(box));
}

void LiveClient::sendDraft(const ItemDraft &draft)
{
    if (draft.isEnded())
        sendEnd(m_draft, draftMessage(draft));
    else
        coalesce(m_draft, draftMessage(draft));
}

void LiveClient::disposeLiveClient()
{
    if (m_disposed)
        return;
    // Set first and never taken back: from here on connectSocket, liveReconnectDelay and the send
    // methods do nothing more that could reopen or use a connection.
    m_disposed = true;
    m_reconnectTimer.stop();
    m_handshakeTimer.stop();
    m_pingTimer.stop();
    for (Slot *slot : {&m_cursor, &m_draft, &m_marquee, &m_link}) {
        slot->timer.stop();
        slot->pending.reset();
    }
    if (m_socket) {
        QWebSocket *socket = std::exchange(m_socket, nullptr);
        m_open = false;
        m_unsent.clear();
        socket->disconnect(this);
        // Closes with the WebSocket closing handshake, unlike releaseSocket, which aborts a
        // connection taken as broken.
        socket->close();
        socket->deleteLater();
    }
}

} // namespace tav::sync
