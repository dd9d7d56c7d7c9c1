/*
 * Keeps the signed-in WebSocket connections and passes messages between those that share a space.
 * A message goes from onMessage to one handler, which changes the connection and then m_audience,
 * the index from a space to its receivers; relays go out at once, presence lists through
 * schedulePresence at a limited rate. Notices from elsewhere enter through handleNotice. Several
 * containers hold raw Connection pointers owned by m_connections, so drop must clear them all
 * before a connection is freed. Nothing is locked: accept and handleNotice must be called on the
 * hub's thread.
 */
#include "server/live_hub.h"

#include "server/account_store.h"
#include "server/database.h"
#include "server/json_input.h"
#include "server/live_messages.h"
#include "server/server_log.h"
#include "server/space_store.h"

#include <QPointer>
#include <QWebSocket>

#include <algorithm>

namespace tav::server {

namespace {

constexpr int kMaxWatchedSpaces = 1000;
constexpr int kMaxLiveJsonDepth = 16;

QByteArray jsonBytes(const Json &json)
{
    return QByteArray::fromStdString(dumpJson(json));
}

} // namespace

LiveHub::LiveHub(
    AccountStore &accounts, SpaceStore &spaces, const LiveLimits &limits, QObject *parent)
    : QObject(parent)
    , m_accounts(accounts)
    , m_spaces(spaces)
    , m_limits(limits)
{
    m_uptime.start();
    m_sweep.setInterval(limits.sweepIntervalMs);
    connect(&m_sweep, &QTimer::timeout, this, &LiveHub::sweep);
    m_sweep.start();
    m_presenceTimer.setSingleShot(true);
    connect(&m_presenceTimer, &QTimer::timeout, this, &LiveHub::onPresenceTimer);
}

LiveHub::~LiveHub()
{
    for (auto &[id, c] : m_connections) {
        // Disconnected first, because abort can emit disconnected, and drop would then erase from
        // the map this loop walks.
        c->socket->disconnect(this);
        c->socket->abort();
        delete c->socket;
    }
}

LiveHub::Connection *LiveHub::find(qint64 clientId)
{
    const auto it = m_connections.find(clientId);
    return it == m_connections.end() ? nullptr : it->second.get();
}

void LiveHub::accept(std::unique_ptr<QWebSocket> socket)
{
    auto connection = std::make_unique<Connection>();
    // Ids count up and are not reused. The handlers below capture the id and not the pointer, so a
    // late signal for a dropped connection finds nothing.
    connection->clientId = m_nextClientId++;
    connection->socket = socket.release();
    connection->socket->setParent(this);
    connection->socket->setMaxAllowedIncomingMessageSize(
        static_cast<quint64>(m_limits.maxMessageBytes));
    connection->socket->setMaxAllowedIncomingFrameSize(
        static_cast<quint64>(m_limits.maxMessageBytes));
    connection->openedAt = connection->lastSeen = m_uptime.elapsed();
    const qint64 id = connection->clientId;
    connect(connection->socket, &QWebSocket::textMessageReceived, this,
        [this, id](const QString &text) { onMessage(id, text); });
    connect(connection->socket, &QWebSocket::disconnected, this, [this, id] { drop(id); });
    m_connections.emplace(id, std::move(connection));
}

void LiveHub::onMessage(qint64 clientId, const QString &text)
{
    Connection *c = find(clientId);
    if (!c || c->closing)
        return;
    // Counts as a sign of life even if the message is dropped further down, so a message of an
    // unknown type is enough to keep a signed-in connection from the idle timeout.
    c->lastSeen = m_uptime.elapsed();
    // The limit uses fixed windows. With a window begun at 5000 ms, a message at 5999 still counts
    // in it and one at 6000 opens the next. With the default of 240, the 241st message of a window
    // is dropped, but a burst across the boundary can bring 480 through in a short time.
    if (c->lastSeen - c->windowStart >= 1000) {
        c->windowStart = c->lastSeen;
        c->windowCount = 0;
    }
    if (++c->windowCount > m_limits.maxMessagesPerSecond)
        return;
    const QByteArray utf8 = text.toUtf8();
    // Measured on the raw text, so that deeply nested input never reaches the parser.
    if (jsonNestingDepth(utf8) > kMaxLiveJsonDepth)
        return;
    Json message;
    try {
        message = parseJson(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    } catch (const std::exception &) {
        return; // not JSON: ignored, the connection stays
    }
    if (!message.is_object())
        return;
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string())
        return;
    const auto &name = type->get_ref<const std::string &>();
    // The handlers ask the stores before they change the connection, so a storage error leaves its
    // state as it was and the connection open.
    try {
        if (!c->signedIn) {
            // Before "hello" nothing else counts.
            if (name == "hello")
                onHello(*c, message);
        } else if (name == "watch") {
            onWatch(*c, message);
        } else if (name == "presence") {
            onPresence(*c, message);
        } else if (name == "cursor" || name == "link" || name == "marquee" || name == "draft") {
            onRelay(*c, message);
        }
    } catch (const StorageError &e) {
        serverError(
            QStringLiteral("Datenbankfehler im Live-Kanal: ") + QString::fromStdString(e.what()));
    }
}

void LiveHub::onHello(Connection &c, const Json &message)
{
    const auto token = message.find("token");
    std::optional<User> user;
    if (token != message.end() && token->is_string())
        user = m_accounts.userForToken(QString::fromStdString(token->get<std::string>()));
    if (!user) {
        closeConnection(c, QStringLiteral("unauthorized"));
        return;
    }
    // A reference into the hash, created as 0 for a new account. It must not be used after the
    // remove below, which keeps an entry of 0 from staying behind when the limit itself is 0.
    int &count = m_perAccount[user->id];
    if (count >= m_limits.maxConnectionsPerAccount) {
        if (count == 0)
            m_perAccount.remove(user->id);
        closeConnection(c, QStringLiteral("too many connections"));
        return;
    }
    // Counted together with signedIn, since drop lowers the count only for signed-in connections.
    // A second "hello" does not get here, so no connection counts twice.
    ++count;
    c.signedIn = true;
    c.userId = user->id;
    c.name = user->name;
    c.peerDirty = true;
}

void LiveHub::onWatch(Connection &c, const Json &message)
{
    const auto spaces = message.find("spaces");
    if (spaces == message.end() || !spaces->is_array() || spaces->size() > kMaxWatchedSpaces)
        return;
    QSet<QString> asked;
    for (const Json &id : *spaces) {
        // One entry that is not a string voids the whole message, and the previous watch list
        // stays.
        if (!id.is_string())
            return;
        asked.insert(QString::fromStdString(id.get<std::string>()));
    }
    // Only the caller's own spaces are watched; the others are dropped without a word.
    // A space whose audience is full is not watched over the live channel (the long poll
    // still tells the client of changes).
    const QSet<QString> before = audienceSpaces(c);
    QSet<QString> allowed;
    for (const QString &id : m_spaces.spaceIdsOf(c.userId)) {
        // A connection already in the audience keeps its place even when the space is full. With a
        // limit of 500 and 500 inside, a repeated "watch" from one of them still succeeds, while a
        // newcomer's is left out.
        if (asked.contains(id) && (before.contains(id) || hasRoomIn(id)))
            allowed.insert(id);
    }
    // The new list replaces the old one, so a space that is not named is no longer watched. The
    // connection still stays in that space's audience if it is present there.
    c.watched = allowed;
    updateAudience(c, before);
    // Only spaces whose audience the connection has just joined need a list now. The other
    // receivers get none, because watching alone does not put anyone in a presence list.
    for (const QString &spaceId : audienceSpaces(c)) {
        if (!before.contains(spaceId))
            sendPresenceTo(c, spaceId);
    }
}

void LiveHub::onPresence(Connection &c, const Json &message)
{
    const auto report = readPresence(message);
    if (!report)
        return;
    // An entry larger than the limit would be sent to every other connection of the space
    // with every list: it is refused, and the connection keeps its last presence.
    const qint64 entryBytes = c.name.toUtf8().size()
        + qint64(dumpJson(report->activeItemIds).size()) + qint64(dumpJson(report->area).size())
        + qint64(dumpJson(report->docId).size()) + 160;
    // With the default limit of 8192 bytes and the fixed 160, the name, item ids, area and
    // document id together may take 8032 bytes.
    if (entryBytes > m_limits.maxPresenceBytes)
        return;
    // Stays empty when the report names no space or one the user is not a member of; the
    // connection then leaves its current space.
    QString newSpace;
    if (report->spaceId) {
        const QString &asked = *report->spaceId;
        if (asked == c.spaceId) {
            newSpace = asked;
        } else if (m_spaces.roleOf(asked, c.userId)) {
            // A connection that already watches the space is counted in its audience, so becoming
            // present there needs no further room.
            if (!audienceSpaces(c).contains(asked) && !hasRoomIn(asked))
                return; // the space is full: the connection stays where it was
            newSpace = asked;
        }
    }
    // Compared before the fields are overwritten, so that a repeated identical report causes no
    // new list.
    const bool fieldsChanged = c.area != report->area || c.docId != report->docId
        || c.activeItemIds != report->activeItemIds || c.activity != report->activity;
    c.area = report->area;
    c.docId = report->docId;
    c.activeItemIds = report->activeItemIds;
    c.activity = report->activity;
    c.peerDirty = true;

    const QString oldSpace = c.spaceId;
    if (newSpace != oldSpace) {
        // The old set must be taken before spaceId changes, or updateAudience could not tell which
        // space was left. The audience must be right before schedulePresence, which may send at
        // once. The pointer is cleared because its position belonged to the old space.
        const QSet<QString> before = audienceSpaces(c);
        c.spaceId = newSpace;
        resetCursor(c);
        updateAudience(c, before);
        if (!oldSpace.isEmpty())
            schedulePresence(oldSpace, nullptr);
        if (!newSpace.isEmpty())
            schedulePresence(newSpace, nullptr);
    } else if (fieldsChanged && !newSpace.isEmpty()) {
        // The sender's own list does not change: it never holds the sender.
        schedulePresence(newSpace, &c);
    }
}

void LiveHub::onRelay(Connection &c, const Json &message)
{
    if (c.spaceId.isEmpty())
        return;
    const auto out = relayMessage(message, c.spaceId, c.clientId);
    if (!out)
        return;
    // The last pointer is kept for the connection's entry, so that later presence lists carry it.
    // No list is scheduled for it, since the relay itself tells the others. A message without a
    // viewport leaves the last one in place.
    if ((*out)["type"] == "cursor") {
        c.cursorX = out->value("x", Json(nullptr));
        c.cursorY = out->value("y", Json(nullptr));
        if (out->contains("viewport"))
            c.viewport = (*out)["viewport"];
        c.peerDirty = true;
    }
    const QByteArray text = jsonBytes(*out);
    const auto audience = m_audience.constFind(c.spaceId);
    if (audience == m_audience.constEnd())
        return;
    // Walking the live set is possible because send never changes m_audience: even a cut-off only
    // takes effect on a later turn of the event loop.
    for (Connection *receiver : *audience) {
        if (receiver != &c)
            send(*receiver, text, true);
    }
}

void LiveHub::drop(qint64 clientId)
{
    const auto it = m_connections.find(clientId);
    if (it == m_connections.end())
        return;
    // Taken out of the map but kept alive until the end of the function, while the raw pointers to
    // it are removed from the other containers.
    std::unique_ptr<Connection> c = std::move(it->second);
    m_connections.erase(it);
    if (c->signedIn) {
        const auto count = m_perAccount.find(c->userId);
        if (count != m_perAccount.end() && --*count <= 0)
            m_perAccount.erase(count);
    }
    m_owing.remove(c.get());
    for (DuePresence &due : m_duePresence)
        due.changed.remove(c.get());
    for (const QString &spaceId : audienceSpaces(*c)) {
        auto audience = m_audience.find(spaceId);
        if (audience != m_audience.end()) {
            audience->remove(c.get());
            if (audience->isEmpty())
                m_audience.erase(audience);
        }
    }
    // Comes after the removal from the audience, because a list sent at once would otherwise still
    // show the connection as present.
    if (!c->spaceId.isEmpty())
        schedulePresence(c->spaceId, nullptr);
    c->socket->disconnect(this);
    // Deleted later, because drop runs inside the socket's own disconnected signal.
    c->socket->deleteLater();
}

void LiveHub::closeConnection(Connection &c, const QString &reason)
{
    if (c.closing)
        return;
    // From here on its messages are ignored and nothing is sent to it, but it stays in the
    // containers until the socket reports disconnected and drop runs.
    c.closing = true;
    QPointer<QWebSocket> socket(c.socket);
    // The socket is the context object, so the timer does not fire once the socket is destroyed.
    QTimer::singleShot(0, c.socket, [socket, reason] {
        if (socket)
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    });
    // A peer that does not complete the closing handshake is cut off.
    QTimer::singleShot(5000, c.socket, [socket] {
        if (socket)
            socket->abort();
    });
}

void LiveHub::cutOff(Connection &c)
{
    if (c.closing)
        return;
    c.closing = true;
    QPointer<QWebSocket> socket(c.socket);
    QTimer::singleShot(0, c.socket, [socket] {
        if (socket)
            socket->abort();
    });
}

void LiveHub::sweep()
{
    const qint64 now = m_uptime.elapsed();
    QList<Connection *> stale;
    for (auto &[id, c] : m_connections) {
        // Before sign-in the age of the connection counts, so sending other messages does not buy
        // time. With the defaults of 10 s and a sweep every 5 s, a silent newcomer is cut off
        // about 10 to 15 s after it opened.
        if (!c->signedIn ? now - c->openedAt > m_limits.helloTimeoutMs
                         : now - c->lastSeen > m_limits.idleTimeoutMs)
            stale.append(c.get());
    }
    for (Connection *c : stale)
        cutOff(*c);
    for (auto it = m_lastPresence.begin(); it != m_lastPresence.end();) {
        // Once the interval has passed, an entry means the same to schedulePresence as none, so it
        // can go. Spaces with a list still due keep theirs, because onPresenceTimer computes the
        // wait from it.
        it = now - *it > m_limits.presenceIntervalMs && !m_duePresence.contains(it.key())
            ? m_lastPresence.erase(it)
            : ++it;
    }
}

QSet<QString> LiveHub::audienceSpaces(const Connection &c) const
{
    QSet<QString> spaces = c.watched;
    if (!c.spaceId.isEmpty())
        spaces.insert(c.spaceId);
    return spaces;
}

// Call it after the watched set or spaceId has changed, with the result of audienceSpaces from
// before the change. An audience that becomes empty is erased, so the index does not collect
// spaces nobody is in.
void LiveHub::updateAudience(Connection &c, const QSet<QString> &before)
{
    const QSet<QString> after = audienceSpaces(c);
    for (const QString &spaceId : before) {
        if (after.contains(spaceId))
            continue;
        auto audience = m_audience.find(spaceId);
        if (audience != m_audience.end()) {
            audience->remove(&c);
            if (audience->isEmpty())
                m_audience.erase(audience);
        }
    }
    for (const QString &spaceId : after)
        m_audience[spaceId].insert(&c);
}

void LiveHub::resetCursor(Connection &c)
{
    c.cursorX = nullptr;
    c.cursorY = nullptr;
    c.viewport = nullptr;
    c.peerDirty = true;
}

QByteArray LiveHub::peerText(Connection &c)
{
    // The serialized entry is reused for every receiver and list until something in it changes.
    // Code that changes a field used below must therefore set peerDirty, or the others keep seeing
    // the old entry.
    if (!c.peerDirty)
        return c.peerText;
    Json peer = Json::object();
    peer["clientId"] = c.clientId;
    peer["userId"] = c.userId.toStdString();
    peer["name"] = c.name.toStdString();
    peer["area"] = c.area;
    peer["docId"] = c.docId;
    peer["activeItemIds"] = c.activeItemIds;
    peer["activity"] = c.activity;
    if (c.cursorX.is_number() && c.cursorY.is_number()) {
        peer["x"] = c.cursorX;
        peer["y"] = c.cursorY;
    }
    if (c.viewport.is_object())
        peer["viewport"] = c.viewport;
    c.peerText = jsonBytes(peer);
    c.peerDirty = false;
    return c.peerText;
}

QList<LiveHub::Connection *> LiveHub::presentIn(const QString &spaceId)
{
    QList<Connection *> present;
    const auto audience = m_audience.constFind(spaceId);
    if (audience == m_audience.constEnd())
        return present;
    for (Connection *c : *audience) {
        if (c->spaceId == spaceId)
            present.append(c);
    }
    // The set has no stable order; sorting by id keeps the peers in the same order from one list
    // to the next.
    std::sort(present.begin(), present.end(),
        [](const Connection *a, const Connection *b) { return a->clientId < b->clientId; });
    return present;
}

QByteArray LiveHub::presenceText(
    const QString &spaceId, const QList<Connection *> &present, const Connection *receiver)
{
    // Joined from ready pieces of JSON, so that the cached entries need not be built again for
    // each receiver. With peers 1, 2 and 3 present, connection 2 gets 1 and 3.
    QByteArray text = R"({"type":"presence","spaceId":)" + jsonBytes(Json(spaceId.toStdString()))
        + R"(,"peers":[)";
    bool first = true;
    for (Connection *peer : present) {
        if (peer == receiver)
            continue;
        if (!first)
            text += ',';
        first = false;
        text += peerText(*peer);
    }
    text += "]}";
    return text;
}

bool LiveHub::hasRoomIn(const QString &spaceId) const
{
    const auto audience = m_audience.constFind(spaceId);
    return audience == m_audience.constEnd() || audience->size() < m_limits.maxConnectionsPerSpace;
}

void LiveHub::schedulePresence(const QString &spaceId, Connection *changed)
{
    // Changes that come while a list is waiting gather in one entry, and a single change for
    // everyone outweighs the named connections.
    DuePresence &due = m_duePresence[spaceId];
    if (changed)
        due.changed.insert(changed);
    else
        due.everyone = true;
    const qint64 now = m_uptime.elapsed();
    const auto last = m_lastPresence.constFind(spaceId);
    // With a last list at 1000 ms and an interval of 100, a change at 1040 waits 60 ms, while one
    // at 1100 or later is sent at once.
    if (last == m_lastPresence.constEnd() || now - *last >= m_limits.presenceIntervalMs)
        flushPresence(spaceId);
    else
        armPresenceTimer(*last + m_limits.presenceIntervalMs - now);
}

void LiveHub::armPresenceTimer(qint64 delayMs)
{
    const int delay = static_cast<int>(std::max<qint64>(1, delayMs));
    // One timer serves all spaces, so it is only ever moved earlier; a later deadline is found
    // again when onPresenceTimer runs.
    if (!m_presenceTimer.isActive() || m_presenceTimer.remainingTime() > delay)
        m_presenceTimer.start(delay);
}

void LiveHub::flushPresence(const QString &spaceId)
{
    // Taken out before sending, so that a change made afterwards starts a new entry.
    const DuePresence due = m_duePresence.take(spaceId);
    m_lastPresence.insert(spaceId, m_uptime.elapsed());
    const auto audience = m_audience.constFind(spaceId);
    if (audience == m_audience.constEnd())
        return;
    const QList<Connection *> present = presentIn(spaceId);
    QSet<Connection *> receivers = *audience; // a cheap shared copy
    // If two connections changed, both need the list, since each lacks the other's entry. A
    // receiver that is still owed a list is not skipped either.
    for (Connection *receiver : receivers) {
        // A receiver whose own entry is the only change has the list already.
        if (!due.everyone && due.changed.size() == 1 && due.changed.contains(receiver)
            && !receiver->owedPresence.contains(spaceId))
            continue;
        if (receiver->closing)
            continue;
        const qint64 backlog = receiver->socket->bytesToWrite();
        if (backlog > m_limits.closeBacklogBytes) {
            cutOff(*receiver);
            continue;
        }
        if (backlog > m_limits.relayBacklogBytes) {
            // Only the space is noted, not the text, so the list sent later is built from the
            // state of that moment and old lists do not pile up.
            receiver->owedPresence.insert(spaceId);
            m_owing.insert(receiver);
            continue;
        }
        receiver->owedPresence.remove(spaceId);
        send(*receiver, presenceText(spaceId, present, receiver), false);
    }
}

void LiveHub::onPresenceTimer()
{
    const qint64 now = m_uptime.elapsed();
    qint64 next = -1;
    // A copy of the keys, because flushPresence removes entries from m_duePresence.
    const QStringList due = m_duePresence.keys();
    for (const QString &spaceId : due) {
        // With a last list at 1000, an interval of 100 and the time at 1070, 30 ms are left. The
        // smallest wait of all spaces sets the timer again below.
        const qint64 wait = m_lastPresence.value(spaceId, 0) + m_limits.presenceIntervalMs - now;
        if (wait <= 0)
            flushPresence(spaceId);
        else
            next = next < 0 ? wait : std::min(next, wait);
    }
    // Connections that were behind get the newest lists of their spaces once they caught up.
    const QSet<Connection *> owing = m_owing;
    for (Connection *c : owing) {
        if (c->closing || c->socket->bytesToWrite() > m_limits.relayBacklogBytes)
            continue;
        m_owing.remove(c);
        const QSet<QString> spaces = c->owedPresence;
        c->owedPresence.clear();
        const QSet<QString> audience = audienceSpaces(*c);
        for (const QString &spaceId : spaces) {
            // The connection may have left the space since the list was held back; it then gets
            // nothing for it.
            if (audience.contains(spaceId))
                send(*c, presenceText(spaceId, presentIn(spaceId), c), false);
        }
    }
    // While a connection is still behind, the timer keeps running so that its backlog is looked at
    // again after at most one interval.
    if (!m_owing.isEmpty())
        next = next < 0 ? m_limits.presenceIntervalMs
                        : std::min<qint64>(next, m_limits.presenceIntervalMs);
    if (next >= 0)
        armPresenceTimer(next);
}

void LiveHub::sendPresenceTo(Connection &c, const QString &spaceId)
{
    // Sent outside the rate limit and without touching m_lastPresence, so it does not delay the
    // next list for the whole space.
    send(c, presenceText(spaceId, presentIn(spaceId), &c), false);
}

void LiveHub::send(Connection &c, const QByteArray &text, bool mayDrop)
{
    if (c.closing)
        return;
    // With the defaults, a backlog of 300 KiB drops a relay but lets a list or a notice through,
    // and one above 2 MiB ends the connection whatever the message is.
    const qint64 backlog = c.socket->bytesToWrite();
    if (backlog > m_limits.closeBacklogBytes) {
        cutOff(c);
        return;
    }
    if (mayDrop && backlog > m_limits.relayBacklogBytes)
        return;
    c.socket->sendTextMessage(QString::fromUtf8(text));
}

void LiveHub::handleNotice(const Notice &notice)
{
    switch (notice.kind) {
    case Notice::Kind::Changed: {
        const auto audience = m_audience.constFind(notice.spaceId);
        if (audience == m_audience.constEnd())
            return;
        Json message = Json::object();
        message["type"] = "changed";
        message["spaceId"] = notice.spaceId.toStdString();
        const QByteArray text = jsonBytes(message);
        QSet<Connection *> receivers = *audience; // a cheap shared copy
        for (Connection *c : receivers) {
            // The audience also holds connections that are only present in the space; they do not
            // get this message.
            if (c->watched.contains(notice.spaceId))
                send(*c, text, false);
        }
        break;
    }
    case Notice::Kind::Removed: {
        Json message = Json::object();
        message["type"] = "removed";
        message["spaceId"] = notice.spaceId.toStdString();
        const QByteArray text = jsonBytes(message);
        bool leftSpace = false;
        for (auto &[id, c] : m_connections) {
            // One account may have several connections, so all are searched. Each is told, whether
            // or not it watched the space.
            if (!c->signedIn || c->userId != notice.userId)
                continue;
            send(*c, text, false);
            const QSet<QString> before = audienceSpaces(*c);
            c->watched.remove(notice.spaceId);
            if (c->spaceId == notice.spaceId) {
                c->spaceId.clear();
                resetCursor(*c);
                leftSpace = true;
            }
            updateAudience(*c, before);
        }
        // Done once after the loop: a list sent from inside it could still show the user's
        // connections that had not been taken out yet.
        if (leftSpace)
            schedulePresence(notice.spaceId, nullptr);
        break;
    }
    case Notice::Kind::UserDeleted:
        // Closing is deferred, so the map does not change during this loop, yet messages from
        // these connections are ignored from now on.
        for (auto &[id, c] : m_connections) {
            if (c->signedIn && c->userId == notice.userId)
                closeConnection(*c, QStringLiteral("account deleted"));
        }
        break;
    }
}

} // namespace tav::server
