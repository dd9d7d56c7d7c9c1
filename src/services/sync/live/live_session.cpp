/*
 * Connects the stores, the sync controller and the presence state to one LiveClient at a time.
 * Incoming messages run through callbacks into the presence state or the controller; outgoing
 * reports are passed to the client, and dropped while there is none. The user's own presence is
 * kept here and not in the client, so connectLive can publish it again over each new connection. A
 * client is always disposed before it is let go, because its deletion is deferred.
 */
#include "services/sync/live/live_session.h"

#include "model/repositories/stores.h"
#include "services/sync/sync_controller.h"

namespace tav::sync {

LiveSession::LiveSession(SyncController &controller, model::Stores &stores, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_stores(stores)
    , m_presence(stores.clock())
{
    // Taken before the handler is connected, so the first notification already has a value to be
    // compared with.
    m_lastSpaceId = currentRemoteSpaceId();
    connect(&stores.currentSpace(), &NotifierBase::changed, this, [this] {
        const std::optional<QString> space = currentRemoteSpaceId();
        // The notifier can fire without a change of the server id, for example between two spaces
        // that have none; nothing is sent then.
        if (space == m_lastSpaceId)
            return;
        m_lastSpaceId = space;
        publishPresence();
    });
    connect(&stores.spaces(), &NotifierBase::changed, this, [this] {
        // Only fills in for a missing client; an existing connection is not restarted by a change
        // in the list. Whether the channel is enabled is checked in connectLive.
        if (!m_client && m_controller.state().value().token && !sharedSpaceIds().isEmpty())
            connectLive();
    });
}

// The released client may outlive this object until the event loop deletes it, and its callbacks
// hold this pointer, so it has to be disposed first.
LiveSession::~LiveSession()
{
    disposeLive();
}

bool LiveSession::isOpen() const
{
    return m_client && m_client->isOpen();
}

// Reads the current list on each call, so a space that leaves the store is refused from the next
// message on. A space without a server id matches nothing.
bool LiveSession::isKnownSpace(const QString &remoteId) const
{
    for (const model::Space &space : m_stores.spaces().value())
        if (!space.isPersonal && space.remoteId == remoteId)
            return true;
    return false;
}

std::optional<QString> LiveSession::currentRemoteSpaceId() const
{
    return m_controller.currentRemoteSpaceId();
}

void LiveSession::connectLive()
{
    // Comes before the checks, so a call without a token or a team space still ends the old
    // connection.
    disposeLive();
    const SyncState &state = m_controller.state().value();
    if (!m_enabled || !state.token || sharedSpaceIds().isEmpty())
        return;
    LiveClient::Callbacks callbacks;
    callbacks.onChanged
        = [this](const QString &space) { m_controller.pullAfterRemoteChange(space); };
    callbacks.onPresence = [this](const QString &space, const QList<PresencePeer> &peers) {
        m_presence.updatePeers(space, peers);
    };
    callbacks.onCursor
        = [this](const QString &space, qint64 client, const std::optional<QPointF> &position,
              const std::optional<QRectF> &viewport, double zoom) {
              m_presence.updatePeerCursor(space, client, position, viewport, zoom);
          };
    callbacks.onDraft = [this](const QString &space, qint64 client, const ItemDraft &draft) {
        m_presence.updateItemDraft(space, client, draft);
    };
    callbacks.onMarquee
        = [this](const QString &space, qint64 client, const std::optional<QRectF> &box) {
              m_presence.updateMarquee(space, client, box);
          };
    callbacks.onLink
        = [this](const QString &space, qint64 client, const std::optional<LinkPreview> &link) {
              m_presence.updateLinkPreview(space, client, link);
          };
    callbacks.onRemoved = [this](const QString &space) { m_controller.leaveRemovedSpace(space); };
    callbacks.isKnownSpace = [this](const QString &space) { return isKnownSpace(space); };
    // The server answered: after a connection of this client was lost, or while the controller
    // found the server unreachable, what waited for it goes out now.
    m_clientOpened = false;
    callbacks.onOpened = [this] {
        // The exchange yields the old value: false at the first opening of this client, true at
        // each later one, which tells the controller that a connection was lost in between.
        const bool again = std::exchange(m_clientOpened, true);
        m_controller.serverAnswered(again);
    };
    m_client = std::make_unique<LiveClient>(
        state.serverUrl, *state.token, std::move(callbacks), m_stores.clock());
    // Timings go in before connectSocket, so that they hold for the first connection too.
    if (m_timings)
        m_client->setTimings(*m_timings);
    // Emitted before the socket is opened, so a listener can attach to the client ahead of its
    // first frame.
    emit clientCreated();
    m_client->connectSocket();
    // There is no need to wait for the handshake: the client keeps text written before the socket
    // is open and sends it in order.
    subscribeSharedSpaces();
    publishPresence();
}

// Can be called repeatedly. Afterwards m_client is null and the relays do nothing until
// connectLive makes another client, while m_own keeps its values.
void LiveSession::disposeLive()
{
    if (!m_client)
        return;
    m_client->disposeLiveClient();
    // The client may be inside one of its own callbacks (a "removed" that ends the session).
    m_client.release()->deleteLater();
}

// Turning it on does not connect by itself; that takes a call to connectLive or a change in the
// list of spaces.
void LiveSession::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        disposeLive();
}

QStringList LiveSession::sharedSpaceIds() const
{
    QStringList ids;
    // An empty server id is treated like a missing one, so a space the server has not named is not
    // watched.
    for (const model::Space &space : m_stores.spaces().value())
        if (!space.isPersonal && space.remoteId && !space.remoteId->isEmpty())
            ids.append(*space.remoteId);
    return ids;
}

void LiveSession::subscribeSharedSpaces()
{
    if (!m_client)
        return;
    const QStringList ids = sharedSpaceIds();
    if (!ids.isEmpty())
        m_client->setWatchedSpaces(ids);
}

void LiveSession::setPresenceView(const std::optional<QString> &area,
    const std::optional<QString> &docId, const QStringList &activeItemIds,
    const std::optional<model::PeerActivity> &activity)
{
    // Replaces all four values, so items and activity left at their defaults are cleared along
    // with a change of view.
    m_own = OwnPresence {area, docId, activeItemIds, activity};
    publishPresence();
}

void LiveSession::setActiveItems(
    const QStringList &activeItemIds, const std::optional<model::PeerActivity> &activity)
{
    // Area and document stay as the last setPresenceView left them.
    m_own.activeItemIds = activeItemIds;
    m_own.activity = activity;
    publishPresence();
}

// Unlike the relays below, this also sends while the current space has no server id, with a null
// space in the message. Without a client the values just wait in m_own.
void LiveSession::publishPresence()
{
    if (!m_client)
        return;
    m_client->sendPresence(
        m_own.activeItemIds, m_own.activity, m_own.area, m_own.docId, currentRemoteSpaceId());
}

void LiveSession::reportCursor(
    const std::optional<QPointF> &position, const std::optional<QRectF> &viewport, double zoom)
{
    // Pointer and preview messages carry no space id of their own, so they are held back here when
    // the current space has none.
    if (m_client && currentRemoteSpaceId())
        m_client->sendCursor(position, viewport, zoom);
}

void LiveSession::relayLinkPreview(const std::optional<LinkPreview> &preview)
{
    if (m_client && currentRemoteSpaceId())
        m_client->sendLink(preview);
}

void LiveSession::relayMarquee(const std::optional<QRectF> &box)
{
    if (m_client && currentRemoteSpaceId())
        m_client->sendMarquee(box);
}

void LiveSession::relayItemDraft(const ItemDraft &draft)
{
    if (m_client && currentRemoteSpaceId())
        m_client->sendDraft(draft);
}

void LiveSession::setClientTimings(const LiveClient::Timings &timings)
{
    // Stored as well as applied, so that clients made later by connectLive get the same timings.
    m_timings = timings;
    if (m_client)
        m_client->setTimings(timings);
}

} // namespace tav::sync
