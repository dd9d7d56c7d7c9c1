#pragma once

// What the application knows about co-workers in team spaces, keyed by the server's space ids:
// the peers of each space, the item drafts, the selection rectangles and the connection drags
// they are showing. The live channel changes it through the five updates of PresenceNotifier;
// the canvas, the overlays and the sidebar read it.
//
// Previews leave with their sender: each keeps the client id that sent it and goes when a peer
// list of its space lacks that id. The server drops relays to a slow receiver, ends included,
// so a preview not refreshed for 10 seconds goes too (a stale draft would show a node where it
// is not stored, and a drag would store that place).

#include "base/clock.h"
#include "base/notifier.h"
#include "services/sync/presence/presence_records.h"

#include <QHash>
#include <QList>
#include <QTimer>

namespace tav::sync {

struct TimedDraft
{
    ItemDraft draft;
    qint64 clientId = 0;
    DateTime at;
};
struct TimedRect
{
    QRectF rect;
    DateTime at;
};
struct TimedLink
{
    LinkPreview preview;
    DateTime at;
};

struct PresenceState
{
    QHash<QString, QList<PresencePeer>> peers;
    QHash<QString, QHash<QString, TimedDraft>> drafts; // space -> item id -> draft
    QHash<QString, QHash<qint64, TimedRect>> marquees; // space -> client id -> rectangle
    QHash<QString, QHash<qint64, TimedLink>> links; // space -> client id -> connection drag
};

// How long a preview stays without being refreshed.
inline constexpr qint64 kPreviewLifetimeMicros = 10'000'000;

class PresenceNotifier : public Notifier<PresenceState>
{
public:
    explicit PresenceNotifier(const Clock &clock = systemClock(), QObject *parent = nullptr);

    // A "presence" message: the space's whole peer list. A listed peer without a cursor keeps
    // the one it had (and its zoom, seen time and viewport); previews of clients no longer
    // listed go.
    void updatePeers(const QString &spaceId, const QList<PresencePeer> &peers);
    // A "cursor" message for a listed peer (nothing for an unknown client id). No position
    // clears the cursor; no viewport keeps the peer's own.
    void updatePeerCursor(const QString &spaceId, qint64 clientId,
        const std::optional<QPointF> &position, const std::optional<QRectF> &viewport, double zoom);
    // A "draft" message: an ended draft removes the item's draft, any other replaces it.
    void updateItemDraft(const QString &spaceId, qint64 clientId, const ItemDraft &draft);
    // None removes the client's entry.
    void updateMarquee(const QString &spaceId, qint64 clientId, const std::optional<QRectF> &box);
    void updateLinkPreview(
        const QString &spaceId, qint64 clientId, const std::optional<LinkPreview> &preview);
    // Drops the previews not refreshed for 10 seconds; runs every second by itself.
    void dropStalePreviews();

    const Clock &clock() const { return *m_clock; }

private:
    const Clock *m_clock;
    QTimer m_sweep;
};

// The peers of the space whose document is docId, in list order (none: empty).
QList<PresencePeer> peersInDocument(
    const PresenceState &state, const QString &spaceId, const std::optional<QString> &docId);

} // namespace tav::sync
