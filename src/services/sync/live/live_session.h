#pragma once

#include "services/sync/live/live_client.h"
#include "services/sync/presence/presence_state.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::sync {

class SyncController;

// The user's own presence and the live channel of a sync controller: it builds a new LiveClient
// for every session with a token, hands the client's messages to the presence state and the
// controller, and publishes what the screens report (the view, the active items, the pointer and
// the previews). The previews reach co-workers only while the current space is a team space
// known to the server.
class LiveSession : public QObject
{
    Q_OBJECT
public:
    LiveSession(SyncController &controller, model::Stores &stores, QObject *parent = nullptr);
    ~LiveSession() override;

    PresenceNotifier &presence() { return m_presence; }
    const PresenceNotifier &presence() const { return m_presence; }
    LiveClient *client() const { return m_client.get(); }
    // Whether the live channel has an open socket (the long polls run while it has not).
    bool isOpen() const;

    // Disposes the previous client and, with a token stored and a team space known to the
    // server, connects a new one, tells it the watched spaces and publishes the presence.
    // Without a team space there is nothing to watch and nobody to see: the client is made
    // when the first one arrives.
    void connectLive();
    // Off: no client is made (a controller whose network tests replaced keeps it off unless a
    // test turns it on).
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void disposeLive();
    // Sends the server ids of the local team spaces as the watched set (when there is one).
    void subscribeSharedSpaces();

    // The own presence.
    struct OwnPresence
    {
        std::optional<QString> area;
        std::optional<QString> docId;
        QStringList activeItemIds;
        std::optional<model::PeerActivity> activity;
    };
    const OwnPresence &ownPresence() const { return m_own; }
    // Back to no area, document, items or activity, sent to nobody (at a sign-out and when
    // another profile opens: the presence of one account never goes out under another's).
    void forgetOwnPresence() { m_own = {}; }
    void setPresenceView(const std::optional<QString> &area, const std::optional<QString> &docId,
        const QStringList &activeItemIds = {},
        const std::optional<model::PeerActivity> &activity = std::nullopt);
    void setActiveItems(
        const QStringList &activeItemIds, const std::optional<model::PeerActivity> &activity);
    void publishPresence();

    // The relays (nothing outside a team space known to the server).
    void reportCursor(const std::optional<QPointF> &position,
        const std::optional<QRectF> &viewport = std::nullopt, double zoom = 1);
    void relayLinkPreview(const std::optional<LinkPreview> &preview);
    void relayMarquee(const std::optional<QRectF> &box);
    void relayItemDraft(const ItemDraft &draft);

    // Tests shorten the client's times.
    void setClientTimings(const LiveClient::Timings &timings);

signals:
    // A new client was made (tests and the benchmark watch its frames).
    void clientCreated();

private:
    bool isKnownSpace(const QString &remoteId) const;
    QStringList sharedSpaceIds() const;
    std::optional<QString> currentRemoteSpaceId() const;

    SyncController &m_controller;
    model::Stores &m_stores;
    PresenceNotifier m_presence;
    std::unique_ptr<LiveClient> m_client;
    std::optional<LiveClient::Timings> m_timings;
    OwnPresence m_own;
    bool m_enabled = true;
    bool m_clientOpened = false; // the current client was open once
    std::optional<QString> m_lastSpaceId;
};

} // namespace tav::sync
