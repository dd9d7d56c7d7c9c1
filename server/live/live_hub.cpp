/*
 * Runs the live channel: it takes WebSocket connections, signs them in by token and passes
 * presence lists, pointers and change notices among the connections of a space. A connection goes
 * from Hello through SigningIn, while storage checks its token, to SignedIn, where dispatch()
 * handles its messages. m_connections owns the connections; m_audience maps a space to those that
 * watch it or are in it, and must follow each change of either. Presence goes through
 * schedulePresence() and flushPresence() into a queue that is sent in turns. A connection that is
 * to end is first marked as closing, and drop() removes it once its socket has disconnected.
 */
#include "server/live/live_hub.h"

#include "server/accounts/account_store.h"
#include "server/accounts/token_memory.h"
#include "server/http/json_check.h"
#include "server/live/client_frames.h"
#include "server/live/live_messages.h"
#include "server/server_log.h"
#include "server/storage/database.h"
#include "server/storage/space_store.h"
#include "server/storage/storage_reply.h"
#include "server/storage/storage_workers.h"

#include <QPointer>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>

namespace tav::server {

namespace {

// What may wait while the token of a connection is checked: the application sends "watch" and
// "presence" right after "hello", and maybe a pointer or two.
constexpr qsizetype kMaxEarlyMessages = 32;
constexpr qint64 kMaxEarlyBytes = qint64 {64} * 1024;
// The least time between two reads of one account's spaces, so that a client naming spaces it is
// not in cannot cause a database read with each message.
constexpr qint64 kReloadPauseMs = 1000;

QByteArray jsonBytes(const Json &json)
{
    return QByteArray::fromStdString(dumpJson(json));
}

// Checks the text against its limits before parsing it. A returned message is an object with a
// text under "type", which the callers rely on without looking again; everything else gives
// nullopt. The count goes up for refused texts too.
std::optional<Json> readMessage(const QString &text, const JsonLimits &limits, qint64 &count)
{
    ++count;
    const QByteArray utf8 = text.toUtf8();
    const std::string_view view(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (checkJson(view, limits) != JsonFault::None)
        return std::nullopt;
    try {
        Json message = parseJson(view);
        if (!message.is_object())
            return std::nullopt;
        const auto type = message.find("type");
        if (type == message.end() || !type->is_string())
            return std::nullopt;
        return message;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

// Builds one receiver's text from entries that all receivers share, leaving out its own. The comma
// depends on what was written and not on the position: with entries of clients 1, 2 and 3,
// receiver 1 gets 2 and 3 with no comma in front.
QByteArray LiveHub::PresenceList::textFor(qint64 receiver) const
{
    QByteArray out;
    out.reserve(head.size() + bytes + 2);
    out += head;
    bool first = true;
    for (const auto &[clientId, text] : entries) {
        if (clientId == receiver)
            continue;
        if (!first)
            out += ',';
        first = false;
        out += text;
    }
    out += "]}";
    return out;
}

LiveHub::LiveHub(
    StorageWorkers &storage, TokenMemory &tokens, const LiveLimits &limits, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_tokens(tokens)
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
        // The signals are cut first: abort() can emit disconnected, and drop() would then erase
        // from the map this loop is walking.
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

void LiveHub::accept(std::unique_ptr<QWebSocket> socket, QTcpSocket *tcp)
{
    auto connection = std::make_unique<Connection>();
    connection->clientId = m_nextClientId++;
    // From here the socket is a QObject child of the hub and the Connection holds a bare pointer
    // to it, so drop() and the destructor have to delete it themselves.
    connection->socket = socket.release();
    connection->socket->setParent(this);
    connection->socket->setMaxAllowedIncomingMessageSize(
        static_cast<quint64>(m_limits.maxMessageBytes));
    connection->socket->setMaxAllowedIncomingFrameSize(
        static_cast<quint64>(m_limits.maxMessageBytes));
    connection->openedAt = connection->lastSeen = m_uptime.elapsed();
    // The handlers keep the id and not the pointer. Ids are counted up and not reused, so a call
    // that comes after the connection was dropped finds nothing instead of freed memory.
    const qint64 id = connection->clientId;
    connect(connection->socket, &QWebSocket::textMessageReceived, this,
        [this, id](const QString &text) { onMessage(id, text); });
    connect(connection->socket, &QWebSocket::disconnected, this, [this, id] { drop(id); });
    connection->tcp = tcp;
    m_connections.emplace(id, std::move(connection));
    // A client must mask its frames; Qt's WebSocket reads unmasked ones as they come. The check
    // may call back at once (bytes already in the socket's buffer): the connection is listed.
    if (tcp) {
        // The watch belongs to the TCP socket and not to the hub, so its callback first checks
        // that the hub still exists.
        ClientFrameWatch::attach(tcp, [hub = QPointer<LiveHub>(this), id] {
            if (hub)
                hub->refuseUnmasked(id);
        });
    }
}

void LiveHub::refuseUnmasked(qint64 clientId)
{
    Connection *c = find(clientId);
    if (!c)
        return;
    // The connection fails at once: the close frame says why, and the client's answer to it is
    // not waited for.
    c->closing = true;
    // This call comes from inside the watch's reading of the socket, possibly still within
    // accept(), so the closing waits for the next turn. Either socket may be gone by then, which
    // the guarded pointers show.
    QPointer<QWebSocket> socket(c->socket);
    QPointer<QTcpSocket> tcp(c->tcp);
    QTimer::singleShot(0, c->socket, [socket, tcp] {
        if (!socket)
            return;
        socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("unmasked frame"));
        if (tcp)
            tcp->disconnectFromHost();
    });
    // A client that reads nothing holds the close frame up: it is cut off.
    QTimer::singleShot(5000, c->socket, [socket] {
        if (socket)
            socket->abort();
    });
}

void LiveHub::onMessage(qint64 clientId, const QString &text)
{
    Connection *c = find(clientId);
    if (!c || c->closing)
        return;
    // Set before the share is checked, so that even a message that is then dropped keeps the
    // connection from counting as idle in sweep().
    c->lastSeen = m_uptime.elapsed();
    // The window is fixed, not sliding: the counters start again with the first message at least
    // 1000 ms after the window began. With the default of 240 messages, numbers 241 to 960 of a
    // window are dropped and number 961 cuts the connection off.
    if (c->lastSeen - c->windowStart >= 1000) {
        c->windowStart = c->lastSeen;
        c->windowMessages = 0;
        c->windowBytes = 0;
    }
    // Messages and bytes over the connection's share are dropped unread; a connection that
    // sends four times its share is no client of ours and is cut off.
    ++c->windowMessages;
    c->windowBytes += text.size();
    if (c->windowMessages > m_limits.maxMessagesPerSecond
        || c->windowBytes > m_limits.maxBytesPerSecond) {
        if (c->windowMessages > 4 * m_limits.maxMessagesPerSecond
            || c->windowBytes > 4 * m_limits.maxBytesPerSecond)
            cutOff(*c);
        return;
    }
    switch (c->phase) {
    case Phase::Hello:
        onHelloMessage(*c, text);
        return;
    case Phase::SigningIn:
        // Messages that arrive during the token check are kept in order for signedIn() to handle.
        // One that no longer fits is dropped without ending the connection.
        if (c->early.size() < kMaxEarlyMessages && c->earlyBytes + text.size() <= kMaxEarlyBytes) {
            c->early.append(text);
            c->earlyBytes += text.size();
        }
        return;
    case Phase::SignedIn:
        dispatch(*c, text);
        return;
    }
}

void LiveHub::onHelloMessage(Connection &c, const QString &text)
{
    // Before "hello" only a small message is read, and only to see whether it is one; the
    // application's first message is its hello, so a large one ends the connection unread.
    if (text.size() > m_limits.maxHelloBytes) {
        cutOff(c);
        return;
    }
    const auto message = readMessage(text, kHelloJson, m_messagesRead);
    // Anything but a hello is ignored and the phase stays as it is, so a hello may still follow
    // until sweep() finds that the connection took too long.
    if (!message || (*message)["type"] != "hello")
        return;
    const auto token = message->find("token");
    if (token == message->end() || !token->is_string()) {
        closeConnection(c, QStringLiteral("unauthorized"));
        return;
    }
    // Changed before the job is submitted, so that a second hello lands among the early messages
    // and does not start another check.
    c.phase = Phase::SigningIn;
    auto result = std::make_shared<SignIn>();
    const qint64 clientId = c.clientId;
    // The value of the membership counter before the read. signedIn() compares it with the current
    // one to learn whether a notice came while the spaces were being read.
    const quint64 changesBefore = m_membershipChanges;
    const QString tokenText = QString::fromStdString(token->get<std::string>());
    // The first function runs with the storage and touches nothing but the shared result. The
    // hub's own state is left to the second, which looks the connection up by id because it may
    // have been dropped in the meantime.
    const bool started = m_storage.submit(
        QString(),
        [result, token = tokenText](Storage &storage) {
            const auto user = storage.accounts.userForToken(token);
            // An unknown token leaves userId empty, which signedIn() takes as the sign of a
            // refused sign-in.
            if (!user)
                return;
            result->userId = user->id;
            result->name = user->name;
            const QList<QString> spaces = storage.spaces.spaceIdsOf(user->id);
            result->spaces = QSet<QString>(spaces.begin(), spaces.end());
        },
        [this, result, clientId, changesBefore, tokenText](std::exception_ptr error) {
            if (error) {
                answerForError(error);
                if (Connection *again = find(clientId))
                    cutOff(*again);
                return;
            }
            if (!result->userId.isEmpty())
                m_tokens.note(tokenText);
            signedIn(clientId, *result, changesBefore);
        },
        // A token not seen lately is checked in the lane of those not signed in.
        m_tokens.knows(tokenText) ? StorageWorkers::Lane::SignedIn
                                  : StorageWorkers::Lane::Anonymous);
    // Without a job nothing would move the connection on from SigningIn, so it is ended now and
    // not left to the timeout.
    if (!started)
        cutOff(c);
}

void LiveHub::signedIn(qint64 clientId, const SignIn &result, quint64 changesBefore)
{
    Connection *c = find(clientId);
    if (!c || c->closing)
        return;
    if (result.userId.isEmpty()) {
        closeConnection(*c, QStringLiteral("unauthorized"));
        return;
    }
    // Creates the account's entry with its first connection; drop() erases it with the last. With
    // a limit of 16, a connection that finds 15 is accepted and one that finds 16 is refused.
    Account &account = m_accounts[result.userId];
    if (account.connections >= m_limits.maxConnectionsPerAccount) {
        // The lookup above may just have made this entry. A connection refused at a count of 0,
        // which a limit of 0 brings about, must not leave it behind.
        if (account.connections == 0)
            m_accounts.remove(result.userId);
        closeConnection(*c, QStringLiteral("too many connections"));
        return;
    }
    ++account.connections;
    account.spaces = result.spaces;
    account.loadedAt = m_uptime.elapsed();
    c->phase = Phase::SignedIn;
    c->userId = result.userId;
    c->name = result.name;
    c->peerDirty = true;
    // A join or removal heard while the spaces were read may be missing from them.
    if (m_membershipChanges != changesBefore) {
        // Minus one marks the spaces as not loaded. Without it the time set a moment ago would
        // make reloadSpaces() return because of its pause.
        account.loadedAt = -1;
        reloadSpaces(result.userId);
    }
    // The queue is taken out of the connection first, and the connection is looked up again before
    // each message, since handling one message may end it and the rest must then be left alone.
    const QList<QString> early = std::move(c->early);
    c->early.clear();
    c->earlyBytes = 0;
    for (const QString &text : early) {
        Connection *still = find(clientId);
        if (!still || still->closing)
            return;
        dispatch(*still, text);
    }
}

void LiveHub::dispatch(Connection &c, const QString &text)
{
    const auto message = readMessage(text, kLiveJson, m_messagesRead);
    if (!message)
        return; // not JSON, or beyond the limits: ignored, the connection stays
    const auto &name = (*message)["type"].get_ref<const std::string &>();
    // An exception in a handler costs only the message that caused it: it is logged and the
    // connection stays signed in.
    try {
        // A type that is not named here is ignored, but its arrival has already refreshed lastSeen
        // in onMessage().
        if (name == "watch")
            onWatch(c, *message);
        else if (name == "presence")
            onPresence(c, *message);
        else if (name == "cursor" || name == "link" || name == "marquee" || name == "draft")
            onRelay(c, *message);
    } catch (const std::exception &e) {
        serverError(QStringLiteral("Fehler im Live-Kanal: ") + QString::fromStdString(e.what()));
    }
}

// Answers from the account's spaces in memory, without a database read. A false may therefore mean
// that the set is out of date, which is why applyWatch() and onPresence() ask for a reload after
// one.
bool LiveHub::isMember(const Connection &c, const QString &spaceId) const
{
    const auto account = m_accounts.constFind(c.userId);
    return account != m_accounts.constEnd() && account->spaces.contains(spaceId);
}

// Reads the account's spaces again and then applies the wishes of its connections anew. One read
// runs at a time for an account, and a call that comes during a read or within the pause is
// dropped, not put off.
void LiveHub::reloadSpaces(const QString &userId)
{
    const auto found = m_accounts.find(userId);
    if (found == m_accounts.end() || found->loading)
        return;
    const qint64 now = m_uptime.elapsed();
    // With spaces loaded at 5000 ms, a call at 5600 ms does nothing and one at 6000 ms reads
    // again. A loadedAt of -1 skips the pause.
    if (found->loadedAt >= 0 && now - found->loadedAt < kReloadPauseMs)
        return;
    found->loading = true;
    auto spaces = std::make_shared<QSet<QString>>();
    const quint64 changesBefore = m_membershipChanges;
    const bool started = m_storage.submit(
        QString(),
        [spaces, userId](Storage &storage) {
            const QList<QString> ids = storage.spaces.spaceIdsOf(userId);
            *spaces = QSet<QString>(ids.begin(), ids.end());
        },
        [this, spaces, userId, changesBefore](std::exception_ptr error) {
            // The entry is looked up anew because the account's last connection may have gone
            // during the read, and drop() then erased it.
            const auto account = m_accounts.find(userId);
            if (account == m_accounts.end())
                return;
            account->loading = false;
            if (error) {
                answerForError(error);
                return;
            }
            // The result is thrown away when the counter moved: it may be older than a join or
            // removal that handleNotice() has already put into the set, and would undo it.
            if (m_membershipChanges != changesBefore) {
                // A notice came meanwhile; the next unknown space asks again.
                account->loadedAt = -1;
                return;
            }
            account->spaces = *spaces;
            // Must be set before the loop below: applyWatch() calls reloadSpaces() again for an id
            // that is still unknown, and the fresh time stops that call from starting a read
            // without a pause.
            account->loadedAt = m_uptime.elapsed();
            for (auto &[id, c] : m_connections) {
                if (c->phase == Phase::SignedIn && !c->closing && c->userId == userId)
                    applyWatch(*c);
            }
        });
    // The flag is otherwise cleared when the job completes. Left set after a refused job, it would
    // block every later reload of this account.
    if (!started)
        found->loading = false;
}

void LiveHub::onWatch(Connection &c, const Json &message)
{
    const auto spaces = message.find("spaces");
    if (spaces == message.end() || !spaces->is_array()
        || spaces->size() > size_t(m_limits.maxWatchedSpaces))
        return;
    // Gathered apart from c.asked, so that an entry that is not a text refuses the whole message
    // and leaves the earlier wishes in force. An accepted list replaces the old one and is not
    // added to it.
    QSet<QString> asked;
    for (const Json &id : *spaces) {
        if (!id.is_string())
            return;
        asked.insert(QString::fromStdString(id.get<std::string>()));
    }
    c.asked = asked;
    applyWatch(c);
}

void LiveHub::applyWatch(Connection &c)
{
    // Only the caller's own spaces are watched; the others are dropped without a word. A space
    // whose audience is full is not watched over the live channel (the long poll still tells
    // the client of changes).
    const QSet<QString> before = audienceSpaces(c);
    // A space the connection already belongs to needs no free place: with a limit of 500 and 500
    // connections in the space, one of them may go on watching, while a newcomer is left out.
    QSet<QString> allowed;
    bool unknown = false;
    for (const QString &id : std::as_const(c.asked)) {
        if (!isMember(c, id))
            unknown = true;
        else if (before.contains(id) || hasRoomIn(id))
            allowed.insert(id);
    }
    c.watched = allowed;
    updateAudience(c, before);
    // The current list goes only to spaces that are new to this connection; for the others it gets
    // the lists as they change.
    for (const QString &spaceId : audienceSpaces(c)) {
        if (!before.contains(spaceId))
            sendPresenceTo(c, spaceId);
    }
    if (unknown)
        reloadSpaces(c.userId);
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
    if (entryBytes > m_limits.maxPresenceBytes)
        return;
    // Stays empty when the client names no space or one its account is not known to be in; the
    // connection then leaves the space it was in.
    QString newSpace;
    if (report->spaceId) {
        const QString &asked = *report->spaceId;
        if (asked == c.spaceId) {
            newSpace = asked;
        } else if (isMember(c, asked)) {
            // A connection that already watches the space holds a place in its audience, so
            // entering it takes no further one.
            if (!audienceSpaces(c).contains(asked) && !hasRoomIn(asked))
                return; // the space is full: the connection stays where it was
            newSpace = asked;
        } else {
            reloadSpaces(c.userId);
        }
    }
    // Compared before the fields are overwritten, so that a repeated report of the same state
    // sends no new list.
    const bool fieldsChanged = c.area != report->area || c.docId != report->docId
        || c.activeItemIds != report->activeItemIds || c.activity != report->activity;
    c.area = report->area;
    c.docId = report->docId;
    c.activeItemIds = report->activeItemIds;
    c.activity = report->activity;
    c.peerDirty = true;

    const QString oldSpace = c.spaceId;
    if (newSpace != oldSpace) {
        // Has to be taken before spaceId changes, because updateAudience() finds the places to
        // give up from the difference between the two sets.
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
    if ((*out)["type"] == "cursor") {
        // The position is kept so that later presence lists show it. It schedules no list of its
        // own, since the relayed message already tells the others.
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
    // The last argument lets send() skip a receiver whose backlog is above relayBacklogBytes, so
    // that one slow reader does not pile up pointers.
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
    // Out of the map first, so that find() no longer returns it, but alive until this method ends
    // because the steps below still need it.
    std::unique_ptr<Connection> c = std::move(it->second);
    m_connections.erase(it);
    if (c->phase == Phase::SignedIn) {
        const auto account = m_accounts.find(c->userId);
        if (account != m_accounts.end() && --account->connections <= 0)
            m_accounts.erase(account);
    }
    // m_owing, the due lists and m_audience hold bare pointers, so the connection must be out of
    // all three before it is freed. The queued lists name it by id and need no such care.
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
    // Comes after the removal from the audience, so that a list sent at once no longer shows the
    // connection.
    if (!c->spaceId.isEmpty())
        schedulePresence(c->spaceId, nullptr);
    c->socket->disconnect(this);
    // This may run inside the socket's own disconnected signal, so the socket is deleted later and
    // not here.
    c->socket->deleteLater();
}

// Ends a connection with a close frame that gives the client the reason. From the moment closing
// is set, its messages are ignored and nothing more is sent to it, though it stays listed until
// drop().
void LiveHub::closeConnection(Connection &c, const QString &reason)
{
    if (c.closing)
        return;
    c.closing = true;
    QPointer<QWebSocket> socket(c.socket);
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
    // abort() can emit disconnected and so run drop(), which frees the connection. Waiting for the
    // next turn keeps it valid for the callers, many of which are in a loop over connections.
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
        // Before sign-in the time counts from the opening, so sending other messages does not
        // extend it; afterwards it counts from the last message. With the defaults, a connection
        // without a hello is cut off at the first sweep after 10 seconds, and sweeps are 5 seconds
        // apart.
        if (c->phase != Phase::SignedIn ? now - c->openedAt > m_limits.helloTimeoutMs
                                        : now - c->lastSeen > m_limits.idleTimeoutMs)
            stale.append(c.get());
    }
    for (Connection *c : stale)
        cutOff(*c);
    // A missing entry reads as 0, which means the same as a time already past: the next list may
    // go at once. Spaces with a list still due keep theirs.
    for (auto it = m_nextPresence.begin(); it != m_nextPresence.end();) {
        it = *it < now && !m_duePresence.contains(it.key()) ? m_nextPresence.erase(it) : ++it;
    }
    // The number is kept while the space has an audience or a pause, because sendQueuedLists()
    // compares queued lists with it and would take them for outdated if it were gone.
    for (auto it = m_generation.begin(); it != m_generation.end();) {
        it = !m_audience.contains(it.key()) && !m_nextPresence.contains(it.key())
            ? m_generation.erase(it)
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

// Brings m_audience in line after watched or spaceId changed; before must be the connection's
// spaces from ahead of that change. From A and B to B and C it leaves A, stays in B and joins C.
// Emptied sets are erased, so a missing key means that nobody is there.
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

// Returns the connection's entry for presence lists and builds it anew only when peerDirty is set.
// Code that changes a field used here must set that flag, or the lists go on showing the old
// value.
QByteArray LiveHub::peerText(Connection &c)
{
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
    // The audience also holds connections that merely watch the space; those get the lists but do
    // not appear in them.
    for (Connection *c : *audience) {
        if (c->spaceId == spaceId)
            present.append(c);
    }
    // The order of a QSet is arbitrary, so sorting by id keeps the peers in the same order from
    // one list to the next.
    std::sort(present.begin(), present.end(),
        [](const Connection *a, const Connection *b) { return a->clientId < b->clientId; });
    return present;
}

std::shared_ptr<LiveHub::PresenceList> LiveHub::makeList(const QString &spaceId, bool newGeneration)
{
    auto list = std::make_shared<PresenceList>();
    list->spaceId = spaceId;
    // A list for the whole audience takes a new number, which outdates the ones still queued. A
    // list for a single connection keeps the current number, so that the queued lists of the
    // others stay valid.
    list->generation = newGeneration ? ++m_generation[spaceId] : m_generation.value(spaceId);
    list->head = R"({"type":"presence","spaceId":)" + jsonBytes(Json(spaceId.toStdString()))
        + R"(,"peers":[)";
    const QList<Connection *> present = presentIn(spaceId);
    list->entries.reserve(size_t(present.size()));
    for (Connection *peer : present) {
        QByteArray text = peerText(*peer);
        // Counts one comma per entry. The sum serves to reserve the text and, in flushPresence(),
        // to space the lists of the space.
        list->bytes += text.size() + 1;
        list->entries.emplace_back(peer->clientId, std::move(text));
    }
    return list;
}

bool LiveHub::hasRoomIn(const QString &spaceId) const
{
    const auto audience = m_audience.constFind(spaceId);
    return audience == m_audience.constEnd() || audience->size() < m_limits.maxConnectionsPerSpace;
}

// Notes a change and sends the list at once if the space's pause is over; otherwise the timer
// sends it, and all changes until then share one list. A given connection is the one whose entry
// changed; nullptr means that everyone needs the list.
void LiveHub::schedulePresence(const QString &spaceId, Connection *changed)
{
    DuePresence &due = m_duePresence[spaceId];
    if (changed)
        due.changed.insert(changed);
    else
        due.everyone = true;
    const qint64 now = m_uptime.elapsed();
    const qint64 next = m_nextPresence.value(spaceId, 0);
    if (now >= next)
        flushPresence(spaceId);
    else
        armPresenceTimer(next - now);
}

void LiveHub::armPresenceTimer(qint64 delayMs)
{
    const int delay = static_cast<int>(std::max<qint64>(1, delayMs));
    // The timer is only ever moved forward: with 80 ms left, a wish for 30 ms restarts it and one
    // for 200 ms changes nothing. onPresenceTimer() arms it again for what is not yet due.
    if (!m_presenceTimer.isActive() || m_presenceTimer.remainingTime() > delay)
        m_presenceTimer.start(delay);
}

void LiveHub::flushPresence(const QString &spaceId)
{
    // Taken out before anything is sent, so that a change noted from here on begins a new record.
    const DuePresence due = m_duePresence.take(spaceId);
    const qint64 now = m_uptime.elapsed();
    const auto audience = m_audience.constFind(spaceId);
    if (audience == m_audience.constEnd()) {
        m_nextPresence.insert(spaceId, now + m_limits.presenceIntervalMs);
        return;
    }
    const std::shared_ptr<const PresenceList> list = makeList(spaceId, true);
    // Each receiver gets at most presenceBytesPerSecond of lists: the list of a large space
    // waits longer for its successor, and the bytes of a space grow only with its members.
    const qint64 spacing = m_limits.presenceBytesPerSecond > 0
        ? list->bytes * 1000 / m_limits.presenceBytesPerSecond
        : 0;
    // With the default of 32 KiB a second, a list of 65,536 bytes puts the next one off by 2000
    // ms. One of 1,000 bytes comes to 30 ms, so the interval of 100 ms applies.
    m_nextPresence.insert(spaceId, now + std::max<qint64>(m_limits.presenceIntervalMs, spacing));
    // A cheap shared copy: sending may change the audience.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const QSet<Connection *> receivers = *audience;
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
            // Only the space is remembered for a receiver that is behind. The list itself would be
            // out of date by the time the client reads again.
            receiver->owedPresence.insert(spaceId);
            m_owing.insert(receiver);
            continue;
        }
        receiver->owedPresence.remove(spaceId);
        m_queuedLists.push_back(QueuedList {receiver->clientId, list});
    }
    sendQueuedLists();
}

void LiveHub::sendQueuedLists()
{
    // A list of a large space goes to each of its many receivers: the writing is spread over
    // turns of the event loop, a few megabytes each.
    m_sendingLists = false;
    qint64 written = 0;
    // The amount is checked before a list and not after, so the last one may go past it, and a
    // list larger than the whole share still gets sent.
    while (!m_queuedLists.empty() && written < m_limits.presenceBytesPerTurn) {
        const QueuedList item = std::move(m_queuedLists.front());
        m_queuedLists.pop_front();
        // If list 4 of a space is still queued when list 5 is made, 4 is skipped here.
        if (item.list->generation != m_generation.value(item.list->spaceId))
            continue; // a newer list of the space is on its way
        Connection *c = find(item.clientId);
        // The receiver may have gone, begun to close or left the space since the list was queued.
        if (!c || c->closing || !audienceSpaces(*c).contains(item.list->spaceId))
            continue;
        const QByteArray text = item.list->textFor(c->clientId);
        written += text.size();
        send(*c, text, false);
    }
    if (!m_queuedLists.empty() && !m_sendingLists) {
        // A timer, unlike a posted call, lets the event loop look at the sockets first.
        m_sendingLists = true;
        QTimer::singleShot(1, this, &LiveHub::sendQueuedLists);
    }
}

void LiveHub::onPresenceTimer()
{
    const qint64 now = m_uptime.elapsed();
    qint64 next = -1;
    // A copy of the keys, because flushPresence() takes entries out of m_duePresence during the
    // loop.
    const QStringList due = m_duePresence.keys();
    for (const QString &spaceId : due) {
        // The shortest wait that remains ends up in next, where -1 stands for nothing to wait for.
        const qint64 wait = m_nextPresence.value(spaceId, 0) - now;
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
            if (audience.contains(spaceId))
                sendPresenceTo(*c, spaceId);
        }
    }
    // Nothing here reports that a socket has drained, so while a connection is behind the timer
    // looks again after each interval.
    if (!m_owing.isEmpty())
        next = next < 0 ? m_limits.presenceIntervalMs
                        : std::min<qint64>(next, m_limits.presenceIntervalMs);
    if (next >= 0)
        armPresenceTimer(next);
}

void LiveHub::sendPresenceTo(Connection &c, const QString &spaceId)
{
    send(c, makeList(spaceId, false)->textFor(c.clientId), false);
}

void LiveHub::send(Connection &c, const QByteArray &text, bool mayDrop)
{
    if (c.closing)
        return;
    const qint64 backlog = c.socket->bytesToWrite();
    // With the defaults and 300 KiB waiting, a pointer is skipped while a notice is still written;
    // above 2 MiB the connection is cut off whatever the message.
    if (backlog > m_limits.closeBacklogBytes) {
        cutOff(c);
        return;
    }
    if (mayDrop && backlog > m_limits.relayBacklogBytes)
        return;
    if (text.startsWith(R"({"type":"presence")"))
        m_presenceBytes += text.size();
    c.socket->sendTextMessage(QString::fromUtf8(text));
}

void LiveHub::leaveSpace(Connection &c, const QString &spaceId)
{
    const QSet<QString> before = audienceSpaces(c);
    // The wish goes too, or the next applyWatch() would find an unknown space and ask for a
    // reload. Sending the new presence list is left to the caller.
    c.asked.remove(spaceId);
    c.watched.remove(spaceId);
    if (c.spaceId == spaceId) {
        c.spaceId.clear();
        resetCursor(c);
    }
    updateAudience(c, before);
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
        // A cheap shared copy: sending may change the audience.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
        const QSet<Connection *> receivers = *audience;
        for (Connection *c : receivers) {
            // A connection that is in the space without watching it gets no change notice.
            if (c->watched.contains(notice.spaceId))
                send(*c, text, false);
        }
        break;
    }
    case Notice::Kind::Removed: {
        // Counted before anything else, so that a read of spaces now under way is not taken as
        // current when it completes.
        ++m_membershipChanges;
        const auto account = m_accounts.find(notice.userId);
        if (account != m_accounts.end())
            account->spaces.remove(notice.spaceId);
        Json message = Json::object();
        message["type"] = "removed";
        message["spaceId"] = notice.spaceId.toStdString();
        const QByteArray text = jsonBytes(message);
        bool leftSpace = false;
        for (auto &[id, c] : m_connections) {
            if (c->phase != Phase::SignedIn || c->userId != notice.userId)
                continue;
            send(*c, text, false);
            // Read before leaveSpace() clears spaceId. The list then goes out once, after all
            // connections of the user have left.
            leftSpace = leftSpace || c->spaceId == notice.spaceId;
            leaveSpace(*c, notice.spaceId);
        }
        if (leftSpace)
            schedulePresence(notice.spaceId, nullptr);
        break;
    }
    case Notice::Kind::Joined: {
        // Counted even when the user has no entry yet, because a sign-in may be reading the spaces
        // right now.
        ++m_membershipChanges;
        const auto account = m_accounts.find(notice.userId);
        if (account == m_accounts.end())
            break;
        account->spaces.insert(notice.spaceId);
        // Connections that asked for the space before the user joined it start to watch it now,
        // without sending "watch" again.
        for (auto &[id, c] : m_connections) {
            if (c->phase == Phase::SignedIn && c->userId == notice.userId
                && c->asked.contains(notice.spaceId))
                applyWatch(*c);
        }
        break;
    }
    case Notice::Kind::UserDeleted:
        ++m_membershipChanges;
        // The account's entry is not touched here: drop() counts the connections down as they
        // disconnect and erases it with the last.
        for (auto &[id, c] : m_connections) {
            if (c->phase == Phase::SignedIn && c->userId == notice.userId)
                closeConnection(*c, QStringLiteral("account deleted"));
        }
        break;
    }
}

} // namespace tav::server
